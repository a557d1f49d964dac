#pragma once
// Where the picture is shown, decided once from the environment:
//   VEL_DISPLAY=window    the window (said on the error stream when there is
//                         no display to put it on)
//   VEL_DISPLAY=terminal  the terminal view
//   VEL_DISPLAY=browser   the browser view (a web page); auto never takes it
//   VEL_DISPLAY=none      neither
//   VEL_DISPLAY=auto      the default: the window when a display is reachable
//                         (DISPLAY or WAYLAND_DISPLAY), else the terminal view
//                         when standard input and output are both terminals
//                         and TERM is not dumb, else neither.
// Any other value is said on the error stream and taken as auto.
// SDL_VIDEODRIVER names a video system outright; it counts as a reachable
// display only when the window is insisted on.

#include <string>

namespace vel::driver {

struct DisplayEnvironment {
  const char* vel_display = nullptr;
  const char* display = nullptr;
  const char* wayland_display = nullptr;
  const char* sdl_videodriver = nullptr;
  const char* term = nullptr;
  bool terminals = false;  // standard input and output are both terminals

  static DisplayEnvironment of_process();
};

enum class ViewKind { none, window, terminal, browser };

// What a browser view is told by the command line (cli/options.hpp).
struct BrowserSettings {
  const char* listen = nullptr;      // --listen [ADDRESS:]PORT, nullptr for 127.0.0.1 and a free port
  const char* token_file = nullptr;  // --token FILE, nullptr for a fresh token
  bool serve = false;                // --serve: the page's console is the only one
};

struct DisplayDecision {
  ViewKind view = ViewKind::none;
  bool insisted = false;  // the view was named outright: say why there is none
  // What to say on the error stream about the setting ("vel: " before it);
  // empty when nothing needs saying.
  std::string problem;
  // The video system a window is to use: nullptr leaves it to
  // SDL_VIDEODRIVER; otherwise x11 when DISPLAY is set, else wayland, and
  // never some other system when the named display cannot be reached.
  const char* video = nullptr;
  BrowserSettings browser;  // for ViewKind::browser
};

DisplayDecision decide_display(const DisplayEnvironment& env);

}  // namespace vel::driver
