#include "platform/terminal_keys.hpp"

#include <string_view>

#include "base/input_keys.hpp"
#include "platform/firmware.hpp"
#include "platform/terminal_answers.hpp"

namespace vel::platform {

namespace {

// Terminal sequences of the function and editing keys and the firmware code
// each is delivered as. The cursor keys never reach this table: they are
// decoded as moves first.
struct KeySequence {
  std::string_view bytes;
  uint8_t code;
};

// clang-format off
constexpr KeySequence kSequences[] = {
    {"\x1bOP", 0x05},   {"\x1bOQ", 0x07},   {"\x1bOR", 0x09},   {"\x1bOS", 0x0B},
    {"\x1b[11~", 0x05}, {"\x1b[12~", 0x07}, {"\x1b[13~", 0x09}, {"\x1b[14~", 0x0B},
    {"\x1b[[A", 0x05},  {"\x1b[[B", 0x07},  {"\x1b[[C", 0x09},  {"\x1b[[D", 0x0B},
    {"\x1b[[E", 0x0D},  {"\x1b[15~", 0x0D}, {"\x1b[17~", 0x0F}, {"\x1b[18~", 0x11},
    {"\x1b[19~", 0x13}, {"\x1b[20~", 0x15}, {"\x1b[21~", 0x17}, {"\x1b[23~", 0x19},
    {"\x1b[24~", 0x1B}, {"\x1b[H", 0x3E},   {"\x1bOH", 0x3E},   {"\x1b[1~", 0x3E},
    {"\x1b[F", 0x41},   {"\x1bOF", 0x41},   {"\x1b[4~", 0x41},  {"\x1b[5~", 0x44},
    {"\x1b[6~", 0x47},  {"\x1b[2~", 0x4A},  {"\x1b[3~", 0x4D},
    // clang-format on
};

// The firmware codes of the plain cursor keys, and the code beyond the
// function-key map for every sequence without one of its own (a cursor key
// with a modifier among them).
constexpr uint8_t kUpCode = 0x32;
constexpr uint8_t kDownCode = 0x35;
constexpr uint8_t kLeftCode = 0x38;
constexpr uint8_t kRightCode = 0x3B;
constexpr uint8_t kUnknownSequenceCode = 0x66;

// Length of the escape sequence at b: ESC O x, ESC [ [ x (the Linux console's
// function keys) or ESC [ parameters final; 0 when it is not yet complete, 1
// when ESC does not start one.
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

uint16_t function_key(uint8_t code) { return static_cast<uint16_t>(kFunctionKeyBit | code); }

// The function-key word of the whole sequence b.
uint16_t sequence_word(const unsigned char* b, size_t n) {
  const std::string_view bytes(reinterpret_cast<const char*>(b), n);
  for (const KeySequence& s : kSequences) {
    if (s.bytes == bytes) return function_key(s.code);
  }
  return function_key(kUnknownSequenceCode);
}

uint16_t firmware_word(const TerminalKey& key) {
  if (!key.moves()) return key.word;
  if (key.fine) return function_key(kUnknownSequenceCode);
  if (key.dy != 0) return function_key(key.dy > 0 ? kUpCode : kDownCode);
  return function_key(key.dx > 0 ? kRightCode : kLeftCode);
}

}  // namespace

size_t next_terminal_key(const unsigned char* bytes, size_t length, bool complete, TerminalKey& key) {
  key = TerminalKey{};
  if (length == 0) return 0;
  if (bytes[0] != kKeyEscape) {
    const unsigned char c = bytes[0];
    key.word = c == '\n' ? kKeyReturn : c == kKeyDelete ? kKeyBackspace : c;
    return 1;
  }
  size_t n = 0;
  switch (match_terminal_answer(bytes, length, n)) {
    case AnswerMatch::whole: key.answer = true; return n;
    case AnswerMatch::partial:
      if (!complete) return 0;
      break;
    case AnswerMatch::none: break;
  }
  n = sequence_length(bytes, length);
  if (n == 0 && complete) n = 1;
  if (n <= 1) {
    if (n == 1) key.word = kKeyEscape;
    return n;
  }
  if (!cursor_key(bytes, n, key)) {
    key = TerminalKey{};
    key.word = sequence_word(bytes, n);
  }
  return n;
}

size_t firmware_key_words(const unsigned char* bytes, size_t length, uint16_t* words, size_t capacity) {
  size_t taken = 0;
  return firmware_key_words(bytes, length, true, words, capacity, taken);
}

size_t firmware_key_words(const unsigned char* bytes, size_t length, bool complete, uint16_t* words, size_t capacity,
                          size_t& taken) {
  size_t stored = 0;
  taken = 0;
  while (taken < length && stored < capacity) {
    TerminalKey key;
    const size_t n = next_terminal_key(bytes + taken, length - taken, complete, key);
    if (n == 0) break;
    taken += n;
    if (!key.answer) words[stored++] = firmware_word(key);
  }
  return stored;
}

}  // namespace vel::platform
