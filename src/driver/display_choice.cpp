/*
 * Gathers four environment pointers into a plain struct and derives the window decision from that
 * struct alone, so decide_display can be run on any values.
 */
#include "driver/display_choice.hpp"

#include <cstdlib>
#include <cstring>

namespace vel::driver {
namespace {
bool set(const char* v) { return v != nullptr && *v != '\0'; }
}  // namespace

DisplayEnvironment DisplayEnvironment::of_process() {
  return {std::getenv("VEL_DISPLAY"), std::getenv("DISPLAY"), std::getenv("WAYLAND_DISPLAY"),
          std::getenv("SDL_VIDEODRIVER")};
}

DisplayDecision decide_display(const DisplayEnvironment& env) {
  DisplayDecision d;
  if (env.vel_display != nullptr && std::strcmp(env.vel_display, "none") == 0) return d;
  d.insisted = env.vel_display != nullptr && std::strcmp(env.vel_display, "window") == 0;
  const bool display = set(env.display) || set(env.wayland_display);
  // SDL_VIDEODRIVER can stand in for a display only here: VEL_DISPLAY=window with
  // SDL_VIDEODRIVER=offscreen and no display passes, and ends with window true and video nullptr.
  if (d.insisted && !display && !set(env.sdl_videodriver)) {
    d.missing = "VEL_DISPLAY=window, but neither DISPLAY nor WAYLAND_DISPLAY is set";
    return d;
  }
  d.window = d.insisted || display;
  if (d.window && env.sdl_videodriver == nullptr) d.video = set(env.display) ? "x11" : "wayland";
  return d;
}

}  // namespace vel::driver
