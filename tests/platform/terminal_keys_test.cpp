// What the terminal's bytes mean: keys, cursor moves and cut-off sequences,
// and the keyboard firmware's words for a whole read.
#include "platform/terminal_keys.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/keyboard.hpp"
#include "platform/firmware.hpp"

namespace vel::platform {
namespace {

// Feeds byte strings from tables to two decoders. next_terminal_key takes one key off the front
// and returns how many bytes it used, with 0 for a sequence still cut off; firmware_key_words
// turns a whole read into key words. Both can be told that no more bytes are coming, and then a
// lone or cut-off ESC counts as the key 27. Function keys are expected as a code in the low byte
// with kFunctionKeyBit set, and the last test looks such codes up in the interpreter's map.
constexpr uint16_t F(uint16_t code) { return kFunctionKeyBit | code; }

struct Case {
  std::string bytes;
  bool complete;
  // Bytes of the first key alone: "ab" gives 1 and leaves the b. With 0 the remaining fields of
  // the row are not compared.
  size_t taken;
  uint16_t word;
  // One step per cursor key, up being +1 in dy and right +1 in dx; these rows expect word 0, since
  // a move is not a character.
  int dx, dy;
  // Expected with a cursor key under Shift, Ctrl or Alt; the step stays 1.
  bool fine;
};

TEST(TerminalKeys, Decoding) {
  const Case cases[] = {
      {"a", false, 1, 'a', 0, 0, false},
      {"ab", false, 1, 'a', 0, 0, false},
      {"\n", false, 1, 13, 0, 0, false},  // Return through ICRNL
      {"\r", false, 1, 13, 0, 0, false},
      {"\x7f", false, 1, 8, 0, 0, false},  // Backspace
      {" ", false, 1, 32, 0, 0, false},
      {"\xe9", false, 1, 0xE9, 0, 0, false},
      {"\x1b[A", false, 3, 0, 0, 1, false},
      {"\x1b[B", false, 3, 0, 0, -1, false},
      {"\x1b[C", false, 3, 0, 1, 0, false},
      {"\x1b[D", false, 3, 0, -1, 0, false},
      {"\x1bOA", false, 3, 0, 0, 1, false},
      {"\x1b[Ax", false, 3, 0, 0, 1, false},
      {"\x1b[1;2A", false, 6, 0, 0, 1, true},   // Shift
      {"\x1b[1;5D", false, 6, 0, -1, 0, true},  // Ctrl
      {"\x1b[1;3C", false, 6, 0, 1, 0, true},   // Alt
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
      // The start of what may be the terminal's answer waits too; Alt-P stays keys.
      {"\x1bP", false, 0, 0, 0, 0, false},
      {"\x1bP", true, 1, 27, 0, 0, false},
      {"\x1b[?62", false, 0, 0, 0, 0, false},
  };
  for (const auto& c : cases) {
    TerminalKey k;
    // No row expects 999, so a decoder that leaves the word untouched fails, even on cursor moves,
    // where 0 has to be written.
    k.word = 999;
    const size_t taken = next_terminal_key(reinterpret_cast<const unsigned char*>(c.bytes.data()), c.bytes.size(),
                                           c.complete, k);
    SCOPED_TRACE(::testing::PrintToString(c.bytes));
    EXPECT_EQ(taken, c.taken);
    if (taken == 0) continue;
    EXPECT_EQ(k.word, c.word);
    EXPECT_EQ(k.dx, c.dx);
    EXPECT_EQ(k.dy, c.dy);
    EXPECT_EQ(k.fine, c.fine);
  }
}

std::vector<uint16_t> firmware_words(const std::string& bytes) {
  uint16_t words[64];
  const size_t n = firmware_key_words(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), words, 64);
  // The two pointers pick vector's range constructor, so the words are copied out before the local
  // array goes.
  return {words, words + n};
}

TEST(TerminalKeys, FirmwareWords) {
  // A sequence gives one word however long it is: the seven bytes of ESC [99;5~ become the single
  // F(0x66), not ESC and six characters. Answers give none, so "a" and "b" come out side by side.
  const struct {
    const char* what;
    std::string bytes;
    std::vector<uint16_t> words;
  } cases[] = {
      {"lone ESC", "\x1b", {27}},
      {"letters", "ab", {'a', 'b'}},
      {"ESC then a letter", "\x1bx", {27, 'x'}},
      {"cursor up, two forms", "\x1b[A\x1bOA", {F(0x32), F(0x32)}},
      {"cursor keys", "\x1b[B\x1b[D\x1b[C", {F(0x35), F(0x38), F(0x3B)}},
      {"F1 xterm and VT220", "\x1bOP\x1b[11~", {F(0x05), F(0x05)}},
      {"F5 and F10", "\x1b[15~\x1b[21~", {F(0x0D), F(0x17)}},
      {"Home, End, Delete", "\x1b[H\x1b[4~\x1b[3~", {F(0x3E), F(0x41), F(0x4D)}},
      {"cursor key with a modifier: no code of its own", "\x1b[1;2A", {F(0x66)}},
      {"Return through ICRNL", "\n", {13}},
      {"unknown sequence", "\x1b[99;5~", {F(0x66)}},
      {"key after a sequence", "\x1b[Aq", {F(0x32), 'q'}},
      {"ESC at the end after a key", "q\x1b", {'q', 27}},
      {"8-bit byte", "\xe9", {0xE9}},
      {"the terminal's answers among keys", "a\x1b[?62;4;6cb\x1b[8;24;80t\x1bP>|term 1\x1b\\", {'a', 'b'}},
      {"F3 with Ctrl while no cursor answer is awaited", "\x1b[1;5R", {F(0x66)}},
  };
  for (const auto& c : cases) EXPECT_EQ(firmware_words(c.bytes), c.words) << c.what;
}

// Where more bytes may come, a sequence cut off at the end is left for them:
// an answer of the terminal's split across reads never gives a lone ESC.
TEST(TerminalKeys, FirmwareWordsLeaveASequenceCutOff) {
  const struct {
    std::string bytes;
    bool complete;
    std::vector<uint16_t> words;
    // Where the next read has to start. In the first row 1 is taken and the seven bytes from ESC
    // on are kept; in the second the ten bytes of the answer count as taken though they give no
    // word, and b makes 11.
    size_t taken;
  } cases[] = {
      {"a\x1b[?62;4", false, {'a'}, 1}, {"\x1b[?62;4;6cb", false, {'b'}, 11}, {"\x1b", false, {}, 0},
      {"\x1b", true, {27}, 1},          {"q\x1b[1;5", false, {'q'}, 1},       {"\x1b[Ax", false, {F(0x32), 'x'}, 4},
  };
  for (const auto& c : cases) {
    uint16_t words[16];
    // Longer than the inputs below, so the call has to set it, also when the result is 0.
    size_t taken = 99;
    const size_t n = firmware_key_words(reinterpret_cast<const unsigned char*>(c.bytes.data()), c.bytes.size(),
                                        c.complete, words, 16, taken);
    SCOPED_TRACE(::testing::PrintToString(c.bytes));
    EXPECT_EQ(std::vector<uint16_t>(words, words + n), c.words);
    EXPECT_EQ(taken, c.taken);
  }
}

// The words the terminal delivers mean what the interpreter expects of them.
TEST(TerminalKeys, FunctionKeysGetNumbersFromTheMap) {
  for (uint16_t word : firmware_words("\x1bOP\x1b[A\x1b[21~")) {
    // Drops kFunctionKeyBit; the three sequences leave 0x05, 0x32 and 0x17 as indexes into the
    // map.
    const unsigned code = word & 0xFF;
    EXPECT_NE(vel::function_key_map[code], 0xFF) << "code " << code;
  }
}

}  // namespace
}  // namespace vel::platform
