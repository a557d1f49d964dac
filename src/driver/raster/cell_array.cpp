/*
 * Scales a grid of colour indices into a pixel rectangle: the grid column of each visible x is
 * worked out once into the caller's scratch map, then each visible row finds its grid row and
 * sends the blitter one run per cell.
 */
#include "driver/raster/cell_array.hpp"

#include <algorithm>

#include "driver/looks/palette.hpp"

namespace vel::driver::raster {

using namespace looks;  // the vocabulary every workstation draws in

void draw_cell_array(Blitter& blitter, const Surface& surface, const CellGrid& grid, int64_t x0, int64_t y0, int64_t x1,
                     int64_t y1, WritingMode mode, std::vector<int64_t>& column_map) {
  if (grid.columns <= 0 || grid.rows <= 0 || grid.count == 0) return;
  if (x0 > x1) std::swap(x0, x1);
  if (y0 > y1) std::swap(y0, y1);
  const int64_t cx0 = std::max<int64_t>(x0, 0), cx1 = std::min<int64_t>(x1, surface.width - 1);
  const int64_t cy0 = std::max<int64_t>(y0, 0), cy1 = std::min<int64_t>(y1, surface.height - 1);
  if (cx0 > cx1 || cy0 > cy1) return;
  // Taken from the unclipped rectangle, so clipping hides cells without shifting or rescaling the
  // rest.
  const int64_t w = x1 - x0 + 1, h = y1 - y0 + 1;
  const int64_t stride = grid.row_length > 0 ? grid.row_length : grid.columns;
  column_map.resize(static_cast<size_t>(cx1 - cx0 + 1));
  // Rounds down: 3 columns over 7 pixels give 0, 0, 0, 1, 1, 2, 2.
  for (int64_t x = cx0; x <= cx1; ++x) column_map[static_cast<size_t>(x - cx0)] = (x - x0) * grid.columns / w;

  Paint paint;
  paint.mode = mode;
  for (int64_t y = cy0; y <= cy1; ++y) {
    // Dividing before multiplying by stride keeps base at the start of a row.
    const int64_t base = (y - y0) * grid.rows / h * stride;
    // Runs of pixels whose cells hold the same colour.
    int64_t x = cx0;
    while (x <= cx1) {
      const int64_t index = base + column_map[static_cast<size_t>(x - cx0)];
      int64_t end = x + 1;
      while (end <= cx1 && column_map[static_cast<size_t>(end - cx0)] == column_map[static_cast<size_t>(x - cx0)])
        ++end;
      if (index >= 0 && static_cast<uint64_t>(index) < grid.count) {
        const int16_t c = grid.colors[index];
        // An index outside the palette is drawn in colour 1.
        paint.color = static_cast<uint8_t>(c >= 0 && c < kColors ? c : 1);
        // The runs are clipped and disjoint, as hspan requires, so XOR touches no pixel twice.
        blitter.hspan(static_cast<int>(y), static_cast<int>(x), static_cast<int>(end), Coverage::kInk, paint);
      }
      x = end;
    }
  }
}

}  // namespace vel::driver::raster
