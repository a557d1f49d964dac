/*
 * Gathers the environment into one struct, then decides from that struct alone, so any combination
 * can be tried without touching the process. Outright names are handled first; unset, empty,
 * "auto" and unknown values share the automatic choice.
 */
#include "driver/view/display_choice.hpp"

#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace vel::driver {
namespace {
// A variable set to nothing counts as unset.
bool set(const char* v) { return v != nullptr && *v != '\0'; }
bool is(const char* v, const char* name) { return v != nullptr && std::strcmp(v, name) == 0; }
}  // namespace

// The pointers lead into the process environment and are not copies, so a later change to a
// variable may invalidate them.
DisplayEnvironment DisplayEnvironment::of_process() {
  return {std::getenv("VEL_DISPLAY"),     std::getenv("DISPLAY"), std::getenv("WAYLAND_DISPLAY"),
          std::getenv("SDL_VIDEODRIVER"), std::getenv("TERM"),    isatty(0) == 1 && isatty(1) == 1};
}

DisplayDecision decide_display(const DisplayEnvironment& env) {
  DisplayDecision d;
  const bool display = set(env.display) || set(env.wayland_display);
  if (is(env.vel_display, "none")) return d;
  if (is(env.vel_display, "terminal")) {
    d.view = ViewKind::terminal;
    d.insisted = true;
    return d;
  }
  // Only ever named: a page is no display the environment could tell of.
  if (is(env.vel_display, "browser")) {
    d.view = ViewKind::browser;
    d.insisted = true;
    return d;
  }
  if (is(env.vel_display, "window")) {
    d.insisted = true;
    if (!display && !set(env.sdl_videodriver)) {
      d.problem =
          "no window: VEL_DISPLAY=window, but neither DISPLAY nor WAYLAND_DISPLAY is set; "
          "carrying on without a display";
      return d;
    }
    d.view = ViewKind::window;
  } else {
    if (set(env.vel_display) && !is(env.vel_display, "auto")) {
      d.problem = std::string("VEL_DISPLAY=") + env.vel_display +
                  " is not window, terminal, browser, none or auto; taking auto";
    }
    if (display) {
      d.view = ViewKind::window;
    } else if (env.terminals && set(env.term) && !is(env.term, "dumb")) {
      d.view = ViewKind::terminal;
    }
  }
  // Without SDL_VIDEODRIVER, a window is only chosen when one of the two displays is set, so
  // "wayland" is right whenever DISPLAY is not. With both set, x11 wins.
  if (d.view == ViewKind::window && env.sdl_videodriver == nullptr) d.video = set(env.display) ? "x11" : "wayland";
  return d;
}

}  // namespace vel::driver
