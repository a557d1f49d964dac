#include "platform/terminal_keyboard.hpp"

#include <unistd.h>

#include <iterator>

#include "platform/clock.hpp"
#include "platform/terminal.hpp"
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
  unsigned char bytes[64];
  ssize_t n;
  {
    RawModeScope raw(fd);
    if (!raw.active()) return;
    n = read(fd, bytes, sizeof bytes);
  }
  if (n <= 0) return;
  uint16_t keys[64];
  const size_t count = firmware_key_words(bytes, static_cast<size_t>(n), keys, std::size(keys));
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
