#pragma once
// Polymarker shapes: a table of strokes on a 9 x 9 grid, scaled to the marker
// height and drawn one pixel wide.

#include <cstdint>

#include "driver/raster/mapping.hpp"
#include "driver/raster/span_list.hpp"

namespace vel::driver::raster {

inline constexpr int kMarkerTypes = 6;  // dot, plus, asterisk, square, diagonal cross, diamond

// Adds one marker of type 1..kMarkerTypes, height pixels tall, centred on c.
// The dot is one pixel at any height.
void add_marker(SpanList& out, int type, PixelPoint c, int64_t height);

}  // namespace vel::driver::raster
