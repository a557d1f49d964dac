#pragma once
// Where the picture goes on the terminal: pinned at the top left, as large as
// keeps its proportions and leaves the console its rows; one status row under
// it (what a window would show as its title); the console scrolls in the rows
// below, so that its text never scrolls the picture away.

#include <optional>

#include "driver/view/terminal/terminal_format.hpp"
#include "driver/view/view.hpp"

namespace vel::driver::terminal {

struct TerminalGeometry {
  int rows = 24, columns = 80;
  int cell_width = 0, cell_height = 0;  // pixels of one cell; 0 when the terminal does not say
  bool operator==(const TerminalGeometry&) const = default;
};

// Rows (and columns) count from 1, as the terminal's cursor addresses do.
struct Layout {
  int rows = 0, columns = 0;                  // the terminal
  int picture_columns = 0, picture_rows = 0;  // the cells the picture covers
  int pixel_width = 0, pixel_height = 0;      // the picture as it is handed to the encoder
  int cell_width = 0, cell_height = 0;        // pixels of a cell, as assumed
  int status_row = 0;
  int console_top = 0;  // the console scrolls in console_top..rows
  bool operator==(const Layout&) const = default;
};

// A cell of a symbol picture holds this many pixels across and down.
inline constexpr int kSymbolCellPixels = 8;

// The layout for a picture of width by height pixels in the format.
Layout lay_out(const TerminalGeometry& terminal, Format format, int width, int height);

// Where the console's lines go when the terminal changes size. The terminal
// keeps them as a block ending at the cursor's row (it pushes rows off the
// top, or takes them back, around the cursor): as many as both the old and
// the new console hold are kept, moved down under the new picture when they
// would lie under it.
struct ConsoleMove {
  int first_row = 0;   // the block's first row, where the terminal left it
  int down = 0;        // how many rows it moves down
  int cursor_row = 0;  // the cursor's row afterwards
};
ConsoleMove move_console(const Layout& before, const Layout& after, int cursor_row);

// The picture pixel at the middle of a cell (column and row from 0); nothing
// for a cell beside or below the picture.
std::optional<PicturePoint> pixel_at_cell(const Layout& layout, PictureSize picture, int column, int row);

}  // namespace vel::driver::terminal
