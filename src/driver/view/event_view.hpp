#pragma once
// What every kind of view keeps of what a person does there, and the view's
// calls on it, written once: the events taken in and not yet asked for (in
// a ViewEventQueue), where the pointer last was over the picture, how long a
// wait goes between looks at the signals, and the clock the view tells its
// frames by. A view hands each event it makes of its input to take_in(), and
// brings in what has come meanwhile in gather(), which poll_event() calls
// before it takes the next event out.

#include <cstdint>

#include "driver/view/view.hpp"
#include "driver/view/view_event_queue.hpp"
#include "platform/clock.hpp"

namespace vel::driver {

class EventView : public View {
 public:
  // A monotonic clock in nanoseconds; tests pass one of their own.
  using Clock = int64_t (*)();

  bool poll_event(ViewEvent& event) override {
    gather();
    return events_.pop(event);
  }
  bool take_event(bool (*wanted)(const ViewEvent&), ViewEvent& event) override {
    return events_.take_if(wanted, event);
  }
  void discard_events() override { events_.clear(); }
  bool pointer(PicturePoint& at) const override {
    if (!pointer_seen_) return false;
    at = pointer_;
    return true;
  }

 protected:
  // How long a wait for an event goes before it looks at the signals again.
  static constexpr int kWaitSliceMs = 50;

  explicit EventView(Clock clock = platform::coarse_now_ns) : clock_(clock) {}

  // Takes in what came since the last look, never waiting. It may end the
  // program (ProgramExit) as the view's other calls do.
  virtual void gather() = 0;

  // A move or a press moves the pointer too.
  void take_in(const ViewEvent& e) {
    if (e.kind == ViewEvent::Kind::move || e.kind == ViewEvent::Kind::press) {
      pointer_ = e.at;
      pointer_seen_ = true;
    }
    events_.push(e);
  }
  // The next event taken in, without gathering more.
  bool take_next(ViewEvent& event) { return events_.pop(event); }
  bool events_waiting() const { return !events_.empty(); }
  int64_t now_ns() const { return clock_(); }

 private:
  Clock clock_;
  ViewEventQueue events_;
  bool pointer_seen_ = false;
  PicturePoint pointer_;
};

}  // namespace vel::driver
