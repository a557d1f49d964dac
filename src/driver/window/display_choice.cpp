/*
 * Decides whether to try for a window, an explicit word outranking the display names.
 */
#include <cstring>

#include "driver/window/window.hpp"

namespace vel::driver::window {

DisplayChoice display_choice(const char* vel_display, const char* display, const char* wayland) {
  if (vel_display != nullptr && std::strcmp(vel_display, "none") == 0) return DisplayChoice::none;
  if (vel_display != nullptr && std::strcmp(vel_display, "window") == 0) return DisplayChoice::insist;
  // Any other vel_display, even "Window", ends up here; an empty display name counts as unset.
  const bool have = (display != nullptr && *display != '\0') || (wayland != nullptr && *wayland != '\0');
  return have ? DisplayChoice::automatic : DisplayChoice::none;
}

}  // namespace vel::driver::window
