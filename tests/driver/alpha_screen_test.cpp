/*
 * Checks what AlphaScreen sends to a terminal and to a mirror, the link to a view's console.
 * Requests are built by hand and passed to its methods. Terminal output is caught in a memory
 * stream and mirrored text in a fake link, so the two can be compared.
 */
#include "driver/alpha_screen.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/fake_session_link.hpp"

namespace vel::driver {
namespace {

// Returns what reached the terminal stream for these words. The stream is closed before its buffer
// is read, because the close brings buffer and length up to date.
std::string cursor_text(const std::vector<int16_t>& words, bool terminal = true, SessionLink* mirror = nullptr) {
  char* buf = nullptr;
  size_t len = 0;
  std::FILE* out = open_memstream(&buf, &len);
  AlphaScreen alpha(out, terminal);
  alpha.set_mirror(mirror);
  Request q;
  q.opcode = 5;
  q.sub = 12;
  q.intin = words;
  int16_t intout[2] = {}, ptsout[2] = {};
  Reply reply(intout, ptsout);
  alpha.cursor_text(q, reply);
  std::fclose(out);
  std::string s(buf, len);
  std::free(buf);
  return s;
}

// Whatever INTIN holds reaches the terminal as text it shows, never as a
// command to it.
TEST(AlphaScreen, CursorTextWritesOnlyPrintableCharacters) {
  struct Case {
    const char* what;
    std::vector<int16_t> words;
    std::string shown;
  };
  // A control byte is shown as ^ and the character 64 above it: 0x1B becomes ^[ and 0 becomes ^@.
  // Bytes above 127 become \x and two hex digits, so -61 gives \xC3. Just the low byte of a word
  // counts: 0x11B is again ^[.
  const Case cases[] = {
      {"printable ASCII as it is", {'h', 'i', ' ', '~', '!'}, "hi ~!"},
      {"an escape sequence", {0x1B, '[', '2', 'J'}, "^[[2J"},
      {"the other control bytes", {0, 7, '\n', '\r', 0x1F}, "^@^G^J^M^_"},
      {"DEL", {0x7F}, "^?"},
      {"bytes above 127, as signed bytes or not", {-61, -87, 0x9B, 0xFF}, "\\xC3\\xA9\\x9B\\xFF"},
      {"the low byte of a word", {0x141, 0x11B}, "A^["},
      {"nothing", {}, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(cursor_text(c.words), c.shown) << c.what;
  EXPECT_EQ(cursor_text({'h', 0x1B}, false), "") << "nothing without a terminal";

  // A view's console is shown the same text, terminal or not, however long.
  for (const Case& c : cases) {
    testing::FakeSessionLink link;
    EXPECT_EQ(cursor_text(c.words, false, &link), "") << c.what;
    EXPECT_EQ(link.shown, c.shown) << c.what;
  }
  // The escape stands after 1000 letters, so text cut at a fixed length, or left unconverted near
  // its end, would show.
  std::vector<int16_t> long_text(1000, 'a');
  long_text.push_back(0x1B);
  testing::FakeSessionLink link;
  EXPECT_EQ(cursor_text(long_text, true, &link), std::string(1000, 'a') + "^[");
  EXPECT_EQ(link.shown, std::string(1000, 'a') + "^[");
}

// The sequences of escapes 1 to 16 go to the mirror as to the terminal.
TEST(AlphaScreen, AViewsConsoleIsSentTheSequencesTooWithoutATerminal) {
  testing::FakeSessionLink link;
  AlphaScreen alpha(stdout, false);
  alpha.set_mirror(&link);
  // The two words go into the cursor address in this order, giving 12;34. The other three calls
  // get the same request and do not use them.
  const int16_t at[] = {12, 34};
  Request q;
  q.intin = at;
  int16_t intout[2] = {}, ptsout[2] = {};
  Reply reply(intout, ptsout);
  alpha.cursor_home(q, reply);
  alpha.erase_to_end_of_line(q, reply);
  alpha.set_cursor_address(q, reply);
  alpha.reverse_video_on(q, reply);
  EXPECT_EQ(link.shown, "\x1b[H\x1b[K\x1b[12;34H\x1b[7m");
}

}  // namespace
}  // namespace vel::driver
