#pragma once
// Polymarker shapes: a table of strokes on a 9 x 9 grid, scaled to the marker
// height and drawn one pixel wide.

#include <cstdint>

#include "driver/raster/mapping.hpp"
#include "driver/raster/span_list.hpp"

namespace vel::driver::raster {

inline constexpr int kMarkerTypes = 6;  // dot, plus, asterisk, square, diagonal cross, diamond

// A polyline of up to 5 grid points, x right and y up, -4..4.
struct MarkerStroke {
  int8_t count;
  int8_t xy[5][2];
};

struct MarkerShape {
  int8_t strokes;
  MarkerStroke stroke[4];
};

// The strokes of marker type 1..kMarkerTypes (any other: 3); the dot has
// none. The printer draws the same table as paths.
const MarkerShape& marker_shape(int type);

// Adds one marker of type 1..kMarkerTypes, height pixels tall, centred on c.
// The dot is one pixel at any height.
void add_marker(SpanList& out, int type, PixelPoint c, int64_t height);

}  // namespace vel::driver::raster
