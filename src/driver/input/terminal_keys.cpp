#include "driver/input/terminal_keys.hpp"

#include "platform/terminal_keyboard.hpp"

namespace vel::driver::input {

namespace {

// Length of the escape sequence at bytes: ESC O x, ESC [ [ x (the Linux
// console's function keys) or ESC [ parameters final; 0 when it is not yet
// complete, 1 when ESC does not start one.
size_t sequence_length(const unsigned char* b, size_t n) {
  if (n < 2) return 0;
  if (b[1] == 'O') return n >= 3 ? 3 : 0;
  if (b[1] != '[') return 1;
  if (n >= 3 && b[2] == '[') return n >= 4 ? 4 : 0;
  for (size_t i = 2; i < n; ++i) {
    if (b[i] >= 0x40 && b[i] <= 0x7E) return i + 1;
    if (b[i] < 0x20 || b[i] > 0x3F) return 1;  // not a sequence after all
  }
  return 0;
}

bool arrow(unsigned char c, TerminalKey& key) {
  switch (c) {
    case 'A': key.dy = 1; return true;
    case 'B': key.dy = -1; return true;
    case 'C': key.dx = 1; return true;
    case 'D': key.dx = -1; return true;
    default: return false;
  }
}

// ESC [ A, ESC O A: plain; ESC [ 1 ; m A: with a modifier.
bool cursor_key(const unsigned char* b, size_t n, TerminalKey& key) {
  if (n == 3) return arrow(b[2], key);
  if (n >= 6 && b[2] == '1' && b[3] == ';') {
    for (size_t i = 4; i + 1 < n; ++i) {
      if (b[i] < '0' || b[i] > '9') return false;
    }
    key.fine = true;
    return arrow(b[n - 1], key);
  }
  return false;
}

}  // namespace

size_t next_terminal_key(const unsigned char* bytes, size_t length, bool complete, TerminalKey& key) {
  key = TerminalKey{};
  if (length == 0) return 0;
  if (bytes[0] != 0x1B) {
    const unsigned char c = bytes[0];
    key.word = c == '\n' ? kKeyReturn : c == 0x7F ? kKeyBackspace : c;
    return 1;
  }
  size_t n = sequence_length(bytes, length);
  if (n == 0 && complete) n = 1;
  if (n <= 1) {
    if (n == 1) key.word = kKeyEscape;
    return n;
  }
  if (!cursor_key(bytes, n, key)) {
    key = TerminalKey{};
    platform::decode_terminal_keys(bytes, n, &key.word, 1);
  }
  return n;
}

}  // namespace vel::driver::input
