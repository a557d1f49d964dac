#include "driver/view/view_keyboard.hpp"

#include "platform/clock.hpp"

namespace vel::driver {

namespace {
// As for the terminal: the view and the terminal are looked at no more often
// than this, so a long command file does not pay for an event pump or a
// terminal read on every line.
constexpr int64_t kLookIntervalNs = 2'000'000;
}  // namespace

platform::FirmwareRegisters ViewKeyboard::call(int function) {
  if (function != platform::kPollKey && function != platform::kTakeKey) return terminal_.call(function);
  const int64_t now = platform::coarse_now_ns();
  if (now - last_look_ns_ >= kLookIntervalNs) {
    last_look_ns_ = now;
    if (view_ != nullptr && view_->is_open()) {
      ViewEvent e;
      while (view_->poll_event(e)) {
        if (e.kind == ViewEvent::Kind::key && e.code != 0) return {e.code, 0x00FF};
        if (probe_ != nullptr && probe_->asks(e)) probe_->answer(e.at);
      }
    }
  } else if (!terminal_answered_) {
    // Nothing has come to the terminal since it was last asked.
    return {};
  }
  const platform::FirmwareRegisters r = terminal_.call(function);
  // Keys typed together wait behind the one answered: the next poll asks again.
  terminal_answered_ = (r.cx & 0xFF) != 0;
  return r;
}

}  // namespace vel::driver
