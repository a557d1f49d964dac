#pragma once
// The browser as a view: the picture, its input devices and the console in a
// web page, served by the browser module (browser_module.h).

#include <cstdio>
#include <memory>

#include "driver/view/display_choice.hpp"
#include "driver/view/view.hpp"

namespace vel::driver::browser {

// The browser view when the decision asks for one and the build has the
// module; nullptr otherwise, with the reason said on err. A listen address
// or token file that cannot be used, or a port in use, is said on err and
// ends the program with status 2 (ProgramExit) before the session starts.
std::unique_ptr<View> make_browser_view(const DisplayDecision& decision, std::FILE* err);

}  // namespace vel::driver::browser
