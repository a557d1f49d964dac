// The input devices in a view, on scripted view events: a 64x48 picture, so
// pixel column 16 holds x 8192..8703 and row 12 from the top y 23893..24575.
#include "driver/input/view_source.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/looks/mapping.hpp"
#include "support/fake_view.hpp"

namespace vel::testing {
namespace {

using driver::NamedKey;
using vel::LocatorEcho;
using driver::input::DeviceClass;

// Stands in for the text renderer. It keeps a copy of each text it is given, since the span only
// points at bytes the caller may change for the next key, and the last position asked for.
class FakeEcho final : public driver::TextEcho {
 public:
  driver::Picture echo(std::span<const unsigned char> text, int16_t x, int16_t y) override {
    texts.emplace_back(text.begin(), text.end());
    at_x = x;
    at_y = y;
    // The last value is the number of texts so far, so it differs from one call to the next
    // although the one pixel stays the same.
    return {pixels, nullptr, 1, 1, texts.size()};
  }
  std::vector<std::string> texts;
  // -1 lies outside the coordinate range, so a test can tell a position that was passed from none
  // at all.
  int16_t at_x = -1, at_y = -1;
  uint8_t pixels[1] = {0};
};

// Each test scripts its events on the view first and then makes the request. The request runs
// through them until one ends it, so a script must contain an ending key or click.
class ViewSourceTest : public ::testing::Test {
 protected:
  void SetUp() override { view.open(64, 48); }
  FakeView view;
  FakeEcho echo;
  // Declared last because it is built from the view and the echo: members are constructed in this
  // order and destroyed in reverse.
  driver::input::ViewSource source{view, echo};
};

TEST_F(ViewSourceTest, LocatorEndsWithTheKeyTypedAtTheCentreOfThePixelPointedAt) {
  view.move(16, 12);
  view.key('C');
  // The starting position must not survive: the pointer's move replaces both coordinates.
  int16_t x = 16000, y = 16000, k = 0;
  ASSERT_TRUE(source.locator(x, y, k));
  EXPECT_EQ(k, 'C');
  // A column is 32768 / 64 = 512 units wide, so column 16 has its centre at 16 * 512 + 256 = 8448.
  // Row 12 from the top is row 35 from the bottom, and 35.5 * 682.67 = 24234.67 is cut to 24234.
  EXPECT_EQ(x, 8448);
  EXPECT_EQ(y, 24234);
  EXPECT_FALSE(view.locator.shown) << "the crosshair goes when the request ends";
  EXPECT_EQ(view.titles, (std::vector<std::string>{"vel: locator: move, click or press a key", "vel"}));
  EXPECT_GE(view.discards, 1) << "keys typed before the request are not its answer";
}

// A plain cursor key moves 1000 units and one with the flag set 100. From 16000, right and two
// fine lefts give 16000 + 1000 - 200 = 16800 in x, and one fine up gives 16100 in y.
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

  // Steps over the edge stop there: 32000 + 1000 is held at 32767 and 500 - 1000 at 0, so the
  // coordinate neither wraps nor turns negative.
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
  // Button 1 answers as space (32) and button 3 as Return (13), so a caller handles clicks and
  // keys alike.
  for (auto [button, want] : {std::pair{1, 32}, std::pair{3, 13}}) {
    // The press of button 2 comes first and must not end the request. The position checked below
    // is that of the second press, at the centre of the bottom left pixel: 512 / 2 = 256 and
    // 682.67 / 2 = 341.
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
  // The crosshair is placed in picture pixels with y counted from the top, unlike the coordinates
  // returned. Its last place can still be read after the request has ended.
  EXPECT_EQ(view.locator.at.x, 10);
  EXPECT_EQ(view.locator.at.y, 20);
}

TEST_F(ViewSourceTest, SampleGivesThePointerAndAWaitingKeyWithoutWaiting) {
  int16_t x = 5, y = 6, k = 0;
  // Starts as true to show that the call itself clears it when no key waits.
  bool has_key = true;
  ASSERT_TRUE(source.sample_locator(x, y, k, has_key));
  EXPECT_FALSE(has_key);
  EXPECT_EQ(x, 5) << "no pointer seen yet: the position stays";
  // The top right pixel: 63 * 512 + 256 = 32512, and 47.5 * 682.67 = 32426 with the fraction cut.
  view.move(63, 0);
  source.sample_locator(x, y, k, has_key);
  EXPECT_FALSE(has_key);
  EXPECT_EQ(x, 32512);
  EXPECT_EQ(y, 32426);
  // Column 200 is held at 63 and row -5 at 0, so the answer equals that of the move before.
  view.move(200, -5);
  view.keys("z");
  source.sample_locator(x, y, k, has_key);
  EXPECT_TRUE(has_key);
  EXPECT_EQ(k, 'z');
  EXPECT_EQ(x, 32512) << "a pointer beyond the picture is held at its edge";
  EXPECT_EQ(y, 32426);
}

TEST_F(ViewSourceTest, StringIsEditedCutToItsLengthAndEchoedWhereTheLocatorEnded) {
  // A locator request ended by a key, without a move, leaves its position at 1000, 2000. The
  // string asked for next takes its echo position from there, as string() is given none.
  view.key('k');
  int16_t x = 1000, y = 2000, k = 0;
  source.locator(x, y, k);
  view.keys("ab");
  // Backspace removes the b, so c follows a. The buffer holds four characters: a, c, d and e fill
  // it and f is dropped. The cursor key changes nothing.
  view.key(8);
  view.keys("cdef");
  view.named(NamedKey::left);
  view.key(13);
  unsigned char buf[4];
  size_t n = 0;
  ASSERT_TRUE(source.string(buf, true, n));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), n), "acde");
  // One echo for the empty string at the start and one for each change. The dropped f and the
  // cursor key add none.
  EXPECT_EQ(echo.texts, (std::vector<std::string>{"", "a", "ab", "a", "ac", "acd", "acde"}));
  EXPECT_EQ(echo.at_x, 1000);
  EXPECT_EQ(echo.at_y, 2000);
  EXPECT_FALSE(view.echoing) << "the picture comes back when the string ends";
}

TEST_F(ViewSourceTest, StringWithoutEchoShowsNothing) {
  view.keys("xy");
  // 127 deletes the last character just as 8 does.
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
  // The fine step up and the fine step down cancel, and the two coarse steps, up and right, add 10
  // each: 50 becomes 70.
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
  // Starting values outside the range 1 to 100 end at the nearer limit, 500 at 100 and -4 at 1,
  // even with a step further outwards.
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

  // A choice passes over the digit and the Return, which would end other requests, and waits for a
  // function key, whose number is the answer.
  view.keys("5");
  view.key(13);
  view.named(NamedKey::f3);
  int16_t c = 0;
  source.number(DeviceClass::choice, c);
  EXPECT_EQ(c, 3);
}

// The title depends on the echo and, for shapes laid out from a first point, on whether that point
// is picked already: the circle asks for its centre without one and for its radius with one.
TEST_F(ViewSourceTest, TheTitleSaysWhatTheLocatorAndTheStringAreWantedFor) {
  const int16_t one[2] = {100, 100};
  const struct {
    LocatorEcho echo;
    bool picked;
    const char* title;
  } cases[] = {
      {LocatorEcho::crosshair, false, "vel: locator: move, click or press a key"},
      {LocatorEcho::shape_choice, false, "vel: sketch: c l f b r t pick a shape, x leaves"},
      {LocatorEcho::polyline, true, "vel: sketch: line: click or space adds a point, right click or Return the last"},
      {LocatorEcho::polygon, false, "vel: sketch: fill: click or space adds a point, right click or Return the last"},
      {LocatorEcho::circle, false, "vel: sketch: circle: click the centre"},
      {LocatorEcho::circle, true, "vel: sketch: circle: click to end its radius"},
      {LocatorEcho::bar, false, "vel: sketch: bar: click a corner"},
      {LocatorEcho::rectangle, true, "vel: sketch: rectangle: click the opposite corner"},
  };
  for (const auto& c : cases) {
    view.titles.clear();
    // One picked point is two words, x then y. An empty span means none is picked yet.
    source.set_locator_echo(c.echo, c.picked ? std::span<const int16_t>(one) : std::span<const int16_t>());
    view.key('q');
    int16_t x = 16000, y = 16000, k = 0;
    source.locator(x, y, k);
    EXPECT_EQ(view.titles, (std::vector<std::string>{c.title, "vel"}));
  }
  // The rectangle echo of the last case is still set here, yet a string request shows its own
  // title.
  view.titles.clear();
  view.key(13);
  unsigned char buf[4];
  size_t n = 0;
  source.string(buf, false, n);
  EXPECT_EQ(view.titles, (std::vector<std::string>{"vel: text: type, Return ends", "vel"}));
}

// Picked points and pointer at pixel centres, so that the overlay's pixels
// are exactly those.
TEST_F(ViewSourceTest, TheEchoLaysTheShapeFromThePickedPointsToTheCrosshairOverThePicture) {
  const driver::looks::Mapping map{64, 48};
  // Goes from pixels to coordinates, which the source has to turn back into the same pixels for
  // its overlay.
  const auto at = [&](int px, int py) { return std::vector<int16_t>{map.x_at(px), map.y_at(py)}; };
  using P = driver::PicturePoint;
  // Two picked points in one flat list of four words: x, y, x, y.
  std::vector<int16_t> two = at(5, 5);
  const std::vector<int16_t> second = at(10, 20);
  two.insert(two.end(), second.begin(), second.end());
  // The pointer ends at pixel 30, 40 in each case. Line and fill add it as a last vertex. Bar and
  // rectangle take it as the corner opposite 5, 5 and close the four corners. The circle has no
  // path, and its radius is the horizontal distance alone: 30 - 20 = 10, although the pointer is
  // also 20 rows below the centre.
  const struct {
    const char* name;
    LocatorEcho echo;
    std::vector<int16_t> picked;
    std::vector<P> path;
    bool closed, circle;
    P centre;
    int radius;
  } cases[] = {
      {"line", LocatorEcho::polyline, two, {{5, 5}, {10, 20}, {30, 40}}, false, false, {}, 0},
      {"fill", LocatorEcho::polygon, two, {{5, 5}, {10, 20}, {30, 40}}, true, false, {}, 0},
      {"circle", LocatorEcho::circle, at(20, 20), {}, false, true, {20, 20}, 10},
      {"bar", LocatorEcho::bar, at(5, 5), {{5, 5}, {5, 40}, {30, 40}, {30, 5}}, true, false, {}, 0},
      {"rectangle", LocatorEcho::rectangle, at(5, 5), {{5, 5}, {5, 40}, {30, 40}, {30, 5}}, true, false, {}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    view.overlays.clear();
    source.set_locator_echo(c.echo, c.picked);
    view.move(30, 40);
    view.key('q');
    int16_t x = 16000, y = 16000, k = 0;
    source.locator(x, y, k);
    ASSERT_FALSE(view.overlays.empty());
    // The last overlay is the one that belongs to the crosshair's final place.
    const driver::Overlay& o = view.overlays.back();
    // Has to stop the test on a mismatch, as the loop below indexes the path by the expected
    // count.
    ASSERT_EQ(o.vertices, static_cast<int>(c.path.size()));
    for (size_t i = 0; i < c.path.size(); ++i) {
      EXPECT_EQ(o.path[i].x, c.path[i].x) << i;
      EXPECT_EQ(o.path[i].y, c.path[i].y) << i;
    }
    EXPECT_EQ(o.closed, c.closed);
    EXPECT_EQ(o.circle, c.circle);
    if (c.circle) {
      EXPECT_EQ(o.centre.x, c.centre.x);
      EXPECT_EQ(o.centre.y, c.centre.y);
      EXPECT_EQ(o.radius, c.radius);
    }
    EXPECT_FALSE(view.overlaid) << "the overlay goes when the request ends";
  }
}

// Two separate reasons for no overlay: a shape with nothing to start from, and an echo that lays
// no shape even when a point is given.
TEST_F(ViewSourceTest, NoOverlayWithoutAPickedPointOrForAPlainLocator) {
  const int16_t one[2] = {100, 100};
  const struct {
    LocatorEcho echo;
    std::span<const int16_t> picked;
  } cases[] = {
      {LocatorEcho::polyline, {}},
      {LocatorEcho::bar, {}},
      {LocatorEcho::crosshair, one},
      {LocatorEcho::shape_choice, one},
  };
  for (const auto& c : cases) {
    source.set_locator_echo(c.echo, c.picked);
    view.move(30, 40);
    view.key('q');
    int16_t x = 16000, y = 16000, k = 0;
    source.locator(x, y, k);
    // The list is not cleared between cases, so an overlay from one case also fails those after
    // it.
    EXPECT_TRUE(view.overlays.empty()) << static_cast<int>(c.echo);
  }
}

// False is the answer that passes a request on. It must come at once, as a closed view has no
// event that could end the wait.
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
