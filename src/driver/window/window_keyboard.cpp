#include "driver/window/window_keyboard.hpp"

#include "platform/clock.hpp"

namespace vel::driver::window {

namespace {
// As for the terminal: the window is looked at no more often than this, so a
// long command file does not pay for an event pump on every line.
constexpr int64_t kLookIntervalNs = 2'000'000;

int64_t now_ns() { return platform::coarse_now_ns(); }
}  // namespace

platform::FirmwareRegisters WindowKeyboard::call(int function) {
  if (window_ != nullptr && window_->is_open() && (function == 6 || function == 2)) {
    const int64_t now = now_ns();
    if (now - last_look_ns_ >= kLookIntervalNs) {
      last_look_ns_ = now;
      if (const int key = window_->take_key(); key != 0) {
        return {static_cast<uint16_t>(key), 0x00FF};
      }
    }
  }
  return terminal_.call(function);
}

}  // namespace vel::driver::window
