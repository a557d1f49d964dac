#include "driver/raster/text.hpp"

#include <cmath>
#include <numbers>

#include "driver/raster/bitmap_font.hpp"
#include "driver/raster/stroke.hpp"

namespace vel::driver::raster {
namespace {

static_assert(kCellRows == kGlyphRows + 1, "one leading row above the glyph");

// A block [u0, u1) x [v0, v1) of the text's own frame (u along the baseline,
// v up from it, the origin pixel at u = 0, v = 0) onto the raster.
void add_block(SpanList& out, PixelPoint o, int quarter, int64_t u0, int64_t u1, int64_t v0, int64_t v1,
               Coverage c) {
  switch (quarter) {
    case 0: out.rect(o.x + u0, o.y - v1 + 1, o.x + u1, o.y - v0 + 1, c); break;
    case 1: out.rect(o.x - v1 + 1, o.y - u1 + 1, o.x - v0 + 1, o.y - u0 + 1, c); break;
    case 2: out.rect(o.x - u1 + 1, o.y + v0, o.x - u0 + 1, o.y + v1, c); break;
    default: out.rect(o.x + v0, o.y + u0, o.x + v1, o.y + u1, c); break;
  }
}

}  // namespace

void add_bitmap_text(SpanList& out, const int16_t* codes, size_t n, PixelPoint o, int64_t k, int quarter) {
  // Each cell row as runs of ink and gap, so the cells of a string are
  // covered exactly once: rows from the leading row above the glyph to its
  // last descender row, columns from the glyph's first to the spacing column.
  for (size_t i = 0; i < n; ++i) {
    const int64_t base = static_cast<int64_t>(i) * kCellColumns * k;
    const uint8_t* rows = bitmap_glyph(codes[i]);
    for (int r = -1; r < kGlyphRows; ++r) {
      const unsigned bits = r < 0 ? 0u : rows[r];
      const int64_t v0 = (kGlyphBaseline - 1 - r) * k;
      for (int c = 0; c < kCellColumns;) {
        const bool ink = (bits >> c) & 1u;
        int e = c + 1;
        while (e < kCellColumns && static_cast<bool>((bits >> e) & 1u) == ink) ++e;
        add_block(out, o, quarter, base + c * k, base + e * k, v0, v0 + k, ink ? Coverage::kInk : Coverage::kGap);
        c = e;
      }
    }
  }
}

void add_stroke_text(SpanList& out, const StrokeFont& font, const int16_t* codes, size_t n, PixelPoint o,
                     int64_t height, int angle_tenths) {
  const double a = angle_tenths * std::numbers::pi / 1800.0;
  const double s = static_cast<double>(height) / kHersheyCapHeight;
  const double cs = std::cos(a), sn = std::sin(a);
  double pen = 0;  // along the baseline, in pixels
  const auto& vs = font.vertices();
  for (size_t i = 0; i < n; ++i) {
    const StrokeFont::Glyph& g = font.glyph(codes[i]);
    PixelPoint prev{};
    for (uint32_t j = 0; j < g.count; ++j) {
      const StrokeFont::Vertex& v = vs[g.first + j];
      const double u = pen + (v.x - g.left) * s;
      const double up = (kHersheyBaseline - v.y) * s;
      const PixelPoint p{o.x + static_cast<int64_t>(std::floor(u * cs - up * sn + 0.5)),
                         o.y - static_cast<int64_t>(std::floor(u * sn + up * cs + 0.5))};
      if (v.pen_up) {
        // A lone vertex still leaves a dot.
        if (j + 1 >= g.count || vs[g.first + j + 1].pen_up) out.pixel(p.x, p.y, Coverage::kInk);
      } else {
        stroke_segment(out, prev, p);
      }
      prev = p;
    }
    pen += (g.right - g.left) * s;
  }
}

}  // namespace vel::driver::raster
