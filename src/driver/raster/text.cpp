#include "driver/raster/text.hpp"

#include <algorithm>
#include <bit>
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
  // A row of up to kChunk cells is one word of bits, and its runs start where
  // the bits change, so a run of gap or ink may cross from cell to cell.
  constexpr size_t kChunk = 64 / kCellColumns;
  for (size_t first = 0; first < n; first += kChunk) {
    const size_t count = std::min(kChunk, n - first);
    const int width = static_cast<int>(count) * kCellColumns;
    const uint64_t columns = (uint64_t{1} << width) - 1;
    const uint8_t* glyphs[kChunk];
    for (size_t i = 0; i < count; ++i) glyphs[i] = bitmap_glyph(codes[first + i]);
    const int64_t base = static_cast<int64_t>(first) * kCellColumns * k;
    for (int r = -1; r < kGlyphRows; ++r) {
      uint64_t bits = 0;
      if (r >= 0)
        for (size_t i = 0; i < count; ++i) bits |= uint64_t{glyphs[i][r]} << (i * kCellColumns);
      const int64_t v0 = (kGlyphBaseline - 1 - r) * k;
      uint64_t changes = (bits ^ (bits << 1)) & columns & ~uint64_t{1};
      for (int start = 0;;) {
        const int end = changes == 0 ? width : std::countr_zero(changes);
        add_block(out, o, quarter, base + start * k, base + end * k, v0, v0 + k,
                  (bits >> start) & 1u ? Coverage::kInk : Coverage::kGap);
        if (changes == 0) break;
        start = end;
        changes &= changes - 1;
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
