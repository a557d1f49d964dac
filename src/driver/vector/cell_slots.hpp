#pragma once
// Which part of a cell array paper shows, along one axis: the cells the page
// and the colour list leave, each one slot when cells are at least a pixel,
// or the pixels when cells are smaller, each slot then the cell the screen
// shows in that pixel. Either way there are no more slots than pixels on the
// page and cells in the list, whatever the dimensions say.

#include <cstdint>

namespace vel::driver::vector {

struct CellSlots {
  int64_t count = 0;                      // slots; 0: nothing shows
  double origin = 0;                      // where the first starts, in pixels
  double step = 1;                        // the size of each, in pixels
  bool per_pixel = false;                 // slots are pixels, not cells
  int64_t first = 0;                      // the first slot's cell, or per pixel its pixel
  int64_t from = 0, span = 1, cells = 1;  // the array's pixels [from, from + span) and its cells

  // The cell slot i shows.
  int64_t cell(int64_t i) const { return per_pixel ? (first + i - from) * cells / span : first + i; }
};

// The axis of cells cells over the pixels [p0, p1] (any order) on a page of
// limit pixels, of which cells 0 to needed - 1 may be drawn.
CellSlots cell_slots(int64_t p0, int64_t p1, int64_t cells, int64_t limit, int64_t needed);

}  // namespace vel::driver::vector
