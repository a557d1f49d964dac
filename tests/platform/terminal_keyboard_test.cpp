/*
 * Checks which 16-bit key words decode_terminal_keys makes from raw terminal bytes. The decode
 * helper runs a byte string through it and returns the words as a vector, so a case compares
 * count, order and values at once. Expected function keys are written as a code combined with
 * kFunctionKeyBit. The last test takes the low byte of decoded words as an index into the
 * interpreter's function_key_map, which ties the two tables together.
 */
#include "platform/terminal_keyboard.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/keyboard.hpp"

namespace vel::platform {
namespace {

std::vector<uint16_t> decode(const std::string& bytes) {
  uint16_t keys[64];
  const size_t n = decode_terminal_keys(reinterpret_cast<const unsigned char*>(bytes.data()),
                                        bytes.size(), keys, 64);
  return {keys, keys + n};
}

constexpr uint16_t F(int code) { return static_cast<uint16_t>(kFunctionKeyBit | code); }

TEST(TerminalKeys, Decoding) {
  const struct {
    const char* what;
    std::string bytes;
    std::vector<uint16_t> keys;
  } cases[] = {
      {"lone ESC", "\x1b", {27}},
      {"letters", "ab", {'a', 'b'}},
      {"ESC then a letter", "\x1bx", {27, 'x'}},
      {"cursor up, two forms", "\x1b[A\x1bOA", {F(0x32), F(0x32)}},
      {"cursor keys", "\x1b[B\x1b[D\x1b[C", {F(0x35), F(0x38), F(0x3B)}},
      {"F1 xterm and VT220", "\x1bOP\x1b[11~", {F(0x05), F(0x05)}},
      {"F5 and F10", "\x1b[15~\x1b[21~", {F(0x0D), F(0x17)}},
      {"unknown sequence", "\x1b[99;5~", {F(0x66)}},
      {"key after a sequence", "\x1b[Aq", {F(0x32), 'q'}},
      {"ESC at the end after a key", "q\x1b", {'q', 27}},
      {"8-bit byte", "\xe9", {0xE9}},
  };
  for (const auto& c : cases) EXPECT_EQ(decode(c.bytes), c.keys) << c.what;
}

// The words the terminal delivers mean what the interpreter expects of them.
TEST(TerminalKeys, FunctionKeysGetNumbersFromTheMap) {
  for (uint16_t word : decode("\x1bOP\x1b[A\x1b[21~")) {
    const unsigned code = word & 0xFF;
    // An entry of 0xFF fails the test, so a code the decoder produces must have a real entry in
    // the map.
    EXPECT_NE(vel::function_key_map[code], 0xFF) << "code " << code;
  }
}

}  // namespace
}  // namespace vel::platform
