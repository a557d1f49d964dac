/*
 * Runs a table of environments through decide_display and compares the whole decision: whether to
 * open a window, whether a reason is given for having none, and which video system to name.
 * DISPLAY wins over WAYLAND_DISPLAY, and an empty value counts as unset. A reason is expected just
 * where a window was demanded and nothing could show it.
 */
#include "driver/display_choice.hpp"

#include <gtest/gtest.h>

#include <string>

namespace vel::driver {
namespace {

TEST(DisplayChoice, FromTheEnvironment) {
  struct Case {
    DisplayEnvironment env;
    bool window;
    bool said;  // a reason for no window is given
    const char* video;
  };
  const Case cases[] = {
      {{}, false, false, nullptr},
      {{.display = ":0"}, true, false, "x11"},
      {{.display = "", .wayland_display = "wayland-0"}, true, false, "wayland"},
      {{.display = ":0", .wayland_display = "wayland-0"}, true, false, "x11"},
      {{.vel_display = "none", .display = ":0"}, false, false, nullptr},
      {{.vel_display = "window"}, false, true, nullptr},
      {{.vel_display = "window", .display = ":1"}, true, false, "x11"},
      // A video system named outright counts only when the window is insisted on.
      {{.vel_display = "window", .sdl_videodriver = "dummy"}, true, false, nullptr},
      {{.sdl_videodriver = "dummy"}, false, false, nullptr},
      {{.vel_display = "auto", .display = ":0", .sdl_videodriver = "x11"}, true, false, nullptr},
  };
  for (const Case& c : cases) {
    const DisplayDecision d = decide_display(c.env);
    const std::string where = std::string("VEL_DISPLAY=") + (c.env.vel_display ? c.env.vel_display : "(unset)") +
                              " DISPLAY=" + (c.env.display ? c.env.display : "(unset)");
    EXPECT_EQ(d.window, c.window) << where;
    EXPECT_EQ(d.missing != nullptr, c.said) << where;
    // Two null pointers compare equal here, while null and "" do not.
    EXPECT_STREQ(d.video, c.video) << where;
  }
}

}  // namespace
}  // namespace vel::driver
