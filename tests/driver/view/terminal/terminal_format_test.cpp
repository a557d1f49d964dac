// Which format the terminal view draws in, from what the environment and the
// terminal say.
#include "driver/view/terminal/terminal_format.hpp"

#include <gtest/gtest.h>

namespace vel::driver::terminal {
namespace {

// One table row: the clues that go in and two results checked apart, since a terminal that has to
// be asked can still end up with either sixel or symbols.
struct Case {
  const char* name;
  FormatClues clues;
  Format format;
  bool asks;  // whether the terminal has to be asked
};

// The rows fix the precedence. A recognised forced word wins, even inside tmux; a multiplexer then
// cancels the database and the outside terminal's variables; with nothing else left, the
// attributes answer picks sixel or symbols. Clues a row leaves out keep their defaults.
TEST(TerminalFormat, ChosenFromTheStrongestClue) {
  const char* sixel_answer = "\x1b[?62;4;22c";
  const Case cases[] = {
      {"nothing known", {}, Format::symbols, true},
      {"forced sixel", {.forced = "sixel"}, Format::sixel, false},
      {"forced symbols beats kitty", {.forced = "symbols", .known_kitty = true}, Format::symbols, false},
      {"forced iterm", {.forced = "iterm"}, Format::iterm, false},
      {"an unknown word is passed over", {.forced = "png", .known_kitty = true}, Format::kitty, false},
      {"database: kitty", {.known_kitty = true}, Format::kitty, false},
      {"database: iterm", {.known_iterm = true}, Format::iterm, false},
      {"database: sixel", {.known_sixel = true}, Format::sixel, false},
      {"kitty's window variable", {.kitty_window_id = "3", .term = "xterm-256color"}, Format::kitty, false},
      {"iTerm's program name", {.term_program = "iTerm.app"}, Format::iterm, false},
      {"another program name", {.term_program = "vscode"}, Format::symbols, true},
      {"the terminal answers sixel", {.attributes = sixel_answer}, Format::sixel, true},
      {"the terminal answers without", {.attributes = "\x1b[?62;22c"}, Format::symbols, true},
      // A multiplexer: the outside terminal's variables do not count, its own answer does.
      {"tmux hides kitty", {.kitty_window_id = "3", .tmux = "/tmp/tmux-0/default,1,0"}, Format::symbols, true},
      {"screen hides iterm", {.term_program = "iTerm.app", .term = "screen-256color"}, Format::symbols, true},
      {"tmux hides the database", {.known_sixel = true, .term = "tmux-256color"}, Format::symbols, true},
      {"tmux with sixel answers", {.tmux = "x", .attributes = sixel_answer}, Format::sixel, true},
      {"forced inside tmux", {.forced = "kitty", .tmux = "x"}, Format::kitty, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(choose_format(c.clues), c.format) << c.name;
    // The answer itself does not count as a decision: the row with only sixel_answer gives sixel,
    // yet still expects asking.
    EXPECT_EQ(decided_without_asking(c.clues), !c.asks) << c.name;
  }
}

// A 4 counts only as a whole parameter after the first, in a reply that has the question mark and
// its closing c. So 62;4 passes, while 4;1 and 62;14 do not, and text ahead of the reply is
// skipped.
TEST(TerminalFormat, SixelInTheDeviceAttributes) {
  const struct {
    const char* answer;
    bool sixel;
  } cases[] = {
      {"\x1b[?62;4c", true},     {"\x1b[?64;1;2;4;6;9;15;22c", true},
      {"\x1b[?4;1c", false},  // 4 as the class
      {"\x1b[?1;2c", false},     {"\x1b[?62;14c", false},
      {"\x1b[?62;4", false},  // cut off
      {"junk\x1b[?62;4c", true}, {"", false},
      {"\x1b[62;4c", false},
  };
  for (const auto& c : cases) EXPECT_EQ(reports_sixel(c.answer), c.sixel) << c.answer + 1;
}

TEST(TerminalFormat, Words) {
  // Starts at a value that neither accepted word below gives, so a parse that left it untouched
  // would show.
  Format f = Format::kitty;
  EXPECT_TRUE(parse_format("symbols", f));
  EXPECT_EQ(f, Format::symbols);
  EXPECT_TRUE(parse_format("iterm", f));
  EXPECT_EQ(f, Format::iterm);
  EXPECT_FALSE(parse_format("Sixel", f));
  EXPECT_FALSE(parse_format("", f));
  // Both rejected words, one wrong only in its capital, left the earlier result in place.
  EXPECT_EQ(f, Format::iterm);
  EXPECT_TRUE(basic_blocks_only("linux"));
  EXPECT_FALSE(basic_blocks_only("xterm"));
  // A null name is valid input and means no restriction to basic blocks.
  EXPECT_FALSE(basic_blocks_only(nullptr));
}

}  // namespace
}  // namespace vel::driver::terminal
