// The window of each front end on a real X server (Xvfb): the middle or Ctrl
// click that names a line works between the runs of a watch and at a stop of
// --step, and the test page's window stays up until a key or a click.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "e2e/live_program.hpp"
#include "support/run_program.hpp"
#include "support/temp_dir.hpp"
#include "support/wait_until.hpp"
#include "support/x_server.hpp"

namespace vel::testing {
namespace {

#define SKIP_WITHOUT_X()                                                                          \
  if (!have("Xvfb") || !have("xdotool")) GTEST_SKIP() << "Xvfb or xdotool is missing";            \
  OwnServer server;                                                                               \
  ASSERT_FALSE(server.display.empty());                                                           \
  const std::vector<std::string> window_env = {"DISPLAY=" + server.display, "VEL_DISPLAY=window", \
                                               "SDL_VIDEODRIVER=x11", "ASAN_OPTIONS=detect_leaks=0"}

// The window whose title starts so, once there is one.
std::string window_named(const OwnServer& server, const std::string& title) {
  std::string id;
  wait_until([&] {
    id = server.x("xdotool search --name '^" + title + "' | head -n 1");
    return !id.empty();
  });
  return id;
}

// On a 320 x 240 window: the lower left quarter and the upper right corner.
constexpr const char* kLowerLeft = "20 220";
constexpr const char* kUpperRight = "300 20";

// Each run's picture stays clickable between runs: a failed run leaves the
// last good picture and its lines, a run that closes its workstation keeps
// its own.
TEST(FrontEndWindowE2E, AClickBetweenTheRunsOfAWatchNamesTheLine) {
  SKIP_WITHOUT_X();
  TempDir dir;
  TempDir::write("house.vel", "ope 1\nfin 1\nfco 2\nbar 0,0 16000,16000\nfco 4\nbar 16000,16000 32767,32767\n");
  LiveProgram vel(dir.path(), {"-w", "-s", "320x240", "-o", "out.png", "house.vel"}, LiveProgram::Streams::pipes,
                  window_env);
  ASSERT_TRUE(vel.wait_for_count("house.vel: ran at", 1)) << vel.text;
  const std::string id = window_named(server, "vel -w house.vel: ran at");
  ASSERT_FALSE(id.empty()) << vel.text;
  auto names = [&](const char* where, const char* how, const std::string& line, size_t times = 1) {
    server.x("xdotool mousemove --window " + id + " " + where + " " + how);
    const std::string said = "vel: drawn by house.vel:" + line;
    return vel.wait_for_count(said + "\n", times) &&
           wait_until([&] { return server.x("xdotool getwindowname " + id) == said; });
  };
  EXPECT_TRUE(names(kLowerLeft, "click 2", "4: bar 0,0 16000,16000")) << vel.text;
  EXPECT_TRUE(names(kUpperRight, "keydown ctrl click 1 keyup ctrl", "6: bar 16000,16000 32767,32767")) << vel.text;

  TempDir::write("house.new", "ope 1\nfin 1\nfco 3\nbar 0,0 32767,32767\nnonsense\n");
  ASSERT_EQ(std::rename("house.new", "house.vel"), 0);
  ASSERT_TRUE(vel.wait_for_count("house.vel: failed at", 1)) << vel.text;
  EXPECT_TRUE(names(kUpperRight, "click 2", "6: bar 16000,16000 32767,32767", 2)) << "the last good run's line\n"
                                                                                  << vel.text;

  TempDir::write("house.new", "ope 1\nfin 1\nfco 3\nbar 0,0 32767,32767\nclo\n");
  ASSERT_EQ(std::rename("house.new", "house.vel"), 0);
  ASSERT_TRUE(vel.wait_for_count("house.vel: ran at", 2)) << vel.text;
  EXPECT_TRUE(names(kUpperRight, "click 2", "4: bar 0,0 32767,32767")) << vel.text;

  server.x("xdotool mousemove --window " + id + " 100 100 key Escape");
  EXPECT_EQ(vel.finish(), 0) << vel.text;
}

TEST(FrontEndWindowE2E, AClickAtAStepStopNamesTheLine) {
  SKIP_WITHOUT_X();
  TempDir dir;
  TempDir::write("steps.vel", "ope 1\nfin 1\nbar 0,0 16000,16000\nfco 2\nbar 16000,16000 32000,32000\n");
  LiveProgram vel(dir.path(), {"--step", "-s", "320x240", "-o", "out.png", "steps.vel"}, LiveProgram::Streams::terminal,
                  window_env);
  ASSERT_TRUE(vel.wait_until([&] { return vel.text.find("steps.vel:1: ope 1\r\nstep> ") != std::string::npos; }))
      << vel.text;
  vel.type("n 3\n");
  ASSERT_TRUE(vel.wait_until([&] { return vel.text.find("steps.vel:4: fco 2\r\n") != std::string::npos; })) << vel.text;
  const std::string id = window_named(server, "vel --step steps.vel:4");
  ASSERT_FALSE(id.empty()) << vel.text;
  server.x("xdotool mousemove --window " + id + " " + kLowerLeft + " click 2");
  const std::string said = "vel: drawn by steps.vel:3: bar 0,0 16000,16000";
  // On a line of its own, the question asked again under it.
  EXPECT_TRUE(vel.wait_until([&] { return vel.text.find("\r\n" + said + "\r\nstep> ") != std::string::npos; }))
      << vel.text;
  EXPECT_TRUE(wait_until([&] { return server.x("xdotool getwindowname " + id) == said; }));
  vel.type("q\n");
  EXPECT_EQ(vel.finish(), 0) << vel.text;
}

// The page is written before the wait; a key or a click ends it, status 0.
TEST(FrontEndWindowE2E, TheTestPageWindowStaysUntilAKeyOrAClick) {
  SKIP_WITHOUT_X();
  for (const char* dismissal : {"key space", "click 1"}) {
    SCOPED_TRACE(dismissal);
    TempDir dir;
    LiveProgram vel(dir.path(), {"--test-page", "-d", "window", "-s", "320x240", "-o", "page.png"},
                    LiveProgram::Streams::pipes, window_env);
    const std::string id = window_named(server, "vel --test-page: press a key or click in the window to end");
    ASSERT_FALSE(id.empty()) << vel.text;
    EXPECT_TRUE(TempDir::read("page.png").starts_with("\x89PNG"));
    server.x("xdotool mousemove --window " + id + " 100 100 " + dismissal);
    EXPECT_EQ(vel.finish(), 0) << vel.text;
  }
}

// A window asked for where there is no display is said once, however many
// sessions the front end runs; the test page is written all the same.
TEST(FrontEndWindowE2E, AWindowThatCannotBeHadIsSaidOnce) {
  const struct {
    const char* name;
    ProgramOptions run;
    bool page;
  } cases[] = {
      {"the test page", {.args = {"--test-page", "-d", "window", "-s", "64x48", "-o", "page.png"}}, true},
      // q ends the watch, during its first run or after it.
      {"a watch",
       {.input = "q\n",
        .args = {"-w", "-d", "window", "-s", "64x48", "-o", "page.png", "w.vel"},
        .files = {{"w.vel", "ope 1\nbar 0,0 9000,9000\n"}}},
       false},
  };
  for (const auto& c : cases) {
    const ProgramRun r = run_program(c.run);
    EXPECT_EQ(r.status, 0) << c.name << ": " << r.err;
    size_t said = 0;
    for (size_t at = r.err.find("no window"); at != std::string::npos; at = r.err.find("no window", at + 1)) ++said;
    EXPECT_EQ(said, 1u) << c.name << ": " << r.err;
    if (c.page) {
      EXPECT_TRUE(r.file("page.png").starts_with("\x89PNG")) << c.name;
    }
  }
}

}  // namespace
}  // namespace vel::testing
