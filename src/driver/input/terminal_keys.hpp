#pragma once
// What the terminal's bytes mean to the input devices: a cursor key that moves
// the locator (plain: the coarse step; with Shift, Ctrl or Alt: the fine
// step), or a key word. Return arrives as "\n" when the terminal maps CR to
// NL and is given as 13, Backspace (DEL) as 8, the codes the machine's
// keyboard delivers; other bytes are their own code, and other escape
// sequences are the function-key words of the keyboard firmware.

#include <cstddef>
#include <cstdint>

namespace vel::driver::input {

struct TerminalKey {
  uint16_t word = 0;  // the key word, when dx and dy are both 0
  int dx = 0;         // -1, 0 or 1: a cursor key's direction
  int dy = 0;         // 1 is up
  bool fine = false;  // a cursor key with a modifier
  bool moves() const { return dx != 0 || dy != 0; }
};

inline constexpr uint16_t kKeyBackspace = 8;
inline constexpr uint16_t kKeyReturn = 13;
inline constexpr uint16_t kKeyEscape = 27;

// Decodes the key at the start of bytes and returns how many bytes it took;
// 0 when the bytes are the start of an escape sequence that more bytes may
// complete. With complete false (no more bytes are coming) it never returns 0:
// a lone or cut-off ESC is the Escape key.
size_t next_terminal_key(const unsigned char* bytes, size_t length, bool complete, TerminalKey& key);

}  // namespace vel::driver::input
