/*
 * Answers input requests by reading raw bytes from a terminal and turning them into keys. Each
 * request holds a RawSession for its length and draws its keys from next_key, which refills and
 * decodes one shared buffer; string and number both go through read_line. Bytes left in that
 * buffer outlive the request, so keys typed ahead serve the next one. A request returns false when
 * raw mode cannot start or the reads fail.
 */
#include "driver/input/terminal_source.hpp"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "base/input_keys.hpp"
#include "driver/input/reply_text.hpp"
#include "platform/terminal_answers.hpp"

namespace vel::driver::input {

using platform::next_terminal_key;
using platform::TerminalKey;

namespace {

// The locator shows its position after whatever the line already holds (a
// prompt, say): the cursor place is saved once, and each redraw goes back
// there and clears the rest of the line.
constexpr const char* kSavePlace =
    "\x1b"
    "7";
constexpr const char* kBackToPlace =
    "\x1b"
    "8\x1b[K";

// The terminal's line-editing keys besides Return and Backspace.
constexpr uint16_t kEndOfInputKey = 4;  // Ctrl-D
constexpr uint16_t kKillLineKey = 21;   // Ctrl-U

// Raw mode for the length of one request, whichever way the request ends.
class RawSession {
 public:
  explicit RawSession(TerminalIo& io) : io_(io), active_(io.begin_raw()) {}
  // Raw mode is ended here just when begin_raw succeeded, so a failed start is not undone.
  ~RawSession() {
    if (active_) io_.end_raw();
  }
  // A copy would call end_raw a second time, so copying is ruled out.
  RawSession(const RawSession&) = delete;
  RawSession& operator=(const RawSession&) = delete;
  bool active() const { return active_; }

 private:
  TerminalIo& io_;
  bool active_;
};

// The sum is made in int, so it cannot wrap before the clamp: from 10, direction -1 and size 50
// give -40, stored as 0.
int16_t step(int16_t from, int direction, int size) {
  return static_cast<int16_t>(std::clamp(from + direction * size, 0, 32767));
}

// Control codes are refused, and so are words above 0xFF, which would not fit the one byte
// read_line stores.
bool is_character(uint16_t word) { return word >= kKeySpace && word <= 0xFF && word != kKeyDelete; }

}  // namespace

void TerminalSource::put(const char* text) { io_.write(text, std::strlen(text)); }

bool TerminalSource::next_key(TerminalKey& key) {
  for (;;) {
    if (pending_length_ > 0) {
      // A full buffer counts as complete, since there is no room left to read the rest of a
      // sequence into.
      size_t n = next_terminal_key(pending_, pending_length_, pending_length_ == sizeof pending_, key);
      if (n == 0) {
        const long got = io_.read(pending_ + pending_length_, sizeof pending_ - pending_length_,
                                  platform::kSequenceRestMs);
        if (got > 0) {
          pending_length_ += static_cast<size_t>(got);
          continue;
        }
        // Nothing more came within the rest time, so what is there is decoded as it stands.
        n = next_terminal_key(pending_, pending_length_, true, key);
      }
      pending_length_ -= n;
      // The undecoded bytes move to the front, where the next call starts; the ranges may overlap,
      // hence memmove.
      std::memmove(pending_, pending_ + n, pending_length_);
      if (key.answer) continue;
      return true;
    }
    const long got = io_.read(pending_, sizeof pending_, -1);
    if (got < 0) return false;
    pending_length_ = static_cast<size_t>(got);
  }
}

bool TerminalSource::locator(int16_t& x, int16_t& y, int16_t& key) {
  RawSession raw(io_);
  if (!raw.active()) return false;
  int16_t px = x, py = y;
  TerminalKey k;
  put(kSavePlace);
  for (;;) {
    char shown[96];
    std::snprintf(shown, sizeof shown, "%slocator %d,%d  (cursor keys move, any other key ends)", kBackToPlace, px, py);
    put(shown);
    if (!next_key(k)) break;
    if (!k.moves()) {
      // The caller's x, y and key are written on this path alone; when the terminal is lost they
      // keep their values.
      put(kBackToPlace);
      x = px;
      y = py;
      key = static_cast<int16_t>(k.word);
      return true;
    }
    const int size = k.fine ? kLocatorFineStep : kLocatorCoarseStep;
    px = step(px, k.dx, size);
    py = step(py, k.dy, size);
  }
  put(kBackToPlace);
  return false;
}

bool TerminalSource::read_line(std::span<unsigned char> text, bool echo, size_t& length) {
  length = 0;
  TerminalKey k;
  while (next_key(k)) {
    if (k.moves()) continue;
    if (k.word == kKeyReturn || k.word == kEndOfInputKey) {
      if (echo) put("\r\n");
      return true;
    }
    if (k.word == kKeyBackspace || k.word == kKillLineKey) {
      // One character at a time, a UTF-8 sequence as one; Ctrl-U all of them.
      while (length > 0) {
        // For the bytes C3 A9, length goes from 2 to 1, A9 is a continuation byte, and length ends
        // at 0 on C3: two bytes gone, one column erased.
        --length;
        while (length > 0 && (text[length] & 0xC0) == 0x80) --length;
        if (echo) put("\b \b");
        if (k.word == kKeyBackspace) break;
      }
      continue;
    }
    if (!is_character(k.word)) continue;
    // A full line drops the key but the loop goes on, so it can still be edited or ended.
    if (length == text.size()) {
      if (echo) put("\a");
      continue;
    }
    text[length++] = static_cast<unsigned char>(k.word);
    if (echo) io_.write(reinterpret_cast<const char*>(&text[length - 1]), 1);
  }
  return false;
}

bool TerminalSource::string(std::span<unsigned char> text, bool echo, size_t& length) {
  RawSession raw(io_);
  return raw.active() && read_line(text, echo, length);
}

bool TerminalSource::number(DeviceClass device, int16_t& value) {
  RawSession raw(io_);
  if (!raw.active()) return false;
  unsigned char typed[24];
  for (;;) {
    char prompt[64];
    std::snprintf(prompt, sizeof prompt, "%s (Return keeps %d): ", device_name(device), value);
    put(prompt);
    size_t length = 0;
    if (!read_line(typed, true, length)) return false;
    const std::string_view line(reinterpret_cast<const char*>(typed), length);
    // A blank line returns with value untouched, which is how Return keeps the number the prompt
    // shows.
    if (is_blank(line) || parse_number_reply(line, value)) return true;
    put("\a");
  }
}

}  // namespace vel::driver::input
