#include "driver/vector/cell_slots.hpp"

#include <algorithm>

namespace vel::driver::vector {

CellSlots cell_slots(int64_t p0, int64_t p1, int64_t cells, int64_t limit, int64_t needed) {
  CellSlots s;
  if (p0 > p1) std::swap(p0, p1);
  const int64_t v0 = std::max<int64_t>(p0, 0), v1 = std::min<int64_t>(p1, limit - 1);
  if (cells <= 0 || needed <= 0 || v0 > v1) return s;
  s.from = p0;
  s.span = p1 - p0 + 1;
  s.cells = cells;
  // The cells of the visible pixels, as the screen maps pixel to cell.
  const int64_t c0 = (v0 - p0) * cells / s.span;
  const int64_t c1 = std::min((v1 - p0) * cells / s.span, needed - 1);
  if (c0 > c1) return s;
  if (c1 - c0 <= v1 - v0) {
    s.count = c1 - c0 + 1;
    s.step = static_cast<double>(s.span) / static_cast<double>(cells);
    s.origin = static_cast<double>(p0) + static_cast<double>(c0) * s.step;
    s.first = c0;
    return s;
  }
  // Smaller than pixels: the visible pixels up to the last whose cell is c1.
  const int64_t last = std::min(v1, p0 + ((c1 + 1) * s.span + cells - 1) / cells - 1);
  s.per_pixel = true;
  s.first = v0;
  s.origin = static_cast<double>(v0);
  s.count = last - v0 + 1;
  return s;
}

}  // namespace vel::driver::vector
