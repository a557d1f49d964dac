/*
 * Makes the view that the display setting and environment choose, and keeps it alive while a front
 * end waits. Both waits look for a signal, flush the view and empty its event queue before
 * sleeping in poll(), so an event that arrives during the sleep is taken on the next pass or call.
 */
#include "cli/front_view.hpp"

#include "base/input_keys.hpp"
#include "driver/view/display_choice.hpp"
#include "driver/view/views.hpp"
#include "platform/program_exit.hpp"
#include "platform/terminal.hpp"

namespace vel::cli {

FrontView::FrontView(const char* display, const driver::BrowserSettings& browser, std::FILE* err) {
  driver::DisplayEnvironment env = driver::DisplayEnvironment::of_process();
  env.vel_display = display;
  driver::DisplayDecision decision = driver::decide_display(env);
  decision.browser = browser;
  if (!decision.problem.empty()) std::fprintf(err, "vel: %s\n", decision.problem.c_str());
  view_ = driver::make_view(decision, err);
  pumped_ = decision.view == driver::ViewKind::window || decision.view == driver::ViewKind::browser;
}

int FrontView::wait(struct pollfd* fds, nfds_t count, driver::AskingClicks* probe) {
  platform::end_if_signalled();
  if (pumped()) {
    view_->flush();
    driver::ViewEvent e;
    while (view_->poll_event(e)) {
      if (e.kind == driver::ViewEvent::Kind::key && e.code == kKeyEscape) throw ProgramExit{0};
      if (probe != nullptr && probe->asks(e)) probe->answer(e.at);
    }
  }
  // Returns 0 when the slice runs out with nothing ready, so the caller has to call again in a
  // loop to keep the view drawn.
  return poll(fds, count, pumped() ? kWindowSliceMs : kQuietSliceMs);
}

void FrontView::wait_for_key_or_click() {
  using Kind = driver::ViewEvent::Kind;
  while (pumped()) {
    platform::end_if_signalled();
    view_->flush();
    driver::ViewEvent e;
    while (view_->poll_event(e)) {
      if (e.kind == Kind::close) return;
      if (e.kind == Kind::press || (e.kind == Kind::key && (e.code != 0 || e.named != driver::NamedKey::none))) {
        return;
      }
    }
    // With no descriptors, poll() is just a 16 ms sleep between passes.
    poll(nullptr, 0, kWindowSliceMs);
  }
}

}  // namespace vel::cli
