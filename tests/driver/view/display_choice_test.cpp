#include "driver/view/display_choice.hpp"

#include <gtest/gtest.h>

#include <string>

namespace vel::driver {
namespace {

TEST(DisplayChoice, FromTheEnvironment) {
  struct Case {
    DisplayEnvironment env;
    ViewKind view;
    bool said;  // something is said about the setting
    const char* video;
  };
  const Case cases[] = {
      {{}, ViewKind::none, false, nullptr},
      {{.display = ":0"}, ViewKind::window, false, "x11"},
      {{.display = "", .wayland_display = "wayland-0"}, ViewKind::window, false, "wayland"},
      {{.display = ":0", .wayland_display = "wayland-0"}, ViewKind::window, false, "x11"},
      {{.vel_display = "none", .display = ":0"}, ViewKind::none, false, nullptr},
      {{.vel_display = "window"}, ViewKind::none, true, nullptr},
      {{.vel_display = "window", .display = ":1"}, ViewKind::window, false, "x11"},
      // A video system named outright counts only when the window is insisted on.
      {{.vel_display = "window", .sdl_videodriver = "dummy"}, ViewKind::window, false, nullptr},
      {{.sdl_videodriver = "dummy"}, ViewKind::none, false, nullptr},
      {{.vel_display = "auto", .display = ":0", .sdl_videodriver = "x11"}, ViewKind::window, false, nullptr},
      // Without a display, the terminal when both ends are one and it can show something.
      {{.term = "xterm-256color", .terminals = true}, ViewKind::terminal, false, nullptr},
      {{.term = "dumb", .terminals = true}, ViewKind::none, false, nullptr},
      {{.term = "xterm", .terminals = false}, ViewKind::none, false, nullptr},
      {{.term = "", .terminals = true}, ViewKind::none, false, nullptr},
      {{.display = ":0", .term = "xterm", .terminals = true}, ViewKind::window, false, "x11"},
      {{.vel_display = "terminal", .display = ":0"}, ViewKind::terminal, false, nullptr},
      // A value the program does not know is said and taken as auto.
      {{.vel_display = "windwo", .display = ":0"}, ViewKind::window, true, "x11"},
      {{.vel_display = "", .term = "vt100", .terminals = true}, ViewKind::terminal, false, nullptr},
      // The browser only when it is named: a display or a terminal does not
      // make auto take it.
      {{.vel_display = "browser"}, ViewKind::browser, false, nullptr},
      {{.vel_display = "browser", .display = ":0", .term = "xterm", .terminals = true},
       ViewKind::browser,
       false,
       nullptr},
      {{.vel_display = "Browser", .term = "xterm", .terminals = true}, ViewKind::terminal, true, nullptr},
  };
  for (const Case& c : cases) {
    const DisplayDecision d = decide_display(c.env);
    const std::string where = std::string("VEL_DISPLAY=") + (c.env.vel_display ? c.env.vel_display : "(unset)") +
                              " DISPLAY=" + (c.env.display ? c.env.display : "(unset)") +
                              " TERM=" + (c.env.term ? c.env.term : "(unset)");
    EXPECT_EQ(d.view, c.view) << where;
    EXPECT_EQ(!d.problem.empty(), c.said) << where << ": " << d.problem;
    EXPECT_STREQ(d.video, c.video) << where;
  }
  EXPECT_TRUE(decide_display({.vel_display = "browser"}).insisted);
  EXPECT_EQ(decide_display({.vel_display = "brwoser"}).problem,
            "VEL_DISPLAY=brwoser is not window, terminal, browser, none or auto; taking auto");
}

}  // namespace
}  // namespace vel::driver
