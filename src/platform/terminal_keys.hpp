#pragma once
// What the terminal's bytes mean as keys: a cursor key (plain, or with Shift,
// Ctrl or Alt held), or a key word. Return arrives as "\n" when the terminal
// maps CR to NL and is given as 13, Backspace (DEL) as 8, the codes the
// machine's keyboard delivers; other bytes are their own code. The function-
// and editing-key sequences (xterm, VT220 and Linux console forms) are the
// keyboard firmware's function-key words, and any other escape sequence is a
// function key beyond the firmware's map. The terminal's answers to the
// program's own queries (platform/terminal_answers.hpp) are no keys at all.

#include <cstddef>
#include <cstdint>

namespace vel::platform {

struct TerminalKey {
  uint16_t word = 0;    // the key word, when dx and dy are both 0
  int dx = 0;           // -1, 0 or 1: a cursor key's direction
  int dy = 0;           // 1 is up
  bool fine = false;    // a cursor key with a modifier
  bool answer = false;  // no key: the terminal answering a query, to be passed over
  bool moves() const { return dx != 0 || dy != 0; }
};

// Decodes the key at the start of bytes and returns how many bytes it took;
// 0 when the bytes are the start of an escape sequence that more bytes may
// complete. With complete true (no more bytes are coming) it never returns 0:
// a lone or cut-off ESC is the Escape key.
size_t next_terminal_key(const unsigned char* bytes, size_t length, bool complete, TerminalKey& key);

// Splits what one read of the terminal delivered into the keyboard firmware's
// key words, cursor keys as their function keys; returns how many it stored
// (at most capacity). The answers among them give none.
size_t firmware_key_words(const unsigned char* bytes, size_t length, uint16_t* words, size_t capacity);
// The same, where more bytes may come: unless complete, a sequence cut off at
// the end is left, and taken says how many bytes the words came from.
size_t firmware_key_words(const unsigned char* bytes, size_t length, bool complete, uint16_t* words, size_t capacity,
                          size_t& taken);

}  // namespace vel::platform
