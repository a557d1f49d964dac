// What the terminal's bytes mean: keys, cursor moves and cut-off sequences.
#include "driver/input/terminal_keys.hpp"

#include <gtest/gtest.h>

#include <string>

#include "platform/firmware.hpp"

namespace vel::driver::input {
namespace {

// Adds the function key bit to a bare code, so a row can give the code alone: F(0x05) is the word
// expected for both ESC O P and ESC [ [ A.
constexpr uint16_t F(uint16_t code) { return platform::kFunctionKeyBit | code; }

// One decoding from the front of bytes. With complete false more bytes may follow, and a taken of
// 0 then asks for them; with complete true the same cut-off bytes must yield a key. A positive dy
// is up.
struct Case {
  std::string bytes;
  bool complete;
  size_t taken;
  uint16_t word;
  int dx, dy;
  // Set for a cursor key with a modifier, as in ESC [ 1;2A. A modified function key leaves it
  // false and changes the word instead: ESC [ 1;2P expects F(0x66), not F(0x05).
  bool fine;
};

TEST(TerminalKeys, Decoding) {
  const Case cases[] = {
      {"a", false, 1, 'a', 0, 0, false},
      {"ab", false, 1, 'a', 0, 0, false},
      {"\n", false, 1, 13, 0, 0, false},      // Return through ICRNL
      {"\r", false, 1, 13, 0, 0, false},
      {"\x7f", false, 1, 8, 0, 0, false},     // Backspace
      {" ", false, 1, 32, 0, 0, false},
      {"\xe9", false, 1, 0xE9, 0, 0, false},
      {"\x1b[A", false, 3, 0, 0, 1, false},
      {"\x1b[B", false, 3, 0, 0, -1, false},
      {"\x1b[C", false, 3, 0, 1, 0, false},
      {"\x1b[D", false, 3, 0, -1, 0, false},
      {"\x1bOA", false, 3, 0, 0, 1, false},
      {"\x1b[Ax", false, 3, 0, 0, 1, false},
      {"\x1b[1;2A", false, 6, 0, 0, 1, true},  // Shift
      {"\x1b[1;5D", false, 6, 0, -1, 0, true}, // Ctrl
      {"\x1b[1;3C", false, 6, 0, 1, 0, true},  // Alt
      {"\x1b[2~", false, 4, F(0x4A), 0, 0, false},
      {"\x1bOP", false, 3, F(0x05), 0, 0, false},
      {"\x1b[[A", false, 4, F(0x05), 0, 0, false},
      {"\x1b[1;2P", false, 6, F(0x66), 0, 0, false},
      {"\x1bx", false, 1, 27, 0, 0, false},
      // Cut off: wait for more, unless no more is coming.
      {"\x1b", false, 0, 0, 0, 0, false},
      {"\x1b[", false, 0, 0, 0, 0, false},
      {"\x1b[1;2", false, 0, 0, 0, 0, false},
      {"\x1bO", false, 0, 0, 0, 0, false},
      {"\x1b[[", false, 0, 0, 0, 0, false},
      {"\x1b", true, 1, 27, 0, 0, false},
      {"\x1b[1;2", true, 1, 27, 0, 0, false},
  };
  for (const auto& c : cases) {
    TerminalKey k;
    // No row expects 999, so the cursor rows, which expect a word of 0, pass only if the call
    // stores it.
    k.word = 999;
    const size_t taken = next_terminal_key(reinterpret_cast<const unsigned char*>(c.bytes.data()),
                                           c.bytes.size(), c.complete, k);
    SCOPED_TRACE(::testing::PrintToString(c.bytes));
    EXPECT_EQ(taken, c.taken);
    // When nothing is taken there is no key, so the zeros in the cut-off rows only fill the
    // columns and are not compared.
    if (taken == 0) continue;
    EXPECT_EQ(k.word, c.word);
    EXPECT_EQ(k.dx, c.dx);
    EXPECT_EQ(k.dy, c.dy);
    EXPECT_EQ(k.fine, c.fine);
  }
}

}  // namespace
}  // namespace vel::driver::input
