#pragma once
// A segment walked pixel by pixel over the raster, for an output that writes
// each pixel as it is reached (the blitter's direct output): thin lines
// average under two pixels a run, so runs would buy nothing there. The
// segment writer of stroke.hpp finds the visible steps; the walk finds their
// pixels, and what becomes of each is the output's.

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>

namespace vel::driver::raster {

// The visible steps of one segment, for an output that walks them itself
// (one with a line_steps member): count steps from step first, all on the
// raster with their brush. Step i is at major m0 + sm i and minor c0 + sc
// t(i), t(first) = t_first, the minor offset moving on where the exact
// remainder 2 i dmin + dmaj - 2 dmaj t(i) reaches 2 dmaj; it covers the
// pixels within half across the minor axis, ink when bit 0 of bits turned
// right by i - first is set.
struct LineSteps {
  bool x_major;
  int64_t m0, c0, sm, sc, dmaj, dmin;
  int64_t first, count, t_first, t_last, half;  // t_last: t(first + count - 1)
  uint16_t bits;
};

namespace line_steps_detail {

// The steps of s over the raster at base, width bytes a row: with a brush,
// 2 half + 1 pixels across each (kHalf 1, the common one, unrolled; -1 for
// any). With kBanded, a pixel off the rows [top, bottom) is skipped. pixel
// is a local here, which the pixel stores cannot alias. In a walk that
// writes ink only, the branch on a step's ink follows the line type, which
// repeats every 16 steps: a pattern the processor learns.
template <int kHalf, bool kSolid, bool kBanded, class Pixel>
inline void walk(const LineSteps& s, uint8_t* base, ptrdiff_t w, int band_top, int band_bottom, Pixel& pixel_out) {
  Pixel pixel = pixel_out;
  const ptrdiff_t along = s.x_major ? s.sm : s.sm * w, up = s.x_major ? s.sc * w : s.sc;
  const ptrdiff_t across = s.x_major ? w : 1;
  const int64_t m = s.m0 + s.sm * s.first, c = s.c0 + s.sc * s.t_first;
  uint8_t* p = base + (s.x_major ? c * w + m : m * w + c) - s.half * across;
  // The remainder less 2 dmaj: the minor offset moves on when it turns
  // non-negative, and the sign is the mask.
  const int64_t den = 2 * s.dmaj, rem_step = 2 * s.dmin;
  int64_t rem = (den == 0 ? 0 : 2 * s.first * s.dmin + s.dmaj - s.t_first * den) - den;
  const int64_t brush = 2 * s.half + 1;
  // With kBanded, the row of the step's first pixel (a brush across rows
  // goes down from it), and how it moves.
  int64_t row = s.x_major ? c - s.half : m;
  const int64_t row_along = s.x_major ? 0 : s.sm, row_up = s.x_major ? s.sc : 0;
  const int64_t row_across = s.x_major ? 1 : 0;
  const uint64_t top = static_cast<uint64_t>(band_top), rows = static_cast<uint64_t>(band_bottom - band_top);
  auto in_band = [&](int64_t j) { return !kBanded || static_cast<uint64_t>(row + j * row_across) - top < rows; };
  uint16_t bits = s.bits;
  for (int64_t k = s.count; k > 0; --k) {
    const bool ink = kSolid || (bits & 1u) != 0;
    if constexpr (kHalf == 0) {
      if (in_band(0)) pixel(p, ink);
    } else if constexpr (kHalf == 1 && !kBanded) {
      pixel(p, ink);
      pixel(p + across, ink);
      pixel(p + 2 * across, ink);
    } else {
      for (int64_t j = 0; j < brush; ++j)
        if (in_band(j)) pixel(p + j * across, ink);
    }
    if constexpr (!kSolid) bits = std::rotr(bits, 1);
    rem += rem_step;
    const ptrdiff_t carry = ~(rem >> 63);  // all ones once the remainder reached 2 dmaj
    rem -= den & carry;
    p += along + (up & carry);
    if constexpr (kBanded) row += row_along + (row_up & carry);
  }
  pixel_out = pixel;
}

template <bool kBanded, class Pixel>
inline void walk_any(const LineSteps& s, uint8_t* base, ptrdiff_t w, int top, int bottom, Pixel& pixel) {
  const bool solid = s.bits == 0xFFFF;
  if (s.half == 0)
    solid ? walk<0, true, kBanded>(s, base, w, top, bottom, pixel)
          : walk<0, false, kBanded>(s, base, w, top, bottom, pixel);
  else if (s.half == 1)
    solid ? walk<1, true, kBanded>(s, base, w, top, bottom, pixel)
          : walk<1, false, kBanded>(s, base, w, top, bottom, pixel);
  else
    solid ? walk<-1, true, kBanded>(s, base, w, top, bottom, pixel)
          : walk<-1, false, kBanded>(s, base, w, top, bottom, pixel);
}

}  // namespace line_steps_detail

// Walks the steps of s over the raster at base, width bytes a row, calling
// pixel(p, ink) for each of their pixels p in the rows [top, bottom), ink
// whether its step is ink. pixel is a copyable value (what it keeps, it keeps
// in itself), copied to a local for the walk and back after. A segment
// wholly outside the rows costs nothing and returns false; one wholly inside
// is walked with no test of the rows.
template <class Pixel>
inline bool walk_line_steps(const LineSteps& s, uint8_t* base, ptrdiff_t width, int top, int bottom, Pixel& pixel) {
  const int64_t a = s.x_major ? s.c0 + s.sc * s.t_first : s.m0 + s.sm * s.first;
  const int64_t b = s.x_major ? s.c0 + s.sc * s.t_last : s.m0 + s.sm * (s.first + s.count - 1);
  const int64_t reach = s.x_major ? s.half : 0;
  const int64_t lo = std::min(a, b) - reach, hi = std::max(a, b) + reach;
  if (hi < top || lo >= bottom) return false;
  if (lo >= top && hi < bottom) line_steps_detail::walk_any<false>(s, base, width, top, bottom, pixel);
  else line_steps_detail::walk_any<true>(s, base, width, top, bottom, pixel);
  return true;
}

}  // namespace vel::driver::raster
