#pragma once
// Lines into pixel sets: thin lines stepped one pixel per step of the major
// axis, wide lines as a brush across that step, the line type mask advancing
// one step per pixel and carried from segment to segment.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "driver/raster/mapping.hpp"
#include "driver/raster/span_list.hpp"

namespace vel::driver::raster {

inline constexpr int kMaxLineWidth = 39;  // pixels; widths are odd, 1 to this

// Arcs are drawn as polylines of chords about kArcStep pixels long: the
// count of chords for a sweep (radians) at a radius (pixels).
inline constexpr int kArcStep = 2;
inline constexpr int kMaxArcSides = 1024;
inline int arc_sides(double sweep, int64_t radius) {
  const double length = sweep * static_cast<double>(radius);
  return static_cast<int>(std::clamp(std::ceil(length / kArcStep), 2.0, static_cast<double>(kMaxArcSides)));
}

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
// k*k + dy*dy <= r*r + r, or -1 when the row is outside. The one rule for
// every disc: line joints, wide discs and filled circles. The search starts
// from near, the half width of a row close by, so walking the rows costs a
// step or two each; with no row to start from (near < 0), from the square
// root.
constexpr int64_t disc_half_width(int64_t r, int64_t dy, int64_t near = -1) {
  const int64_t v = r * r + r - dy * dy;
  if (v < 0) return -1;
  int64_t k = near >= 0 ? near : static_cast<int64_t>(std::sqrt(static_cast<double>(v)));
  while (k * k > v) --k;
  while ((k + 1) * (k + 1) <= v) ++k;
  return k;
}

}  // namespace vel::driver::raster
