#pragma once
// The primitives as the blitter draws them: each shape holds what its
// producer needs, runs it into any output (the span list, or the blitter's
// direct output that writes each run at once), and says how its runs may
// meet, which decides whether writing them at once is writing each pixel
// once with its strongest coverage. A shape also names the arrays it points
// to, so that a copy drawn later (the render queue's) can carry its own.
//
// VEL_RASTER_SHAPES at the end lists them all: a new shape is added there.

#include <cstddef>
#include <algorithm>
#include <cstdint>

#include "driver/raster/fill.hpp"
#include "driver/raster/markers.hpp"
#include "driver/raster/stroke.hpp"
#include "driver/looks/stroke_font.hpp"
#include "driver/raster/text.hpp"

namespace vel::driver::raster {

using namespace looks;  // the vocabulary every workstation draws in

enum class Overlap : uint8_t {
  kNone,     // no pixel is in two runs
  kOrdered,  // runs may meet, but no gap run comes after an ink run it meets
  kMixed,    // ink and gap runs may meet in any order
};

// The arrays a shape points to, at most two. A copy drawn later is pointed
// at copies of them with the shape's point_at, which also hands it scratch
// of its own where it draws with some.
struct ShapeArrays {
  const void* first = nullptr;
  size_t first_bytes = 0;
  const void* second = nullptr;
  size_t second_bytes = 0;
};

// Raster rows [lo, hi] that hold every pixel of a shape, or more: a blitter
// drawing a band of rows elsewhere skips the shape.
struct Rows {
  int64_t lo, hi;
};
inline constexpr Rows kAnyRows{INT64_MIN, INT64_MAX};

// The rows of n points, reach rows beyond them either way.
inline Rows rows_of(const PixelPoint* p, size_t n, int64_t reach) {
  if (n == 0) return {0, -1};
  Rows r{p[0].y, p[0].y};
  for (size_t i = 1; i < n; ++i) r = {std::min(r.lo, p[i].y), std::max(r.hi, p[i].y)};
  return {r.lo - reach, r.hi + reach};
}

// A polyline (and an arc, as its points), thin or wide, of any line type.
// One segment never meets itself; more may cross, and then a dashed line
// has ink and gap in any order.
struct PolylineShape {
  const PixelPoint* points;
  size_t n;
  Pen pen;
  Overlap overlap() const {
    if (n <= 2) return Overlap::kNone;
    return pen.mask == 0xFFFF ? Overlap::kOrdered : Overlap::kMixed;
  }
  // The brush reaches less than the width to each side.
  Rows rows(int) const { return rows_of(points, n, pen.width); }
  template <class Out>
  void operator()(Out& out) const {
    stroke_polyline(out, points, n, pen);
  }
  ShapeArrays arrays() const { return {points, n * sizeof(PixelPoint)}; }
  void point_at(const unsigned char* first, const unsigned char*, PolygonScratch&) {
    points = reinterpret_cast<const PixelPoint*>(first);
  }
};

// Markers of one type and height at n points, all ink.
struct MarkersShape {
  const PixelPoint* points;
  size_t n;
  int type;
  int64_t height;
  Overlap overlap() const { return Overlap::kOrdered; }
  Rows rows(int) const { return rows_of(points, n, height); }
  template <class Out>
  void operator()(Out& out) const {
    for (size_t i = 0; i < n; ++i) add_marker(out, type, points[i], height);
  }
  ShapeArrays arrays() const { return {points, n * sizeof(PixelPoint)}; }
  void point_at(const unsigned char* first, const unsigned char*, PolygonScratch&) {
    points = reinterpret_cast<const PixelPoint*>(first);
  }
};

// A string in the bitmap font: ink and gap cell by cell, each pixel once.
struct BitmapTextShape {
  const int16_t* codes;
  size_t n;
  PixelPoint origin;
  int64_t scale;
  int quarter;
  Overlap overlap() const { return Overlap::kNone; }
  // Turned any way about the origin, the cells reach no further than their
  // length and height together.
  Rows rows(int) const {
    const int64_t reach = (static_cast<int64_t>(n) * kCellColumns + kCellRows) * scale;
    return {origin.y - reach, origin.y + reach};
  }
  template <class Out>
  void operator()(Out& out) const {
    add_bitmap_text(out, codes, n, origin, scale, quarter);
  }
  ShapeArrays arrays() const { return {codes, n * sizeof(int16_t)}; }
  void point_at(const unsigned char* first, const unsigned char*, PolygonScratch&) {
    codes = reinterpret_cast<const int16_t*>(first);
  }
};

// A string in the stroke font, all ink.
struct StrokeTextShape {
  const StrokeFont* font;
  const int16_t* codes;
  size_t n;
  PixelPoint origin;
  int64_t height;
  int angle;
  Overlap overlap() const { return Overlap::kOrdered; }
  Rows rows(int) const { return kAnyRows; }
  template <class Out>
  void operator()(Out& out) const {
    add_stroke_text(out, *font, codes, n, origin, height, angle);
  }
  // The font is the screen's, kept as it is while any copy is drawn.
  ShapeArrays arrays() const { return {codes, n * sizeof(int16_t)}; }
  void point_at(const unsigned char* first, const unsigned char*, PolygonScratch&) {
    codes = reinterpret_cast<const int16_t*>(first);
  }
};

// A polygon's interior (a fill area, a pie slice) and, for a hollow one, its
// outline in ink after it.
struct PolygonShape {
  const ScaledPoint* points;
  size_t n;
  Coverage interior;
  PolygonScratch* scratch;
  const PixelPoint* outline = nullptr;  // a closed thin polyline, or nullptr
  size_t outline_n = 0;
  Overlap overlap() const { return outline != nullptr ? Overlap::kOrdered : Overlap::kNone; }
  // Row r counted up holds the centres from r kScale to (r + 1) kScale.
  Rows rows(int raster_height) const {
    if (n == 0) return {0, -1};
    int64_t lo = points[0].u, hi = points[0].u;
    for (size_t i = 1; i < n; ++i) lo = std::min(lo, points[i].u), hi = std::max(hi, points[i].u);
    Rows r{raster_height - 1 - (hi >> 15) - 1, raster_height - 1 - (lo >> 15) + 1};
    if (outline != nullptr) {
      const Rows o = rows_of(outline, outline_n, 0);
      r = {std::min(r.lo, o.lo), std::max(r.hi, o.hi)};
    }
    return r;
  }
  template <class Out>
  void operator()(Out& out) const {
    fill_polygon(out, points, n, interior, *scratch);
    if (outline != nullptr) stroke_polyline(out, outline, outline_n, Pen{});
  }
  ShapeArrays arrays() const {
    return {points, n * sizeof(ScaledPoint), outline, outline != nullptr ? outline_n * sizeof(PixelPoint) : 0};
  }
  void point_at(const unsigned char* first, const unsigned char* second, PolygonScratch& own) {
    points = reinterpret_cast<const ScaledPoint*>(first);
    if (outline != nullptr) outline = reinterpret_cast<const PixelPoint*>(second);
    scratch = &own;
  }
};

// A bar: the pixels [x0, x1] x [y0, y1], with its rim in ink when hollow.
struct RectangleShape {
  int64_t x0, y0, x1, y1;
  Coverage interior;
  bool with_rim;
  Overlap overlap() const { return Overlap::kNone; }
  Rows rows(int) const { return {std::min(y0, y1), std::max(y0, y1)}; }
  template <class Out>
  void operator()(Out& out) const {
    fill_rectangle(out, x0, y0, x1, y1, interior, with_rim, Coverage::kInk);
  }
  ShapeArrays arrays() const { return {}; }
  void point_at(const unsigned char*, const unsigned char*, PolygonScratch&) {}
};

// A circle, with its rim in ink when hollow.
struct DiscShape {
  PixelPoint centre;
  int64_t radius;
  Coverage interior;
  bool with_rim;
  Overlap overlap() const { return Overlap::kNone; }
  Rows rows(int) const { return {centre.y - radius, centre.y + radius}; }
  template <class Out>
  void operator()(Out& out) const {
    fill_disc(out, centre, radius, interior, with_rim, Coverage::kInk);
  }
  ShapeArrays arrays() const { return {}; }
  void point_at(const unsigned char*, const unsigned char*, PolygonScratch&) {}
};

// Every shape, once: the blitter's and the render queue's copies of their
// templates, the queue's record kinds and its draw switch are all made from
// this list, X(Shape) for each. A macro, as an explicit instantiation must
// name its type.
#define VEL_RASTER_SHAPES(X) \
  X(PolylineShape)           \
  X(MarkersShape)            \
  X(BitmapTextShape)         \
  X(StrokeTextShape)         \
  X(PolygonShape)            \
  X(RectangleShape)          \
  X(DiscShape)

}  // namespace vel::driver::raster
