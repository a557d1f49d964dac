#include "driver/view_keyboard.hpp"

#include "platform/clock.hpp"

namespace vel::driver {

namespace {
// As for the terminal: the view is looked at no more often than this, so a
// long command file does not pay for an event pump on every line.
constexpr int64_t kLookIntervalNs = 2'000'000;
}  // namespace

platform::FirmwareRegisters ViewKeyboard::call(int function) {
  if (view_ != nullptr && view_->is_open() && (function == 6 || function == 2)) {
    const int64_t now = platform::coarse_now_ns();
    if (now - last_look_ns_ >= kLookIntervalNs) {
      last_look_ns_ = now;
      ViewEvent e;
      while (view_->poll_event(e)) {
        if (e.kind == ViewEvent::Kind::key && e.code != 0) return {e.code, 0x00FF};
        if (probe_ != nullptr && OriginProbe::wanted(e)) probe_->answer(e.at);
      }
    }
  }
  return terminal_.call(function);
}

}  // namespace vel::driver
