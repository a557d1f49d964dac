#include "platform/terminal_keyboard.hpp"

#include <unistd.h>

#include <cstring>
#include <iterator>

#include "platform/terminal.hpp"
#include "platform/clock.hpp"

namespace vel::platform {

namespace {

// Terminal sequences of the function and cursor keys and the firmware code
// each is delivered as (xterm, VT220 and Linux console forms).
struct KeySequence {
  const char* bytes;
  uint8_t code;
};

constexpr uint8_t kUnknownSequenceCode = 0x66;  // beyond the function-key map

const KeySequence kSequences[] = {
    {"\x1bOP", 0x05},   {"\x1bOQ", 0x07},   {"\x1bOR", 0x09},   {"\x1bOS", 0x0B},
    {"\x1b[11~", 0x05}, {"\x1b[12~", 0x07}, {"\x1b[13~", 0x09}, {"\x1b[14~", 0x0B},
    {"\x1b[[A", 0x05},  {"\x1b[[B", 0x07},  {"\x1b[[C", 0x09},  {"\x1b[[D", 0x0B},
    {"\x1b[[E", 0x0D},  {"\x1b[15~", 0x0D}, {"\x1b[17~", 0x0F}, {"\x1b[18~", 0x11},
    {"\x1b[19~", 0x13}, {"\x1b[20~", 0x15}, {"\x1b[21~", 0x17}, {"\x1b[23~", 0x19},
    {"\x1b[24~", 0x1B}, {"\x1b[A", 0x32},   {"\x1bOA", 0x32},   {"\x1b[B", 0x35},
    {"\x1bOB", 0x35},   {"\x1b[D", 0x38},   {"\x1bOD", 0x38},   {"\x1b[C", 0x3B},
    {"\x1bOC", 0x3B},   {"\x1b[H", 0x3E},   {"\x1bOH", 0x3E},   {"\x1b[1~", 0x3E},
    {"\x1b[F", 0x41},   {"\x1bOF", 0x41},   {"\x1b[4~", 0x41},  {"\x1b[5~", 0x44},
    {"\x1b[6~", 0x47},  {"\x1b[2~", 0x4A},  {"\x1b[3~", 0x4D},
};

// Length of the longest table sequence at bytes, with its code; 0 when none.
size_t match_sequence(const unsigned char* bytes, size_t length, uint8_t& code) {
  size_t best = 0;
  for (const KeySequence& s : kSequences) {
    const size_t n = std::strlen(s.bytes);
    if (n > best && n <= length && std::memcmp(bytes, s.bytes, n) == 0) {
      best = n;
      code = s.code;
    }
  }
  return best;
}

// An escape sequence the table does not know: ESC [ or ESC O, parameters, and
// a final byte. Returns its length, or 0 when the bytes are not one.
size_t unknown_sequence(const unsigned char* bytes, size_t length) {
  if (length < 3 || (bytes[1] != '[' && bytes[1] != 'O')) return 0;
  for (size_t i = 2; i < length; ++i) {
    if (bytes[i] >= 0x40 && bytes[i] <= 0x7E) return i + 1;
  }
  return 0;
}

int64_t now_ns() { return platform::coarse_now_ns(); }

// The terminal is looked at no more often than this; polls in between answer
// "no key", which keeps a long command file from paying for a terminal mode
// switch on every line.
constexpr int64_t kLookIntervalNs = 2'000'000;

}  // namespace

size_t decode_terminal_keys(const unsigned char* bytes, size_t length, uint16_t* keys,
                            size_t capacity) {
  size_t stored = 0;
  size_t i = 0;
  while (i < length && stored < capacity) {
    if (bytes[i] == 0x1B && i + 1 < length) {
      uint8_t code = 0;
      size_t n = match_sequence(bytes + i, length - i, code);
      if (n == 0 && (n = unknown_sequence(bytes + i, length - i)) != 0) code = kUnknownSequenceCode;
      if (n != 0) {
        keys[stored++] = kFunctionKeyBit | code;
        i += n;
        continue;
      }
    }
    keys[stored++] = bytes[i++];
  }
  return stored;
}

bool TerminalKeyboard::pop(uint16_t& key) {
  if (head_ == tail_) return false;
  key = queue_[head_ % std::size(queue_)];
  ++head_;
  return true;
}

void TerminalKeyboard::refill() {
  const int64_t now = now_ns();
  if (now - last_look_ns_ < kLookIntervalNs) return;
  last_look_ns_ = now;
  const int fd = controlling_terminal();
  if (fd < 0) return;
  unsigned char bytes[64];
  ssize_t n;
  {
    RawModeScope raw(fd);
    if (!raw.active()) return;
    n = read(fd, bytes, sizeof bytes);
  }
  if (n <= 0) return;
  uint16_t keys[64];
  const size_t count = decode_terminal_keys(bytes, static_cast<size_t>(n), keys, std::size(keys));
  for (size_t k = 0; k < count && tail_ - head_ < std::size(queue_); ++k) {
    queue_[tail_ % std::size(queue_)] = keys[k];
    ++tail_;
  }
}

// Both functions deliver the waiting key, status -1 (FFh), and take it off:
// the console never sees it. Status 0 when nothing is waiting.
FirmwareRegisters TerminalKeyboard::call(int function) {
  FirmwareRegisters r;
  if (function != 6 && function != 2) return r;
  if (head_ == tail_) refill();
  uint16_t key = 0;
  if (!pop(key)) return r;
  r.ax = key;
  r.cx = 0x00FF;
  return r;
}

}  // namespace vel::platform
