#pragma once
// Areas into pixel sets: the even-odd polygon edge walk, and the row-convex
// shapes (rectangle, disc) with their one-pixel rims for hollow interiors,
// each into an Out as in stroke.hpp.

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "driver/looks/mapping.hpp"
#include "driver/raster/span_list.hpp"
#include "driver/raster/stroke.hpp"

namespace vel::driver::raster {

using namespace looks;  // the vocabulary every workstation draws in

// The even-odd interior of the closed polygon through the n scaled points: a
// pixel is inside when its centre is, with edges half-open (a centre exactly
// on an edge belongs to the pixel on its right or above), so polygons that
// share an edge neither overlap nor leave a gap. The runs are disjoint.
// scratch is kept by the caller between polygons.
struct PolygonScratch {
  struct Edge {
    int64_t r0, r1;  // rows (counted up) whose centres it crosses: [r0, r1]
    int64_t x, rem;  // x at the current row: exactly x + rem / den
    int64_t step_q, step_rem, den;
  };
  std::vector<Edge> edges;
  // Per row of the polygon, a bit per column: crossings, toggled. All zero
  // between polygons (each row is cleared as it is read), unless a polygon
  // was left midway (dirty).
  std::vector<uint64_t> bits;
  bool dirty = false;
};
template <class Out>
void fill_polygon(Out& out, const ScaledPoint* points, size_t n, Coverage coverage, PolygonScratch& scratch);

// The pixels [x0, x1] x [y0, y1] (inclusive, any order). With a rim, the
// outermost ring is rim and the rest interior; the two are disjoint.
template <class Out>
void fill_rectangle(Out& out, int64_t x0, int64_t y0, int64_t x1, int64_t y1, Coverage interior, bool with_rim,
                    Coverage rim);

// The disc of the given radius around a pixel, rim and interior as for the
// rectangle.
template <class Out>
void fill_disc(Out& out, PixelPoint centre, int64_t radius, Coverage interior, bool with_rim, Coverage rim);

// ---------------------------------------------------------------- definitions

namespace fill_detail {


inline int64_t floor_div(int64_t a, int64_t b) {  // b > 0
  const int64_t q = a / b;
  return (a % b != 0 && a < 0) ? q - 1 : q;
}
// floor(a / b) for b > 0, from the estimate a * per_b (per_b = 1.0 / b),
// put right in whole numbers: a multiplication and a step or two instead of
// a division. The estimate is truncated, not floored (a call to the maths
// library): the steps put a quotient one too high right too.
inline int64_t floor_div_near(int64_t a, int64_t b, double per_b) {
  int64_t q = static_cast<int64_t>(static_cast<double>(a) * per_b);
  int64_t r = a - q * b;
  // One too high, as a truncated negative quotient is half the time, put
  // right with a mask: a branch here would follow the edges' directions.
  const int64_t under = r >> 63;
  q += under;
  r += b & under;
  while (r < 0) --q, r += b;
  while (r >= b) ++q, r -= b;
  return q;
}
inline int64_t ceil_div(int64_t a, int64_t b) { return -floor_div(-a, b); }  // b > 0

// The first pixel (row or column) whose centre is at or above scaled s.
inline int64_t first_centre_at_or_after(int64_t s) { return ceil_div(s - kScale / 2, kScale); }

// The rows an edge list spans (none when r_lo > r_hi) and the scaled x
// range its endpoints lie in.
struct EdgeExtent {
  int64_t r_lo = 0, r_hi = -1, x_lo = 0, x_hi = 0;
};

// The n points' edges that cross a row centre of a raster the given height,
// into edges, and the extent they span. Each edge once, its endpoints ordered
// so that the same edge gives the same crossings whichever polygon walks it;
// its x at the first row it crosses, then stepped one row at a time with an
// exact remainder (no division per row, and the same values as
// x = a.x + floor(dx * (uc - a.u) / du)).
inline EdgeExtent collect_edges(const ScaledPoint* p, size_t n, int64_t height,
                                std::vector<PolygonScratch::Edge>& edges) {
  using Edge = PolygonScratch::Edge;
  edges.clear();
  EdgeExtent ext;
  for (size_t i = 0; i < n; ++i) {
    const ScaledPoint from = p[i], to = p[i + 1 < n ? i + 1 : 0];
    if (from.u == to.u) continue;
    // Ordered by masks: the edges' directions are as good as random.
    const int64_t down = -static_cast<int64_t>(from.u > to.u);
    const ScaledPoint a{(to.x & down) | (from.x & ~down), (to.u & down) | (from.u & ~down)};
    const ScaledPoint b{(from.x & down) | (to.x & ~down), (from.u & down) | (to.u & ~down)};
    const int64_t r0 = std::max<int64_t>(first_centre_at_or_after(a.u), 0);
    const int64_t r1 = std::min<int64_t>(first_centre_at_or_after(b.u) - 1, height - 1);
    if (r0 > r1) continue;
    const int64_t du = b.u - a.u, dx = b.x - a.x;
    const int64_t uc = r0 * kScale + kScale / 2;
    Edge e;
    e.r0 = r0;
    e.r1 = r1;
    e.den = du;
    const double per_du = 1.0 / static_cast<double>(du);  // one division for both quotients
    const int64_t q = floor_div_near(dx * (uc - a.u), du, per_du);
    e.x = a.x + q;
    e.rem = dx * (uc - a.u) - q * du;
    e.step_q = floor_div_near(dx * kScale, du, per_du);
    e.step_rem = dx * kScale - e.step_q * du;
    if (edges.empty()) {
      ext.r_lo = r0, ext.r_hi = r1;
      ext.x_lo = std::min(a.x, b.x), ext.x_hi = std::max(a.x, b.x);
    }
    ext.r_lo = std::min(ext.r_lo, r0), ext.r_hi = std::max(ext.r_hi, r1);
    ext.x_lo = std::min({ext.x_lo, a.x, b.x}), ext.x_hi = std::max({ext.x_hi, a.x, b.x});
    edges.push_back(e);
  }
  return ext;
}

// Each edge's crossing of each of its rows, as a toggled bit of bits: rows of
// words from row r_lo, the first bit column c_lo. clamp brings a crossing's
// column onto the raster.
template <class Clamp>
void toggle_crossings(const std::vector<PolygonScratch::Edge>& edges, int64_t r_lo, int64_t c_lo, size_t words,
                      uint64_t* bits, Clamp clamp) {
  for (const PolygonScratch::Edge& e : edges) {
    uint64_t* row = bits + static_cast<size_t>(e.r0 - r_lo) * words;
    // Locals: the row words may alias the edge's fields.
    int64_t x = e.x, rem = e.rem;
    const int64_t step_q = e.step_q, step_rem = e.step_rem, den = e.den;
    for (int64_t r = e.r0, r1 = e.r1; r <= r1; ++r, row += words) {
      // The first column whose centre is at or right of the crossing.
      const int64_t c = clamp((x - kScale / 2 + kScale - 1) >> 15) - c_lo;
      row[c >> 6] ^= uint64_t{1} << (c & 63);
      rem += step_rem;
      const int64_t carry = -static_cast<int64_t>(rem >= den);
      rem -= den & carry;
      x += step_q - carry;
    }
  }
}

// The toggled bits of the rows of ext, laid out as toggle_crossings leaves
// them, as runs into out: the set bits of a row, left to right, are where
// runs start and end. Each word is cleared as it is read.
template <class Out>
void put_runs(Out& out, uint64_t* bits, const EdgeExtent& ext, int64_t c_lo, size_t words, Coverage coverage) {
  uint64_t* row = bits;
  for (int64_t r = ext.r_lo; r <= ext.r_hi; ++r, row += words) {
    const int64_t y = out.height() - 1 - r;
    if (words == 1) {
      // The common row of a polygon under 64 columns wide: its bits in
      // pairs, a run each (their number is even).
      uint64_t m = row[0];
      row[0] = 0;
      while (m != 0) {
        const int64_t from = c_lo + std::countr_zero(m);
        m &= m - 1;
        if (m == 0) break;  // an odd crossing starts nothing
        out.hspan(y, from, c_lo + std::countr_zero(m), coverage);
        m &= m - 1;
      }
      continue;
    }
    int64_t from = 0;
    bool inside = false;
    for (size_t w = 0; w < words; ++w) {
      const int64_t base = c_lo + static_cast<int64_t>(w) * 64;
      const uint64_t bits_w = row[w];
      row[w] = 0;
      for (uint64_t m = bits_w; m != 0; m &= m - 1) {
        const int64_t c = base + std::countr_zero(m);
        if (inside) out.hspan(y, from, c, coverage);
        from = c;
        inside = !inside;
      }
    }
  }
}

}  // namespace fill_detail

template <class Out>
void fill_polygon(Out& out, const ScaledPoint* p, size_t n, Coverage coverage, PolygonScratch& scratch) {
  if (n < 3) return;
  const fill_detail::EdgeExtent ext = fill_detail::collect_edges(p, n, out.height(), scratch.edges);
  if (scratch.edges.empty()) return;

  // A pixel is inside when an odd number of the row's crossings lie at or
  // left of it, so each crossing toggles one bit of its row, in any order
  // (two at one column cancel), and the bits left set are where the runs
  // start and end: no sorting. A crossing
  // left of the raster counts as one at column 0, one right of it as one past
  // the last column, which leaves every parity on the raster as it was.
  // Between x_lo and x_hi an edge's crossings stay in [c_lo, c_hi].
  const int64_t width = out.width();
  const int64_t c_lo = std::clamp<int64_t>(fill_detail::first_centre_at_or_after(ext.x_lo), 0, width);
  const int64_t c_hi = std::clamp<int64_t>(fill_detail::first_centre_at_or_after(ext.x_hi), 0, width);
  const size_t words = static_cast<size_t>((c_hi - c_lo) / 64 + 1);
  auto& bits = scratch.bits;
  const size_t used = static_cast<size_t>(ext.r_hi - ext.r_lo + 1) * words;
  if (scratch.dirty) std::fill(bits.begin(), bits.end(), 0);
  if (bits.size() < used) bits.resize(used);
  scratch.dirty = true;  // until put_runs has cleared every word
  // Within the raster, as most polygons are, no crossing needs clamping.
  if (fill_detail::first_centre_at_or_after(ext.x_lo) >= 0 && fill_detail::first_centre_at_or_after(ext.x_hi) <= width)
    fill_detail::toggle_crossings(scratch.edges, ext.r_lo, c_lo, words, bits.data(), [](int64_t c) { return c; });
  else
    fill_detail::toggle_crossings(scratch.edges, ext.r_lo, c_lo, words, bits.data(),
                                  [&](int64_t c) { return std::clamp<int64_t>(c, c_lo, c_hi); });
  fill_detail::put_runs(out, bits.data(), ext, c_lo, words, coverage);
  scratch.dirty = false;
}

template <class Out>
void fill_rectangle(Out& out, int64_t x0, int64_t y0, int64_t x1, int64_t y1, Coverage interior, bool with_rim,
                    Coverage rim) {
  if (x0 > x1) std::swap(x0, x1);
  if (y0 > y1) std::swap(y0, y1);
  const int64_t top = std::max<int64_t>(y0, 0), bottom = std::min<int64_t>(y1, out.height() - 1);
  for (int64_t y = top; y <= bottom; ++y) {
    if (!with_rim) {
      out.hspan(y, x0, x1 + 1, interior);
    } else if (y == y0 || y == y1 || x1 - x0 < 2) {
      out.hspan(y, x0, x1 + 1, rim);
    } else {
      out.hspan(y, x0, x0 + 1, rim);
      out.hspan(y, x0 + 1, x1, interior);
      out.hspan(y, x1, x1 + 1, rim);
    }
  }
}

template <class Out>
void fill_disc(Out& out, PixelPoint c, int64_t radius, Coverage interior, bool with_rim, Coverage rim) {
  const int64_t top = std::max(-radius, -c.y);
  const int64_t bottom = std::min(radius, out.height() - 1 - c.y);
  if (top > bottom) return;
  // The half widths of the rows above, at and below dy, each row's found
  // from its neighbour's.
  int64_t k = disc_half_width(radius, top), above = disc_half_width(radius, top - 1, k);
  for (int64_t dy = top; dy <= bottom; ++dy) {
    const int64_t below = disc_half_width(radius, dy + 1, k);
    if (!with_rim) {
      out.hspan(c.y + dy, c.x - k, c.x + k + 1, interior);
    } else {
      // Interior: the pixels whose four neighbours are all in the disc.
      const int64_t inner = std::min({k - 1, above, below});
      if (inner < 0) {
        out.hspan(c.y + dy, c.x - k, c.x + k + 1, rim);
      } else {
        out.hspan(c.y + dy, c.x - k, c.x - inner, rim);
        out.hspan(c.y + dy, c.x - inner, c.x + inner + 1, interior);
        out.hspan(c.y + dy, c.x + inner + 1, c.x + k + 1, rim);
      }
    }
    above = k;
    k = below;
  }
}

extern template void fill_polygon(SpanList&, const ScaledPoint*, size_t, Coverage, PolygonScratch&);
extern template void fill_rectangle(SpanList&, int64_t, int64_t, int64_t, int64_t, Coverage, bool, Coverage);
extern template void fill_disc(SpanList&, PixelPoint, int64_t, Coverage, bool, Coverage);

}  // namespace vel::driver::raster
