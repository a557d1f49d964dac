#include "platform/terminal_keyboard.hpp"

#include <unistd.h>

#include <cstring>
#include <iterator>

#include "platform/clock.hpp"
#include "platform/terminal.hpp"
#include "platform/terminal_answers.hpp"
#include "platform/terminal_keys.hpp"

namespace vel::platform {

namespace {

int64_t now_ns() { return platform::coarse_now_ns(); }

// The terminal is looked at no more often than this; polls in between answer
// "no key", which keeps a long command file from paying for a terminal mode
// switch on every line.
constexpr int64_t kLookIntervalNs = 2'000'000;

}  // namespace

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
  ssize_t n;
  {
    RawModeScope raw(fd);
    if (!raw.active()) return;
    n = read(fd, bytes_ + held_, sizeof bytes_ - held_);
  }
  if (n > 0) {
    if (held_ == 0) held_since_ns_ = now;
    held_ += static_cast<size_t>(n);
  }
  if (held_ == 0) return;
  // A sequence cut off (a key's, or an answer of the terminal's) waits a
  // little for its rest; after that a lone ESC is the Escape key.
  const bool complete = held_ == sizeof bytes_ || now - held_since_ns_ >= int64_t{kSequenceRestMs} * 1'000'000;
  uint16_t keys[sizeof bytes_];
  size_t taken = 0;
  const size_t count = firmware_key_words(bytes_, held_, complete, keys, sizeof bytes_, taken);
  held_ -= taken;
  std::memmove(bytes_, bytes_ + taken, held_);
  if (taken > 0) held_since_ns_ = now;
  for (size_t k = 0; k < count && tail_ - head_ < std::size(queue_); ++k) {
    queue_[tail_ % std::size(queue_)] = keys[k];
    ++tail_;
  }
}

// Both functions deliver the waiting key, status -1 (FFh), and take it off:
// the console never sees it. Status 0 when nothing is waiting.
FirmwareRegisters TerminalKeyboard::call(int function) {
  FirmwareRegisters r;
  if (function != kPollKey && function != kTakeKey) return r;
  if (head_ == tail_) refill();
  uint16_t key = 0;
  if (!pop(key)) return r;
  r.ax = key;
  r.cx = 0x00FF;
  return r;
}

}  // namespace vel::platform
