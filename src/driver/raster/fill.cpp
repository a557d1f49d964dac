#include "driver/raster/fill.hpp"

#include <algorithm>

#include "driver/raster/stroke.hpp"

namespace vel::driver::raster {
namespace {

int64_t floor_div(int64_t a, int64_t b) {  // b > 0
  const int64_t q = a / b;
  return (a % b != 0 && a < 0) ? q - 1 : q;
}
int64_t ceil_div(int64_t a, int64_t b) { return -floor_div(-a, b); }  // b > 0

// The first pixel (row or column) whose centre is at or above scaled s.
int64_t first_centre_at_or_after(int64_t s) { return ceil_div(s - kScale / 2, kScale); }

}  // namespace

void fill_polygon(SpanList& out, const ScaledPoint* p, size_t n, Coverage coverage, PolygonScratch& scratch) {
  if (n < 3) return;
  // Each edge once, its endpoints ordered so that the same edge gives the same
  // crossings whichever polygon walks it; its x at the first row it crosses,
  // then stepped one row at a time with an exact remainder (no division per
  // row, and the same values as x = a.x + floor(dx * (uc - a.u) / du)).
  using Edge = PolygonScratch::Edge;
  auto& edges = scratch.edges;
  edges.clear();
  for (size_t i = 0; i < n; ++i) {
    ScaledPoint a = p[i], b = p[i + 1 < n ? i + 1 : 0];
    if (a.u == b.u) continue;
    if (a.u > b.u) std::swap(a, b);
    int64_t r0 = std::max<int64_t>(first_centre_at_or_after(a.u), 0);
    const int64_t r1 = std::min<int64_t>(first_centre_at_or_after(b.u) - 1, out.height() - 1);
    if (r0 > r1) continue;
    const int64_t du = b.u - a.u, dx = b.x - a.x;
    const int64_t uc = r0 * kScale + kScale / 2;
    Edge e;
    e.r0 = r0;
    e.r1 = r1;
    e.den = du;
    const int64_t q = floor_div(dx * (uc - a.u), du);
    e.x = a.x + q;
    e.rem = dx * (uc - a.u) - q * du;
    e.step_q = floor_div(dx * kScale, du);
    e.step_rem = dx * kScale - e.step_q * du;
    edges.push_back(e);
  }
  if (edges.empty()) return;
  // The active edges of a row, kept in the order of their crossings: from one
  // row to the next that order hardly changes, so an insertion sort over the
  // active edges alone is nearly free. The list holds indices, so sorting
  // moves four bytes per edge, and each edge steps in place.
  std::sort(edges.begin(), edges.end(), [](const Edge& a, const Edge& b) { return a.r0 < b.r0; });
  auto& active = scratch.active;
  active.clear();
  uint32_t next = 0;
  const uint32_t count = static_cast<uint32_t>(edges.size());
  for (int64_t r = edges.front().r0; next < count || !active.empty(); ++r) {
    if (active.empty()) r = std::max(r, edges[next].r0);
    while (next < count && edges[next].r0 == r) active.push_back(next++);
    size_t live = 0;
    for (size_t k = 0; k < active.size(); ++k) {
      const uint32_t index = active[k];
      Edge& e = edges[index];
      if (e.r1 < r) continue;
      // The first column whose centre is at or right of the crossing.
      const int64_t cross = (e.x - kScale / 2 + kScale - 1) >> 15;
      e.cross = cross;
      e.rem += e.step_rem;
      const int64_t carry = e.rem >= e.den ? 1 : 0;
      e.rem -= carry * e.den;
      e.x += e.step_q + carry;
      size_t j = live++;
      for (; j > 0 && edges[active[j - 1]].cross > cross; --j) active[j] = active[j - 1];
      active[j] = index;
    }
    active.resize(live);
    const int64_t y = out.height() - 1 - r;
    for (size_t k = 0; k + 1 < live; k += 2) out.hspan(y, edges[active[k]].cross, edges[active[k + 1]].cross, coverage);
  }
}

void fill_rectangle(SpanList& out, int64_t x0, int64_t y0, int64_t x1, int64_t y1, Coverage interior,
                    bool with_rim, Coverage rim) {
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

void fill_disc(SpanList& out, PixelPoint c, int64_t radius, Coverage interior, bool with_rim, Coverage rim) {
  const int64_t top = std::max(-radius, -c.y);
  const int64_t bottom = std::min(radius, out.height() - 1 - c.y);
  for (int64_t dy = top; dy <= bottom; ++dy) {
    const int64_t k = disc_half_width(radius, dy);
    if (!with_rim) {
      out.hspan(c.y + dy, c.x - k, c.x + k + 1, interior);
      continue;
    }
    // Interior: the pixels whose four neighbours are all in the disc.
    const int64_t inner = std::min({k - 1, disc_half_width(radius, dy - 1), disc_half_width(radius, dy + 1)});
    if (inner < 0) {
      out.hspan(c.y + dy, c.x - k, c.x + k + 1, rim);
    } else {
      out.hspan(c.y + dy, c.x - k, c.x - inner, rim);
      out.hspan(c.y + dy, c.x - inner, c.x + inner + 1, interior);
      out.hspan(c.y + dy, c.x + inner + 1, c.x + k + 1, rim);
    }
  }
}

}  // namespace vel::driver::raster
