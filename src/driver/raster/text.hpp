#pragma once
// Text into pixel sets. The origin is the left end of the baseline; the
// direction turns the whole string about it, counter-clockwise.

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <numbers>
#include <cstdint>

#include "driver/looks/bitmap_font.hpp"
#include "driver/looks/mapping.hpp"
#include "driver/raster/span_list.hpp"
#include "driver/raster/stroke.hpp"
#include "driver/looks/stroke_font.hpp"

namespace vel::driver::raster {

using namespace looks;  // the vocabulary every workstation draws in

// Bitmap text at a whole-number scale, turned by quarter turns (0..3): glyph
// pixels are ink, the rest of each character cell gap.
template <class Out>
void add_bitmap_text(Out& out, const int16_t* codes, size_t n, PixelPoint origin, int64_t scale, int quarter);

// Stroke text with capitals height pixels tall, at any angle (tenths of a
// degree), strokes one pixel wide.
template <class Out>
void add_stroke_text(Out& out, const StrokeFont& font, const int16_t* codes, size_t n, PixelPoint origin,
                     int64_t height, int angle_tenths);

// ---------------------------------------------------------------- definitions

namespace text_detail {


static_assert(kCellRows == kGlyphRows + 1, "one leading row above the glyph");

// A block [u0, u1) x [v0, v1) of the text's own frame (u along the baseline,
// v up from it, the origin pixel at u = 0, v = 0) onto the raster.
template <class Out>
void add_block(Out& out, PixelPoint o, int quarter, int64_t u0, int64_t u1, int64_t v0, int64_t v1, Coverage c) {
  switch (quarter) {
    case 0: out.rect(o.x + u0, o.y - v1 + 1, o.x + u1, o.y - v0 + 1, c); break;
    case 1: out.rect(o.x - v1 + 1, o.y - u1 + 1, o.x - v0 + 1, o.y - u0 + 1, c); break;
    case 2: out.rect(o.x - u1 + 1, o.y + v0, o.x - u0 + 1, o.y + v1, c); break;
    default: out.rect(o.x + v0, o.y + u0, o.x + v1, o.y + u1, c); break;
  }
}

}  // namespace text_detail

template <class Out>
void add_bitmap_text(Out& out, const int16_t* codes, size_t n, PixelPoint o, int64_t k, int quarter) {
  // Each cell row as a word of bits, ink where set, so the cells of a string
  // are covered exactly once: rows from the leading row above the glyph to
  // its last descender row, columns from the glyph's first to the spacing
  // column. Upright, the bits of a row go to the output as they are (each
  // column k times at scale k), as many cells a word as fit; turned, a row is
  // cut into runs where the bits change, so a run of gap or ink may cross
  // from cell to cell.
  const bool upright = quarter == 0 && kCellColumns * k <= 64;
  const size_t chunk = upright ? static_cast<size_t>(64 / (kCellColumns * k)) : 64 / kCellColumns;
  for (size_t first = 0; first < n; first += chunk) {
    const size_t count = std::min(chunk, n - first);
    const int width = static_cast<int>(count) * kCellColumns;
    const uint64_t columns = (uint64_t{1} << width) - 1;
    const uint8_t* glyphs[64 / kCellColumns];
    for (size_t i = 0; i < count; ++i) glyphs[i] = bitmap_glyph(codes[first + i]);
    const int64_t base = static_cast<int64_t>(first) * kCellColumns * k;
    for (int r = -1; r < kGlyphRows; ++r) {
      uint64_t bits = 0;
      if (r >= 0)
        for (size_t i = 0; i < count; ++i) bits |= uint64_t{glyphs[i][r]} << (i * kCellColumns);
      const int64_t v0 = (kGlyphBaseline - 1 - r) * k;
      if (upright) {
        uint64_t scaled = bits;
        if (k > 1) {
          scaled = 0;
          const uint64_t run = (uint64_t{1} << k) - 1;
          for (int c = 0; c < width; ++c)
            if ((bits >> c) & 1u) scaled |= run << (c * k);
        }
        for (int64_t dy = 0; dy < k; ++dy) out.bit_row(o.y - v0 - dy, o.x + base, scaled, static_cast<int>(width * k));
        continue;
      }
      uint64_t changes = (bits ^ (bits << 1)) & columns & ~uint64_t{1};
      for (int start = 0;;) {
        const int end = changes == 0 ? width : std::countr_zero(changes);
        text_detail::add_block(out, o, quarter, base + start * k, base + end * k, v0, v0 + k,
                               (bits >> start) & 1u ? Coverage::kInk : Coverage::kGap);
        if (changes == 0) break;
        start = end;
        changes &= changes - 1;
      }
    }
  }
}

template <class Out>
void add_stroke_text(Out& out, const StrokeFont& font, const int16_t* codes, size_t n, PixelPoint o, int64_t height,
                     int angle_tenths) {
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

extern template void add_bitmap_text(SpanList&, const int16_t*, size_t, PixelPoint, int64_t, int);
extern template void add_stroke_text(SpanList&, const StrokeFont&, const int16_t*, size_t, PixelPoint, int64_t, int);

}  // namespace vel::driver::raster
