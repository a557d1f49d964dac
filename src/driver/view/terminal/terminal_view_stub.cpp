// The terminal view in a build without libchafa: there is none.
#include "driver/view/terminal/terminal_view.hpp"

namespace vel::driver::terminal {

const char* terminal_view_missing() {
  return "this build has no libchafa (libchafa-dev was missing when it was built)";
}

std::unique_ptr<View> make_terminal_view(std::FILE* err) {
  if (err != nullptr) {
    std::fprintf(err, "vel: no terminal view: %s; carrying on without a display\n", terminal_view_missing());
  }
  return nullptr;
}

}  // namespace vel::driver::terminal
