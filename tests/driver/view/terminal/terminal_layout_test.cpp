// Where the picture goes on the terminal and which pixel a cell stands for.
#include "driver/view/terminal/terminal_layout.hpp"

#include <gtest/gtest.h>

namespace vel::driver::terminal {

void PrintTo(const Layout& l, std::ostream* os) {
  *os << l.rows << "x" << l.columns << " picture " << l.picture_columns << "x" << l.picture_rows << " cells "
      << l.pixel_width << "x" << l.pixel_height << " px, cell " << l.cell_width << "x" << l.cell_height << ", status "
      << l.status_row << ", console from " << l.console_top;
}

namespace {

TEST(TerminalLayout, PictureAtTheTopConsoleBelow) {
  const struct {
    const char* name;
    TerminalGeometry terminal;
    Format format;
    int width, height;
    Layout expected;
  } cases[] = {
      // 24 rows: 17 for the picture, the status row, 6 for the console; 4:3 in 10x20 cells.
      {"80x24 symbols", {24, 80, 0, 0}, Format::symbols, 1024, 768, {24, 80, 45, 17, 360, 136, 10, 20, 18, 19}},
      // Sixel images are whole bands of 6 pixels: 340 rounds down to 336.
      {"80x24 sixel", {24, 80, 0, 0}, Format::sixel, 1024, 768, {24, 80, 45, 17, 450, 336, 10, 20, 18, 19}},
      {"kitty, cells as reported",
       {50, 200, 9, 18},
       Format::kitty,
       1024,
       768,
       {50, 200, 99, 37, 891, 666, 9, 18, 38, 39}},
      // A wide picture is as wide as the terminal.
      {"wide", {24, 80, 0, 0}, Format::symbols, 1000, 100, {24, 80, 80, 4, 640, 32, 10, 20, 18, 19}},
      // Tall terminals give the console a quarter.
      {"tall", {60, 80, 0, 0}, Format::iterm, 100, 100, {60, 80, 80, 40, 800, 800, 10, 20, 45, 46}},
      // Too small for a proper console: at least one row each.
      {"tiny", {3, 10, 0, 0}, Format::symbols, 1024, 768, {3, 10, 3, 1, 24, 8, 10, 20, 2, 3}},
  };
  for (const auto& c : cases) EXPECT_EQ(lay_out(c.terminal, c.format, c.width, c.height), c.expected) << c.name;
}

TEST(TerminalLayout, CellsToPictureUnder) {
  const Layout l = lay_out({24, 80, 0, 0}, Format::symbols, 1024, 768);  // 45 x 17 cells
  const PictureSize picture{1024, 768};
  const struct {
    int column, row;
    bool inside;
    int x, y;
  } cases[] = {
      {0, 0, true, 11, 22},                             // the middle of the first cell
      {44, 16, true, 1012, 745},                        // of the last
      {22, 8, true, 512, 384},   {45, 0, false, 0, 0},  // beside the picture
      {0, 17, false, 0, 0},                             // on the status row
      {-1, 3, false, 0, 0},
  };
  for (const auto& c : cases) {
    const std::optional<PicturePoint> at = pixel_at_cell(l, picture, c.column, c.row);
    ASSERT_EQ(at.has_value(), c.inside) << c.column << "," << c.row;
    if (at) {
      EXPECT_EQ(at->x, c.x) << c.column << "," << c.row;
      EXPECT_EQ(at->y, c.y) << c.column << "," << c.row;
    }
  }
}

// After a resize the console's last lines, up to the cursor, stay together
// under the new picture, however the terminal moved them: 30 rows have the
// console in rows 24 to 30, 40 rows in 31 to 40, 24 rows in 19 to 24.
TEST(TerminalLayout, TheConsoleKeptThroughAResize) {
  auto at = [](int rows) { return lay_out({rows, 100, 0, 0}, Format::symbols, 1024, 768); };
  const struct {
    const char* name;
    int before, after, cursor;
    int first_row, down, cursor_after;
  } cases[] = {
      {"taller, the rows added below", 30, 40, 27, 21, 10, 37},
      {"taller, the history taken back above", 30, 40, 37, 31, 0, 37},
      {"shorter, rows pushed off the top", 40, 24, 24, 19, 0, 24},
      {"shorter, rows taken from below the cursor", 30, 24, 20, 15, 4, 24},
      {"a console of two lines", 30, 40, 2, 1, 30, 32},
      {"a cursor said to be below the screen", 40, 24, 99, 19, 0, 24},
  };
  for (const auto& c : cases) {
    const ConsoleMove m = move_console(at(c.before), at(c.after), c.cursor);
    EXPECT_EQ(m.first_row, c.first_row) << c.name;
    EXPECT_EQ(m.down, c.down) << c.name;
    EXPECT_EQ(m.cursor_row, c.cursor_after) << c.name;
  }
}

}  // namespace
}  // namespace vel::driver::terminal
