/*
 * Turns view calls into calls on the window module's function table and the module's raw events
 * into view events. A picture handed to show() is kept, and present() draws it with the crosshairs
 * and overlay once pending() finds something not yet drawn. Events run the other way, from
 * next_event() through take(), which notes a close in closing_ before passing the event to the
 * base class. Drawing by show() and flush() needs an earlier open() that succeeded.
 */
#include "driver/view/window/window_view.hpp"

#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <string>

#include "base/input_keys.hpp"
#include "driver/view/view_keys.hpp"

#include "platform/program_exit.hpp"
#include "platform/program_path.hpp"
#include "platform/terminal.hpp"

namespace vel::driver::window {
namespace {

// 16 ms, so show() without now presents at most about 62 times a second.
constexpr int64_t kFrameNs = 16'000'000;

// The window numbers its named keys and modifiers as every view does.
static_assert(VEL_WINDOW_KEY_LEFT == kViewKeyLeft && VEL_WINDOW_KEY_RIGHT == kViewKeyRight &&
              VEL_WINDOW_KEY_UP == kViewKeyUp && VEL_WINDOW_KEY_DOWN == kViewKeyDown &&
              VEL_WINDOW_KEY_F1 == kViewKeyF1);
// view_event() tests the module's modifier bits with the view's masks, so the two numberings must
// agree.
static_assert(VEL_WINDOW_SHIFT == kViewShift && VEL_WINDOW_CTRL == kViewCtrl);

// The keys that come without text the window numbers apart; they stand for
// the characters the input devices know them by.
int character(int key) {
  // Other keys pass unchanged: Ctrl-C arrives as 3 and leaves as 3, and an arrow keeps its number.
  switch (key) {
    case VEL_WINDOW_KEY_RETURN: return kKeyReturn;
    case VEL_WINDOW_KEY_ESCAPE: return kKeyEscape;
    case VEL_WINDOW_KEY_BACKSPACE: return kKeyBackspace;
    case VEL_WINDOW_KEY_TAB: return kKeyTab;
    case VEL_WINDOW_KEY_DELETE: return kKeyDelete;
    default: return key;
  }
}

ViewEvent view_event(const vel_window_event& e) {
  ViewEvent v;
  v.shift = (e.modifiers & kViewShift) != 0;
  v.ctrl = (e.modifiers & kViewCtrl) != 0;
  v.at = {e.x, e.y};
  v.button = e.button;
  switch (e.kind) {
    case VEL_WINDOW_EVENT_KEY: set_key(v, character(e.key), e.modifiers); break;
    case VEL_WINDOW_EVENT_MOVE: v.kind = ViewEvent::Kind::move; break;
    case VEL_WINDOW_EVENT_PRESS: v.kind = ViewEvent::Kind::press; break;
    // Any kind not listed above counts as a close too.
    default: v.kind = ViewEvent::Kind::close; break;
  }
  return v;
}

}  // namespace

WindowView::WindowView(const vel_window_api& api, vel_window* window, const char* video, std::FILE* hints, Clock clock)
    : EventView(clock), api_(api), window_(window), video_(video), hints_(hints) {}

WindowView::~WindowView() { api_.destroy(window_); }

void WindowView::end_if_closed() const {
  platform::end_if_signalled();
  if (closing_) throw ProgramExit{0};
}

bool WindowView::open(int width, int height) {
  end_if_closed();
  open_ = api_.open(window_, width, height, video_) != 0;
  width_ = width;
  height_ = height;
  // No picture is expected to count this many changes, so pending() holds and the new window is
  // drawn even if the picture has not changed since.
  shown_changes_ = ~uint64_t{0};
  return open_;
}

void WindowView::close() {
  // Only closes the window; window_ itself lives until the destructor, so open() can be called on
  // it again.
  api_.close(window_);
  open_ = false;
}

void WindowView::present() {
  const Picture& p = echo_ != nullptr ? *echo_ : picture_;
  dirty_ = false;
  // Taken from picture_ even while an echo is drawn, because pending() compares against picture_.
  // These marks are set before the size check, so a picture skipped there is not tried again until
  // something changes.
  shown_changes_ = picture_.changes;
  last_present_ns_ = now_ns();
  if (!open_ || p.indices == nullptr || p.width != width_ || p.height != height_) return;
  int cross_xy[4];
  int crosses = 0;
  for (int i = 0; i < 2; ++i) {
    if (!cross_shown_[i]) continue;
    // Shown crosshairs are packed to the front: with only the second shown, it fills cross_xy[0]
    // and [1] and crosses is 1.
    cross_xy[2 * crosses] = cross_[i].x;
    cross_xy[2 * crosses + 1] = cross_[i].y;
    ++crosses;
  }
  api_.present(window_, p.indices, p.colors, p.width, p.height, cross_xy, crosses,
               overlay_shown_ ? &overlay_ : nullptr);
}

void WindowView::take(const vel_window_event& raw) {
  const ViewEvent e = view_event(raw);
  if (e.kind == ViewEvent::Kind::close) closing_ = true;
  take_in(e);
}

void WindowView::pump() {
  if (!open_) return;
  vel_window_event e;
  while (api_.next_event(window_, &e, 0) != 0) take(e);
}

void WindowView::show(const Picture& picture, bool now) {
  // Another picture (a watch's last good one after a run's own) is new to
  // the window even when it counts as many changes as the one shown last.
  if (picture.indices != picture_.indices || picture.colors != picture_.colors) dirty_ = true;
  // Kept even while the window is closed, so a later flush() can draw it. present() reads through
  // its indices and colors again, so they must stay valid.
  picture_ = picture;
  if (!open_) return;
  end_if_closed();
  const int64_t t = now_ns();
  // now lifts the frame limit but not the need for a change. After a present at 100 ms, a change
  // at 110 ms stays pending, and a call at 116 ms draws it.
  if (pending() && (now || t - last_present_ns_ >= kFrameNs)) present();
  // Events are looked at once a frame, not on every request.
  if (now || t - last_pump_ns_ >= kFrameNs) {
    last_pump_ns_ = t;
    pump();
    end_if_closed();
  }
}

void WindowView::flush() {
  if (!open_) return;
  end_if_closed();
  // No frame limit here, so a change show() held back reaches the window.
  if (pending()) present();
  pump();
  end_if_closed();
}

bool WindowView::idle() {
  if (open_ && !closing_) {
    if (pending()) present();
    pump();
  }
  return !closing_;
}

void WindowView::show_echo(const Picture* echo) {
  // Only the pointer is kept, so the echo must outlive its use, until another call replaces it or
  // passes nullptr.
  echo_ = echo;
  dirty_ = true;
  present();
}

void WindowView::set_crosshair(Crosshair which, bool shown, PicturePoint at) {
  const size_t i = which == Crosshair::locator ? 0 : 1;
  cross_shown_[i] = shown;
  cross_[i] = at;
  dirty_ = true;
  present();
}

void WindowView::set_overlay(const Overlay* overlay) {
  overlay_shown_ = overlay != nullptr;
  if (overlay != nullptr) {
    // Bounds the copy to what overlay_xy_ holds.
    const int n = std::clamp(overlay->vertices, 0, Overlay::kMaxVertices);
    for (int i = 0; i < n; ++i) {
      overlay_xy_[2 * i] = overlay->path[i].x;
      overlay_xy_[2 * i + 1] = overlay->path[i].y;
    }
    // Points at the view's own copy of the vertices, so the caller's overlay need not last beyond
    // this call. A radius of -1 tells the module there is no circle.
    overlay_ = {overlay_xy_,
                n,
                overlay->closed ? 1 : 0,
                overlay->centre.x,
                overlay->centre.y,
                overlay->circle ? overlay->radius : -1};
  }
  // Unlike a crosshair change, this waits for the next present.
  dirty_ = true;
}

void WindowView::set_title(const char* title) {
  api_.set_title(window_, title);
  hints_.hint(title);
}

void WindowView::gather() {
  pump();
  end_if_closed();
}

void WindowView::wait_event(ViewEvent& event) {
  for (;;) {
    if (poll_event(event)) return;
    // Drawn before blocking, so the user is not left waiting on an outdated picture.
    if (pending()) present();
    vel_window_event e;
    // Waits one slice at a time, so the loop returns to poll_event() even when no event comes.
    if (api_.next_event(window_, &e, kWaitSliceMs) != 0) take(e);
  }
}

std::unique_ptr<View> make_window_view(const DisplayDecision& decision, std::FILE* err) {
  if (decision.view != ViewKind::window) return nullptr;
  // Beside the program in a build tree, or where it is installed.
  const std::string path = platform::find_beside_program({"vel-window.so", VEL_WINDOW_MODULE_FROM_BIN});
  // RTLD_NOW makes a module with unresolved symbols fail here, not in a later call.
  void* module = path.empty() ? nullptr : dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  using Entry = const vel_window_api* (*)();
  const auto entry = module != nullptr ? reinterpret_cast<Entry>(dlsym(module, "vel_window_module")) : nullptr;
  const vel_window_api* api = entry != nullptr ? entry() : nullptr;
  // A failure at any step above leaves api null, so this one test covers them all. The version is
  // checked before any function in the table is called.
  if (api == nullptr || api->abi != VEL_WINDOW_ABI) {
    if (decision.insisted) {
      std::fputs(
          "vel: no window: this build has no window module (SDL2 was missing when it was built); "
          "carrying on without a display\n",
          err);
    }
    return nullptr;
  }
  // The module stays loaded for the rest of the run.
  vel_window* window = api->create(err);
  if (window == nullptr) return nullptr;
  return std::make_unique<WindowView>(*api, window, decision.video, platform::is_terminal(err) ? err : nullptr);
}

}  // namespace vel::driver::window
