// vel -w with a window on a real X server (Xvfb): one window from run to run,
// titled with the file and the last run, showing the last good picture, and
// ESC in it ending the watch.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "e2e/live_program.hpp"
#include "support/png_rgb.hpp"
#include "support/temp_dir.hpp"
#include "support/wait_until.hpp"
#include "support/x_server.hpp"

namespace vel::testing {
namespace {

std::string bar(int colour) { return "ope 1\nfin 1\nfco " + std::to_string(colour) + "\nbar 0,0 16000,16000\n"; }

TEST(WatchWindowE2E, OneWindowFromRunToRunAndEscapeEndsTheWatch) {
  if (!have("Xvfb") || !have("xdotool") || !have("import")) GTEST_SKIP() << "Xvfb, xdotool or ImageMagick is missing";
  OwnServer server;
  ASSERT_FALSE(server.display.empty());
  TempDir dir;
  TempDir::write("house.vel", bar(2));
  const std::string display = "DISPLAY=" + server.display;
  LiveProgram vel(dir.path(), {"-w", "-s", "320x240", "-o", "out.png", "house.vel"}, LiveProgram::Streams::pipes,
                  {display, "VEL_DISPLAY=window", "SDL_VIDEODRIVER=x11", "ASAN_OPTIONS=detect_leaks=0"});
  ASSERT_TRUE(vel.wait_for_count("house.vel: ran at", 1)) << vel.text;
  const std::string id = server.x("xdotool search --name '^vel -w house.vel: ran at' | head -n 1");
  ASSERT_FALSE(id.empty()) << "titled with the file and the time: "
                           << server.x("xdotool search --name vel getwindowname");

  // The file now closes its workstation at the end; the window stays.
  TempDir::write("house.new", bar(3) + "clo\n");
  ASSERT_EQ(std::rename("house.new", "house.vel"), 0);
  ASSERT_TRUE(vel.wait_for_count("house.vel: ran at", 2)) << vel.text;
  EXPECT_EQ(server.x("xdotool search --name '^vel'"), id) << "the same window, and only it";

  // A broken edit: the window keeps showing the last good picture.
  TempDir::write("house.new", "ope 1\nfin 1\nfco 4\nbar 0,0 32000,32000\nnonsense\n");
  ASSERT_EQ(std::rename("house.new", "house.vel"), 0);
  ASSERT_TRUE(vel.wait_for_count("house.vel: failed at", 1)) << vel.text;
  EXPECT_TRUE(wait_until(
      [&] { return server.x("xdotool getwindowname " + id).find("line 5 failed at") != std::string::npos; }));
  RgbImage picture, shot;
  ASSERT_TRUE(read_png_rgb("out.png", picture));
  const bool shown = wait_until([&] {
    server.x("timeout 10 import -window " + id + " shot.png || rm -f shot.png");  // import can hang
    return read_png_rgb("shot.png", shot) && shot.width == picture.width && shot.height == picture.height &&
           shot.rgb == picture.rgb;
  });
  EXPECT_TRUE(shown) << "the window shows the picture of the last good run";

  server.x("xdotool mousemove --window " + id + " 100 100 key Escape");
  EXPECT_EQ(vel.finish(), 0) << vel.text;
}

}  // namespace
}  // namespace vel::testing
