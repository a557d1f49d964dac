#pragma once
// The cell array: a grid of colour indices scaled into a rectangle. It is
// walked pixel by pixel over the visible part of the rectangle only, so its
// cost is the pixels covered whatever the dimensions say.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "driver/raster/blitter.hpp"

namespace vel::driver::raster {

struct CellGrid {
  const int16_t* colors = nullptr;  // row after row, the first row at the top
  size_t count = 0;                 // entries present; cells past them are not drawn
  int64_t row_length = 0;           // entries from one row to the next
  int64_t columns = 0;              // cells used per row
  int64_t rows = 0;
};

// Draws the grid into the pixels [x0, x1] x [y0, y1] (inclusive, any order).
// column_map is scratch space kept by the caller.
void draw_cell_array(Blitter& blitter, const Surface& surface, const CellGrid& grid, int64_t x0, int64_t y0, int64_t x1,
                     int64_t y1, WritingMode mode, std::vector<int64_t>& column_map);

}  // namespace vel::driver::raster
