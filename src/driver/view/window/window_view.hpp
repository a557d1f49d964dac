#pragma once
// The window as a view: the SDL window module, loaded only when a window is
// wanted, behind the view interface. Pictures are presented at most once a
// frame while drawing goes on; its events wait as every view's do
// (event_view.hpp).
// Closing the window, or losing it to the display, ends the program
// (ProgramExit, status 0) from whichever call noticed, and so does a
// terminating signal while a wait is under way; idle() only says so. Each
// kind of title an input request sets (locator, sketch, text, ...) is said
// once on the hint stream too, for a window the eye is not on.

#include <cstdio>
#include <memory>

#include "driver/view/display_choice.hpp"
#include "driver/view/event_view.hpp"
#include "driver/view/title_hints.hpp"
#include "driver/view/window/window_module.h"
#include "platform/clock.hpp"

namespace vel::driver::window {

class WindowView final : public EventView {
 public:
  // window: created by the module and owned from here on. video: the video
  // system the module is to use, or nullptr for the one the environment names.
  // hints: where titles are said, or nullptr. clock: what frames are told by.
  WindowView(const vel_window_api& api, vel_window* window, const char* video, std::FILE* hints = nullptr,
             Clock clock = platform::coarse_now_ns);
  ~WindowView() override;

  bool open(int width, int height) override;
  void close() override;
  bool is_open() const override { return open_; }
  PictureSize size() const override { return {width_, height_}; }
  void show(const Picture& picture, bool now) override;
  void flush() override;
  bool idle() override;
  void show_echo(const Picture* echo) override;
  void set_crosshair(Crosshair which, bool shown, PicturePoint at) override;
  void set_overlay(const Overlay* overlay) override;
  void set_title(const char* title) override;
  void wait_event(ViewEvent& event) override;

 private:
  // What the module has waiting; a close ends the program from here too.
  void gather() override;
  void present();
  void pump();
  void take(const vel_window_event& e);
  void end_if_closed() const;
  bool pending() const { return dirty_ || picture_.changes != shown_changes_; }

  const vel_window_api& api_;
  vel_window* window_;
  const char* video_;
  TitleHints hints_;
  bool open_ = false;
  bool closing_ = false;
  int width_ = 0, height_ = 0;
  Picture picture_;
  const Picture* echo_ = nullptr;
  bool dirty_ = false;  // something besides the picture changed (crosshair, echo)
  uint64_t shown_changes_ = ~uint64_t{0};
  int64_t last_present_ns_ = 0;
  int64_t last_pump_ns_ = 0;
  bool cross_shown_[2] = {false, false};
  PicturePoint cross_[2];
  bool overlay_shown_ = false;
  int overlay_xy_[2 * Overlay::kMaxVertices] = {};
  vel_window_overlay overlay_ = {};
};

// The window when the decision and the machine allow one; nullptr otherwise,
// with a message on err when the window was insisted on. Titles are said on
// err when it is a terminal, so that scripts stay quiet.
std::unique_ptr<View> make_window_view(const DisplayDecision& decision, std::FILE* err);

}  // namespace vel::driver::window
