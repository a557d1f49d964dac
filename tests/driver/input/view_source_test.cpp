// The input devices in a view, on scripted view events: a 64x48 picture, so
// pixel column 16 holds x 8192..8703 and row 12 from the top y 23893..24575.
#include "driver/input/view_source.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/fake_view.hpp"

namespace vel::testing {
namespace {

using driver::NamedKey;
using driver::input::DeviceClass;

class FakeEcho final : public driver::TextEcho {
 public:
  driver::Picture echo(std::span<const unsigned char> text, int16_t x, int16_t y) override {
    texts.emplace_back(text.begin(), text.end());
    at_x = x;
    at_y = y;
    return {pixels, nullptr, 1, 1, texts.size()};
  }
  std::vector<std::string> texts;
  int16_t at_x = -1, at_y = -1;
  uint8_t pixels[1] = {0};
};

class ViewSourceTest : public ::testing::Test {
 protected:
  void SetUp() override { view.open(64, 48); }
  FakeView view;
  FakeEcho echo;
  driver::input::ViewSource source{view, echo};
};

TEST_F(ViewSourceTest, LocatorEndsWithTheKeyTypedAtTheCentreOfThePixelPointedAt) {
  view.move(16, 12);
  view.key('C');
  int16_t x = 16000, y = 16000, k = 0;
  ASSERT_TRUE(source.locator(x, y, k));
  EXPECT_EQ(k, 'C');
  EXPECT_EQ(x, 8448);
  EXPECT_EQ(y, 24234);
  EXPECT_FALSE(view.locator.shown) << "the crosshair goes when the request ends";
  EXPECT_EQ(view.titles, (std::vector<std::string>{"vel: locator: move, click or press a key", "vel"}));
  EXPECT_GE(view.discards, 1) << "keys typed before the request are not its answer";
}

TEST_F(ViewSourceTest, CursorKeysMoveCoarseAndFineWithinTheCoordinateRange) {
  view.named(NamedKey::right);
  view.named(NamedKey::up, true);
  view.named(NamedKey::left, true);
  view.named(NamedKey::left, true);
  view.key(13);
  int16_t x = 16000, y = 16000, k = 0;
  source.locator(x, y, k);
  EXPECT_EQ(k, 13);
  EXPECT_EQ(x, 16800);
  EXPECT_EQ(y, 16100);

  view.named(NamedKey::right);
  view.named(NamedKey::down);
  view.key(' ');
  x = 32000, y = 500;
  source.locator(x, y, k);
  EXPECT_EQ(x, 32767);
  EXPECT_EQ(y, 0);
  EXPECT_EQ(k, 32);
}

TEST_F(ViewSourceTest, LeftAndRightClicksEndTheLocatorAsSpaceAndReturnOthersAreIgnored) {
  for (auto [button, want] : {std::pair{1, 32}, std::pair{3, 13}}) {
    view.press(2, 30, 30);
    view.press(button, 0, 47);
    int16_t x = 1, y = 1, k = 0;
    source.locator(x, y, k);
    EXPECT_EQ(k, want);
    EXPECT_EQ(x, 256);
    EXPECT_EQ(y, 341);
  }
}

TEST_F(ViewSourceTest, TheCrosshairFollowsThePointer) {
  view.move(10, 20);
  view.key('q');
  int16_t x = 16000, y = 16000, k = 0;
  source.locator(x, y, k);
  EXPECT_EQ(view.locator.at.x, 10);
  EXPECT_EQ(view.locator.at.y, 20);
}

TEST_F(ViewSourceTest, SampleGivesThePointerAndAWaitingKeyWithoutWaiting) {
  int16_t x = 5, y = 6, k = 0;
  bool has_key = true;
  ASSERT_TRUE(source.sample_locator(x, y, k, has_key));
  EXPECT_FALSE(has_key);
  EXPECT_EQ(x, 5) << "no pointer seen yet: the position stays";
  view.move(63, 0);
  source.sample_locator(x, y, k, has_key);
  EXPECT_FALSE(has_key);
  EXPECT_EQ(x, 32512);
  EXPECT_EQ(y, 32426);
  view.move(200, -5);
  view.keys("z");
  source.sample_locator(x, y, k, has_key);
  EXPECT_TRUE(has_key);
  EXPECT_EQ(k, 'z');
  EXPECT_EQ(x, 32512) << "a pointer beyond the picture is held at its edge";
  EXPECT_EQ(y, 32426);
}

TEST_F(ViewSourceTest, StringIsEditedCutToItsLengthAndEchoedWhereTheLocatorEnded) {
  view.key('k');
  int16_t x = 1000, y = 2000, k = 0;
  source.locator(x, y, k);
  view.keys("ab");
  view.key(8);
  view.keys("cdef");
  view.named(NamedKey::left);
  view.key(13);
  unsigned char buf[4];
  size_t n = 0;
  ASSERT_TRUE(source.string(buf, true, n));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), n), "acde");
  EXPECT_EQ(echo.texts, (std::vector<std::string>{"", "a", "ab", "a", "ac", "acd", "acde"}));
  EXPECT_EQ(echo.at_x, 1000);
  EXPECT_EQ(echo.at_y, 2000);
  EXPECT_FALSE(view.echoing) << "the picture comes back when the string ends";
}

TEST_F(ViewSourceTest, StringWithoutEchoShowsNothing) {
  view.keys("xy");
  view.key(127);
  view.key(13);
  unsigned char buf[8];
  size_t n = 0;
  source.string(buf, false, n);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), n), "x");
  EXPECT_TRUE(echo.texts.empty());
  EXPECT_TRUE(view.echoes.empty());
}

TEST_F(ViewSourceTest, ValuatorStepsWithinItsRangeAndChoiceTakesFunctionKeys) {
  view.named(NamedKey::up);
  view.named(NamedKey::up, true);
  view.named(NamedKey::down, true);
  view.named(NamedKey::right);
  view.key(13);
  int16_t v = 50;
  ASSERT_TRUE(source.number(DeviceClass::valuator, v));
  EXPECT_EQ(v, 70);
  EXPECT_EQ(view.titles.front(), "vel: value 50 (cursor keys change it, Return ends)");
  EXPECT_EQ(view.titles.back(), "vel");
  v = 500;
  view.named(NamedKey::up);
  view.key(13);
  source.number(DeviceClass::valuator, v);
  EXPECT_EQ(v, 100);
  v = -4;
  view.named(NamedKey::left);
  view.key(13);
  source.number(DeviceClass::valuator, v);
  EXPECT_EQ(v, 1);

  view.keys("5");
  view.key(13);
  view.named(NamedKey::f3);
  int16_t c = 0;
  source.number(DeviceClass::choice, c);
  EXPECT_EQ(c, 3);
}

TEST_F(ViewSourceTest, AClosedViewLeavesTheRequestToTheNextSource) {
  view.close();
  int16_t x = 0, y = 0, k = 0, v = 0;
  bool has_key = false;
  unsigned char buf[4];
  size_t n = 0;
  EXPECT_FALSE(source.locator(x, y, k));
  EXPECT_FALSE(source.sample_locator(x, y, k, has_key));
  EXPECT_FALSE(source.number(DeviceClass::valuator, v));
  EXPECT_FALSE(source.string(buf, true, n));
}

}  // namespace
}  // namespace vel::testing
