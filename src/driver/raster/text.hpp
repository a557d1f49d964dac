#pragma once
// Text into pixel sets. The origin is the left end of the baseline; the
// direction turns the whole string about it, counter-clockwise.

#include <cstddef>
#include <cstdint>

#include "driver/raster/mapping.hpp"
#include "driver/raster/span_list.hpp"
#include "driver/raster/stroke_font.hpp"

namespace vel::driver::raster {

// Bitmap text at a whole-number scale, turned by quarter turns (0..3): glyph
// pixels are ink, the rest of each character cell gap.
void add_bitmap_text(SpanList& out, const int16_t* codes, size_t n, PixelPoint origin, int64_t scale, int quarter);

// Stroke text with capitals height pixels tall, at any angle (tenths of a
// degree), strokes one pixel wide.
void add_stroke_text(SpanList& out, const StrokeFont& font, const int16_t* codes, size_t n, PixelPoint origin,
                     int64_t height, int angle_tenths);

}  // namespace vel::driver::raster
