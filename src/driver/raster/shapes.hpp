#pragma once
// The primitives as the blitter draws them: each shape holds what its
// producer needs, runs it into any output (the span list, or the blitter's
// direct output that writes each run at once), and says how its runs may
// meet, which decides whether writing them at once is writing each pixel
// once with its strongest coverage.

#include <cstddef>
#include <cstdint>

#include "driver/raster/fill.hpp"
#include "driver/raster/markers.hpp"
#include "driver/raster/stroke.hpp"
#include "driver/raster/stroke_font.hpp"
#include "driver/raster/text.hpp"

namespace vel::driver::raster {

enum class Overlap : uint8_t {
  kNone,     // no pixel is in two runs
  kOrdered,  // runs may meet, but no gap run comes after an ink run it meets
  kMixed,    // ink and gap runs may meet in any order
};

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
  template <class Out>
  void operator()(Out& out) const {
    stroke_polyline(out, points, n, pen);
  }
};

// Markers of one type and height at n points, all ink.
struct MarkersShape {
  const PixelPoint* points;
  size_t n;
  int type;
  int64_t height;
  Overlap overlap() const { return Overlap::kOrdered; }
  template <class Out>
  void operator()(Out& out) const {
    for (size_t i = 0; i < n; ++i) add_marker(out, type, points[i], height);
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
  template <class Out>
  void operator()(Out& out) const {
    add_bitmap_text(out, codes, n, origin, scale, quarter);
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
  template <class Out>
  void operator()(Out& out) const {
    add_stroke_text(out, *font, codes, n, origin, height, angle);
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
  template <class Out>
  void operator()(Out& out) const {
    fill_polygon(out, points, n, interior, *scratch);
    if (outline != nullptr) stroke_polyline(out, outline, outline_n, Pen{});
  }
};

// A bar: the pixels [x0, x1] x [y0, y1], with its rim in ink when hollow.
struct RectangleShape {
  int64_t x0, y0, x1, y1;
  Coverage interior;
  bool with_rim;
  Overlap overlap() const { return Overlap::kNone; }
  template <class Out>
  void operator()(Out& out) const {
    fill_rectangle(out, x0, y0, x1, y1, interior, with_rim, Coverage::kInk);
  }
};

// A circle, with its rim in ink when hollow.
struct DiscShape {
  PixelPoint centre;
  int64_t radius;
  Coverage interior;
  bool with_rim;
  Overlap overlap() const { return Overlap::kNone; }
  template <class Out>
  void operator()(Out& out) const {
    fill_disc(out, centre, radius, interior, with_rim, Coverage::kInk);
  }
};

}  // namespace vel::driver::raster
