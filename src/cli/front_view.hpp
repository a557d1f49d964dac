#pragma once
// The view a front end shows its picture in, made once as the display setting
// and the environment choose (the session's own, or one a watch or a step
// keeps from line to line and run to run), and the one wait of a front end
// between its lines or runs, which keeps that view alive meanwhile.

#include <poll.h>

#include <cstdio>
#include <memory>
#include <utility>

#include "driver/view/view.hpp"
#include "driver/view/view_keyboard.hpp"

namespace vel::cli {

// How long a wait goes before it draws a window again (a frame), or with no
// window looks at the signals that came just before it began.
inline constexpr int kWindowSliceMs = 16;
inline constexpr int kQuietSliceMs = 250;

class FrontView {
 public:
  // None.
  FrontView() = default;
  // display: the setting (-d, VEL_DISPLAY), nullptr for auto. What is wrong
  // with it, and why a view insisted on cannot be had, is said on err.
  FrontView(const char* display, std::FILE* err);
  // A view of the caller's own; window: it is a window, kept drawn by wait().
  FrontView(std::unique_ptr<driver::View> view, bool window) : view_(std::move(view)), window_(window) {}

  driver::View* get() const { return view_.get(); }
  driver::View* operator->() const { return view_.get(); }
  explicit operator bool() const { return view_ != nullptr; }
  bool window() const { return window_ && view_ != nullptr; }

  // Up to a slice's wait for one of fds, answered as poll() answers. A
  // window is drawn first and its events taken: ESC typed in it ends the
  // program (ProgramExit, status 0) as closing it does, and so does a
  // terminating signal (128 + its number); a click that asks which line drew
  // a pixel is answered by probe, when there is one. Any other view is left
  // alone: its input is the terminal's, which is the front end's to read.
  int wait(struct pollfd* fds, nfds_t count, driver::AskingClicks* probe = nullptr);

  // Keeps a window drawn until a key is typed or a button pressed in it
  // (closing it, or a terminating signal, ends the program as in wait()). At
  // once for any other view, or none.
  void wait_for_key_or_click();

 private:
  std::unique_ptr<driver::View> view_;
  bool window_ = false;
};

}  // namespace vel::cli
