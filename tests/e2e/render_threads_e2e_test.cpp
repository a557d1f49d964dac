// What the render threads draw, as the user sees it in the picture: past
// the shapes drawn at once, the rest are drawn on threads, and whatever
// paints the screen itself (a clear, a cell array) must come after all of
// them, on every count of threads.
#include <gtest/gtest.h>

#include <string>

#include "support/png_rgb.hpp"
#include "support/run_program.hpp"

namespace vel::testing {
namespace {

// More bars than are drawn at once, in black all over the screen, so that
// the last of them are still queued when the next line runs.
std::string many_bars() {
  std::string s;
  for (int i = 0; i < 3000; ++i) {
    const int x = i * 97 % 31000, y = i * 61 % 31000;
    s += "bar " + std::to_string(x) + "," + std::to_string(y) + " " + std::to_string(x + 1500) + "," +
         std::to_string(y + 1500) + "\n";
  }
  return s;
}

RgbImage picture(const std::string& lines, const std::string& threads) {
  ProgramOptions o;
  o.input = "ope 1\n" + lines + "upd\n";
  o.env = {{"VEL_SIZE", "320x240"}, {"VEL_RENDER_THREADS", threads}};
  o.timeout_seconds = 60;
  const ProgramRun r = run_program(o);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  RgbImage image;
  EXPECT_TRUE(read_png_rgb(r.dir + "/.screen.png", image));
  return image;
}

int pixels_unlike(const RgbImage& a, const RgbImage& b) {
  if (a.width != b.width || a.height != b.height) return -1;
  int n = 0;
  for (int y = 0; y < a.height; ++y)
    for (int x = 0; x < a.width; ++x)
      n += a.at(x, y)[0] != b.at(x, y)[0] || a.at(x, y)[1] != b.at(x, y)[1] || a.at(x, y)[2] != b.at(x, y)[2];
  return n;
}

struct Case {
  const char* name;
  std::string after;  // what paints over the bars, and the picture expected of it alone
};

TEST(RenderThreadsE2E, WhatPaintsTheScreenComesAfterEveryQueuedShape) {
  const Case cases[] = {
      {"cle", "cle\nfco 2\nbar 1000,1000 5000,5000\n"},
      // Four cells over the whole screen in replace mode.
      {"dca", "dca\n4\n2\n2\n2\n1\n0\n0\n32767\n32767\n3\n4\n5\n6\n"},
  };
  const std::string bars = many_bars();
  for (const Case& c : cases) {
    for (const char* threads : {"1", "2", "3", "4"}) {
      SCOPED_TRACE(std::string(c.name) + " on " + threads + " render threads");
      const RgbImage alone = picture(c.after, threads);
      ASSERT_GT(alone.width, 0);
      const RgbImage over = picture(bars + c.after, threads);
      EXPECT_EQ(pixels_unlike(over, alone), 0) << "bars drawn after " << c.name;
    }
  }
}

}  // namespace
}  // namespace vel::testing
