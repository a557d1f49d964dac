#pragma once
// Lines into pixel sets: thin lines stepped one pixel per step of the major
// axis, wide lines as a brush across that step, the line type mask advancing
// one step per pixel and carried from segment to segment.

#include <cstddef>
#include <cstdint>

#include "driver/raster/mapping.hpp"
#include "driver/raster/span_list.hpp"

namespace vel::driver::raster {

inline constexpr int kMaxLineWidth = 39;  // pixels; widths are odd, 1 to this

struct Pen {
  int width = 1;          // odd, 1..kMaxLineWidth
  uint16_t mask = 0xFFFF;  // line type: bit i ink at step i
};

// Adds the polyline through the n pixel points. The shared vertex of two
// segments is one step of the pattern; at the inner vertices of a wide line a
// disc fills the joint.
void stroke_polyline(SpanList& out, const PixelPoint* points, size_t n, const Pen& pen);

// Adds one thin solid segment (for markers and stroke text).
void stroke_segment(SpanList& out, PixelPoint a, PixelPoint b);

// Adds a filled disc of the given radius in pixels around a pixel.
void add_disc(SpanList& out, PixelPoint centre, int64_t radius, Coverage coverage);

// Half the width of row dy of a disc of radius r: the largest k with
// k*k + dy*dy <= r*r + r, or -1 when the row is outside.
int64_t disc_half_width(int64_t r, int64_t dy);

}  // namespace vel::driver::raster
