#pragma once
// Where the picture is shown, decided once from the environment: VEL_DISPLAY
// (window or none; anything else lets the display variables decide), DISPLAY
// and WAYLAND_DISPLAY (a display is reachable), and SDL_VIDEODRIVER (a video
// system named outright, which counts only when the window is insisted on).

namespace vel::driver {

struct DisplayEnvironment {
  const char* vel_display = nullptr;
  const char* display = nullptr;
  const char* wayland_display = nullptr;
  const char* sdl_videodriver = nullptr;

  static DisplayEnvironment of_process();
};

struct DisplayDecision {
  bool window = false;
  // Set when VEL_DISPLAY=window asked for the window: why there is none, or
  // nullptr when there may be one. A window that was only hoped for fails
  // quietly.
  bool insisted = false;
  const char* missing = nullptr;
  // The video system the window is to use: nullptr leaves it to
  // SDL_VIDEODRIVER; otherwise x11 when DISPLAY is set, else wayland, and
  // never some other system when the named display cannot be reached.
  const char* video = nullptr;
};

DisplayDecision decide_display(const DisplayEnvironment& env);

}  // namespace vel::driver
