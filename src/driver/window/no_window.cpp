// Built instead of sdl_window.cpp when SDL is not available.
#include "driver/window/window.hpp"

namespace vel::driver::window {

std::unique_ptr<Window> make_window(DisplayChoice choice, std::FILE* err) {
  if (choice == DisplayChoice::insist) {
    std::fputs("vel: no window: this build has no SDL; carrying on without a display\n", err);
  }
  return nullptr;
}

}  // namespace vel::driver::window
