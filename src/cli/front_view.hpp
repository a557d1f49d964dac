#pragma once
// The view a front end shows its picture in, made once as the display setting
// and the environment choose (the session's own, or one a watch or a step
// keeps from line to line and run to run), and the one wait of a front end
// between its lines or runs, which keeps that view alive meanwhile.

#include <poll.h>

#include <cstdio>
#include <memory>
#include <utility>

#include "driver/view/display_choice.hpp"
#include "driver/view/view.hpp"
#include "driver/view/view_keyboard.hpp"

namespace vel::cli {

// How long a wait goes before it pumps a view again (a frame), or with none
// to pump looks at the signals that came just before it began.
inline constexpr int kWindowSliceMs = 16;
inline constexpr int kQuietSliceMs = 250;

class FrontView {
 public:
  // None.
  FrontView() = default;
  // display: the setting (-d, VEL_DISPLAY), nullptr for auto; browser: what
  // a browser view is told. What is wrong with them, and why a view insisted
  // on cannot be had, is said on err.
  FrontView(const char* display, const driver::BrowserSettings& browser, std::FILE* err);
  // A view of the caller's own; pumped: its events are its own (a window, a
  // page), so wait() keeps it drawn and takes them.
  FrontView(std::unique_ptr<driver::View> view, bool pumped) : view_(std::move(view)), pumped_(pumped) {}

  driver::View* get() const { return view_.get(); }
  driver::View* operator->() const { return view_.get(); }
  explicit operator bool() const { return view_ != nullptr; }
  // The view takes its events from a place of its own (a window, a page),
  // not from the terminal the front end reads.
  bool pumped() const { return pumped_ && view_ != nullptr; }

  // Up to a slice's wait for one of fds, answered as poll() answers. A
  // pumped view is drawn first and its events taken: ESC typed in it ends
  // the program (ProgramExit, status 0) as closing it does, and so does a
  // terminating signal (128 + its number); a click that asks which line drew
  // a pixel is answered by probe, when there is one. The terminal view is left
  // alone: its input is the terminal's, which is the front end's to read.
  int wait(struct pollfd* fds, nfds_t count, driver::AskingClicks* probe = nullptr);

  // Keeps a pumped view drawn until a key is typed or a button pressed in it
  // (closing it, or a terminating signal, ends the program as in wait()). At
  // once for any other view, or none.
  void wait_for_key_or_click();

 private:
  std::unique_ptr<driver::View> view_;
  bool pumped_ = false;
};

}  // namespace vel::cli
