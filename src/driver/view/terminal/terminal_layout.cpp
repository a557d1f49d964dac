#include "driver/view/terminal/terminal_layout.hpp"

#include <algorithm>
#include <cmath>

namespace vel::driver::terminal {
namespace {

// A cell when the terminal does not give its size: about what most fonts make.
constexpr int kAssumedCellWidth = 10;
constexpr int kAssumedCellHeight = 20;

// The console keeps a quarter of the rows, and never fewer than this.
constexpr int kConsoleRows = 6;
// A sixel band is six pixels high; an image is a whole number of bands.
constexpr int kSixelBand = 6;

}  // namespace

Layout lay_out(const TerminalGeometry& t, Format format, int width, int height) {
  Layout l;
  l.rows = std::max(t.rows, 3);
  l.columns = std::max(t.columns, 1);
  l.cell_width = t.cell_width > 0 ? t.cell_width : kAssumedCellWidth;
  l.cell_height = t.cell_height > 0 ? t.cell_height : kAssumedCellHeight;
  const int console = std::clamp(std::max(kConsoleRows, l.rows / 4), 1, l.rows - 2);
  const int area_rows = l.rows - console - 1;
  l.status_row = area_rows + 1;
  l.console_top = area_rows + 2;

  // The largest size of the picture's proportions within the area, in
  // pixels, then in whole cells.
  const double area_width = double{1} * l.columns * l.cell_width;
  const double area_height = double{1} * area_rows * l.cell_height;
  const double w = std::max(width, 1), h = std::max(height, 1);
  const double scale = std::min(area_width / w, area_height / h);
  l.picture_columns = std::clamp(static_cast<int>(std::lround(w * scale / l.cell_width)), 1, l.columns);
  l.picture_rows = std::clamp(static_cast<int>(std::lround(h * scale / l.cell_height)), 1, area_rows);

  switch (format) {
    case Format::symbols:
      l.pixel_width = l.picture_columns * kSymbolCellPixels;
      l.pixel_height = l.picture_rows * kSymbolCellPixels;
      break;
    case Format::sixel:
      l.pixel_width = l.picture_columns * l.cell_width;
      l.pixel_height = std::max(kSixelBand, l.picture_rows * l.cell_height / kSixelBand * kSixelBand);
      break;
    case Format::kitty:
    case Format::iterm:
      l.pixel_width = l.picture_columns * l.cell_width;
      l.pixel_height = l.picture_rows * l.cell_height;
      break;
  }
  return l;
}

ConsoleMove move_console(const Layout& before, const Layout& after, int cursor_row) {
  const int row = std::clamp(cursor_row, 1, after.rows);
  const int kept = std::min({before.rows - before.console_top + 1, after.rows - after.console_top + 1, row});
  ConsoleMove m;
  m.first_row = row - std::max(kept, 1) + 1;
  m.down = std::max(0, after.console_top - m.first_row);
  m.cursor_row = row + m.down;
  return m;
}

std::optional<PicturePoint> pixel_at_cell(const Layout& l, PictureSize picture, int column, int row) {
  if (column < 0 || row < 0 || column >= l.picture_columns || row >= l.picture_rows) return std::nullopt;
  const int64_t x = (int64_t{2} * column + 1) * picture.width / (int64_t{2} * l.picture_columns);
  const int64_t y = (int64_t{2} * row + 1) * picture.height / (int64_t{2} * l.picture_rows);
  return PicturePoint{static_cast<int>(x), static_cast<int>(y)};
}

}  // namespace vel::driver::terminal
