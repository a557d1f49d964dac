// The window's shrink filter: a line one pixel wide survives whatever row or
// column of its box it falls on, and of several colours in a box the one
// farthest from the background is kept.
#include "driver/view/window/window_shrink.h"

#include <gtest/gtest.h>

#include <vector>

namespace vel::driver::window {
namespace {

constexpr unsigned kWhite = 0xFFFFFFFFu;
constexpr unsigned kBlack = 0xFF000000u;
constexpr unsigned kRed = 0xFFFF0000u;
constexpr unsigned kGrey = 0xFFC0C0C0u;

struct Image {
  Image(int w, int h, unsigned fill = kWhite) : width(w), height(h), pixels(static_cast<size_t>(w) * h, fill) {}
  unsigned& at(int x, int y) { return pixels[static_cast<size_t>(y) * width + x]; }
  unsigned at(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
  Image shrunk(int to_width, int to_height) const {
    Image out(to_width, to_height, 0);
    vel_shrink(pixels.data(), width, height, kWhite, out.pixels.data(), to_width, to_height);
    return out;
  }
  int width, height;
  std::vector<unsigned> pixels;
};

TEST(WindowShrink, AOnePixelLineSurvivesAThreeToOneShrinkOnAnyRowOfItsBox) {
  for (int offset = 0; offset < 3; ++offset) {
    SCOPED_TRACE(offset);
    Image across(9, 9), down(9, 9);
    for (int i = 0; i < 9; ++i) {
      across.at(i, 3 + offset) = kBlack;
      down.at(3 + offset, i) = kBlack;
    }
    Image a = across.shrunk(3, 3), d = down.shrunk(3, 3);
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(a.at(i, 1), kBlack) << "row kept at " << i;
      EXPECT_EQ(a.at(i, 0), kWhite);
      EXPECT_EQ(a.at(i, 2), kWhite);
      EXPECT_EQ(d.at(1, i), kBlack) << "column kept at " << i;
      EXPECT_EQ(d.at(0, i), kWhite);
    }
  }
}

// At a ratio that is no whole number the boxes still cover every pixel once:
// a single dot anywhere shows, and in exactly one place.
TEST(WindowShrink, EveryPixelCountsAtAnyRatio) {
  const struct {
    int width, height, to_width, to_height;
  } sizes[] = {{320, 240, 106, 79}, {10, 7, 3, 2}, {64, 48, 63, 47}, {5, 5, 1, 1}};
  for (const auto& s : sizes) {
    for (int y = 0; y < s.height; y += 3) {
      for (int x = 0; x < s.width; x += 5) {
        Image image(s.width, s.height);
        image.at(x, y) = kRed;
        const Image out = image.shrunk(s.to_width, s.to_height);
        int reds = 0;
        for (unsigned p : out.pixels) reds += p == kRed;
        EXPECT_EQ(reds, 1) << s.width << "x" << s.height << " to " << s.to_width << "x" << s.to_height << ", dot at "
                           << x << "," << y;
      }
    }
  }
}

TEST(WindowShrink, ABoxKeepsItsColourFarthestFromTheBackground) {
  Image image(4, 2);
  image.at(0, 0) = kGrey;
  image.at(1, 1) = kRed;
  image.at(2, 0) = kGrey;
  image.at(3, 1) = kGrey;
  image.at(3, 0) = kBlack;
  const Image out = image.shrunk(2, 1);
  EXPECT_EQ(out.at(0, 0), kRed);
  EXPECT_EQ(out.at(1, 0), kBlack);
  EXPECT_EQ(Image(6, 6).shrunk(2, 2).pixels, std::vector<unsigned>(4, kWhite)) << "background stays";
}

}  // namespace
}  // namespace vel::driver::window
