// Pixels as terminal output in each format, through the library.
#include "driver/view/terminal/chafa_encoder.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace vel::driver::terminal {
namespace {

std::vector<uint8_t> solid(int width, int height, uint32_t rgb) {
  std::vector<uint8_t> rgba;
  for (int i = 0; i < width * height; ++i) {
    rgba.insert(rgba.end(),
                {static_cast<uint8_t>(rgb >> 16), static_cast<uint8_t>(rgb >> 8), static_cast<uint8_t>(rgb), 0xFF});
  }
  return rgba;
}

// The SGR colour numbers the bytes set.
std::set<int> sgr_colors(const std::string& s) {
  std::set<int> colors;
  for (size_t at = 0; (at = s.find("\x1b[", at)) != std::string::npos;) {
    at += 2;
    const size_t end = s.find_first_not_of("0123456789;", at);
    if (end == std::string::npos || s[end] != 'm') continue;
    for (size_t i = at; i < end;) {
      const size_t semi = std::min(s.find(';', i), end);
      const int n = std::stoi(s.substr(i, semi - i));
      if ((n >= 30 && n <= 37) || (n >= 40 && n <= 47) || (n >= 90 && n <= 97) || (n >= 100 && n <= 107)) {
        colors.insert(n);
      }
      i = semi + 1;
    }
  }
  return colors;
}

class ChafaEncoderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    if (!load_chafa(why)) GTEST_SKIP() << why;
  }
};

TEST_F(ChafaEncoderTest, EachFormatInItsOwnSequences) {
  const struct {
    Format format;
    const char* starts;
    const char* ends;
  } cases[] = {
      {Format::sixel, "\x1bP", "\x1b\\"},
      {Format::kitty, "\x1b_G", "\x1b\\"},
      {Format::iterm, "\x1b]1337;File=inline=1;width=4;height=2", "\a"},
  };
  for (const auto& c : cases) {
    ChafaEncoder encoder(c.format, false);
    const std::vector<uint8_t> red = solid(40, 36, 0xFF0000);
    const std::string& out = encoder.encode(red.data(), 40, 36, 4, 2, 10, 18);
    EXPECT_TRUE(out.starts_with(c.starts)) << out.substr(0, 40);
    EXPECT_TRUE(out.ends_with(c.ends)) << static_cast<int>(c.format);
  }
}

// The picture's red in a sixel palette, exactly (percentages of 255).
TEST_F(ChafaEncoderTest, SixelKeepsTheColours) {
  ChafaEncoder encoder(Format::sixel, false);
  const std::vector<uint8_t> red = solid(20, 12, 0xFF0000);
  const std::string& out = encoder.encode(red.data(), 20, 12, 2, 1, 10, 12);
  EXPECT_NE(out.find(";2;100;0;0"), std::string::npos) << out;
  EXPECT_NE(out.find("\"1;1;20;12"), std::string::npos) << out;  // drawn at its own size
}

// A solid colour is one of the 16 colours, cell after cell, one row a line.
TEST_F(ChafaEncoderTest, SymbolsInTheSixteenColours) {
  const struct {
    uint32_t rgb;
    std::set<int> fg_or_bg;  // either number does: the symbol may be a space or a full block
  } cases[] = {
      {0xFF0000, {91, 101}}, {0x0000FF, {94, 104}}, {0x00FFFF, {96, 106}}, {0x000000, {30, 40}}, {0xFFFFFF, {97, 107}},
  };
  for (const auto& c : cases) {
    ChafaEncoder encoder(Format::symbols, false);
    const std::vector<uint8_t> pixels = solid(24, 16, c.rgb);
    const std::string& out = encoder.encode(pixels.data(), 24, 16, 3, 2, 10, 20);
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
    bool any = false;
    for (int n : sgr_colors(out)) {
      any = any || c.fg_or_bg.count(n) > 0;
    }
    EXPECT_TRUE(any) << std::hex << c.rgb << ": " << out.substr(1);
  }
}

// Two colours side by side, half a cell each: one cell of a half block, its
// two colours both there.
TEST_F(ChafaEncoderTest, SymbolsSplitACell) {
  std::vector<uint8_t> pixels;
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 8; ++x) {
      const bool left = x < 4;
      const uint8_t red = left ? 0xFF : 0, blue = left ? 0 : 0xFF;
      pixels.insert(pixels.end(), {red, 0, blue, 0xFF});
    }
  }
  for (bool basic : {false, true}) {
    ChafaEncoder encoder(Format::symbols, basic);
    const std::string& out = encoder.encode(pixels.data(), 8, 8, 1, 1, 10, 20);
    const std::set<int> colors = sgr_colors(out);
    EXPECT_EQ(colors.count(91) + colors.count(101), 1u) << out.substr(1);
    EXPECT_EQ(colors.count(94) + colors.count(104), 1u) << out.substr(1);
    EXPECT_TRUE(out.find("\u258C") != std::string::npos || out.find("\u2590") != std::string::npos) << out.substr(1);
  }
}

}  // namespace
}  // namespace vel::driver::terminal
