// What each primitive paints, checked on the pixels of a small raster.
#include <gtest/gtest.h>

#include <cmath>

#include "driver/raster/screen_call.hpp"

namespace vel::testing {
namespace {

using driver::raster::Surface;

// Draws primitives on a 160 x 120 raster and checks the colour indices left in its surface. Tests
// name positions by pixel, ux and uy turn those into request units, and ink_box reduces the result
// to the bounds and number of pixels of one colour. Each test gets a new fixture with a newly
// opened screen, so attributes do not carry over between tests, but within a test they stay in
// force until set again, even across clear_workstation.
struct Box {
  int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;
  int count = 0;
};

// Both ends of the box are inclusive, so a width is x1 - x0 + 1. With no pixel of the colour,
// count stays 0 and x1 lies below x0.
Box ink_box(const Surface& s, uint8_t colour) {
  Box b;
  for (int y = 0; y < s.height; ++y)
    for (int x = 0; x < s.width; ++x)
      if (s.at(x, y) == colour) {
        b.x0 = std::min(b.x0, x);
        b.y0 = std::min(b.y0, y);
        b.x1 = std::max(b.x1, x);
        b.y1 = std::max(b.y1, y);
        ++b.count;
      }
  return b;
}

// x and y units of pixel p on a 160 x 120 raster (the pixel's low edge).
int16_t ux(int p) { return static_cast<int16_t>((p * 32768 + 159) / 160); }
// Rounding up keeps the unit inside the wanted pixel instead of the one before it. Rows count down
// and units count up, hence 119 - row: row 119 gives 0, and row 60 gives 59 * 32768 / 120 =
// 16110.9, rounded up to 16111.
int16_t uy(int row) { return static_cast<int16_t>(((119 - row) * 32768 + 119) / 120); }

class Primitives : public ::testing::Test {
 protected:
  void SetUp() override { open_screen(s); }
  // Leaves the interior at 1 and the fill colour at the one given, so a test that fills something
  // else afterwards must set both again.
  void fill_background(int16_t colour) {
    ask(s, &A::set_fill_interior, {1});
    ask(s, &A::set_fill_color, {colour});
    ask(s, &RS::bar, {}, {0, 0, 32767, 32767});
  }
  RS s{small_settings()};
};

TEST_F(Primitives, CoordinatesMapOntoTheWholeRasterWithYUp) {
  ask(s, &RS::polymarker, {}, {0, 0});
  ask(s, &A::set_marker_color, {2});
  // The top unit stays on the raster: 32767 * 160 / 32768 is just under 160, which is column 159.
  ask(s, &RS::polymarker, {}, {32767, 32767});
  EXPECT_EQ(s.surface().at(0, 119), 1);  // marker colour 1 at the bottom left
  EXPECT_EQ(s.surface().at(159, 0), 2);
}

TEST_F(Primitives, WideHorizontalLineCoversExactlyItsWidth) {
  // ux(5) is 1024 units, exactly five columns. The line takes two rows on either side of row 60,
  // and its ends add nothing beyond columns 10 and 100.
  ask(s, &A::set_line_width, {}, {ux(5), 0});
  ask(s, &RS::polyline, {}, {ux(10), uy(60), ux(100), uy(60)});
  const Box b = ink_box(s.surface(), 1);
  EXPECT_EQ(b.y0, 58);
  EXPECT_EQ(b.y1, 62);
  EXPECT_EQ(b.x0, 10);
  EXPECT_EQ(b.x1, 100);
  EXPECT_EQ(b.count, 5 * 91);
}

TEST_F(Primitives, CircleIsRoundOnTheRasterAndCentred) {
  ask(s, &A::set_fill_interior, {1});
  // The radius is in x units, 4096 for 20 columns. The same number in y units would be only 15
  // rows, so equal box sides show that the height is scaled to match.
  ask(s, &RS::circle, {}, {ux(80), uy(60), 0, 0, ux(20), 0});
  const Box b = ink_box(s.surface(), 1);
  EXPECT_EQ(b.x1 - b.x0, 40);
  EXPECT_EQ(b.y1 - b.y0, 40);
  EXPECT_EQ(b.x0, 60);
  EXPECT_EQ(b.y0, 40);
  // The radius is 20.5 because the disc spans 41 pixels, the centre one included; the area is
  // about 1320.
  EXPECT_NEAR(b.count, 3.14159 * 20.5 * 20.5, 60);
}

TEST_F(Primitives, PieSliceFillsItsQuarterOfTheDisc) {
  ask(s, &A::set_fill_interior, {1});
  // Angles are in tenths of a degree, so this is east to north. The bounds below allow one pixel
  // beyond the radius of 30.
  ask(s, &RS::pie_slice, {0, 900}, {ux(80), uy(60), 0, 0, 0, 0, ux(30), 0});
  const Box b = ink_box(s.surface(), 1);
  EXPECT_GE(b.x0, 80);
  EXPECT_LE(b.y1, 60);
  EXPECT_LE(b.x1, 111);
  EXPECT_GE(b.y0, 29);
  EXPECT_NEAR(b.count, 3.14159 * 30 * 30 / 4, 60);
}

TEST_F(Primitives, ArcRunsCounterClockwiseFromEast) {
  ask(s, &RS::arc, {900, 1800}, {ux(80), uy(60), 0, 0, 0, 0, ux(30), 0});
  const Box b = ink_box(s.surface(), 1);  // the upper left quarter
  EXPECT_EQ(b.x0, 50);
  EXPECT_EQ(b.x1, 80);
  EXPECT_EQ(b.y0, 30);
  EXPECT_EQ(b.y1, 60);
}

TEST_F(Primitives, HollowBarHasItsOutlineInTheFillColourAndABackgroundInterior) {
  // Painting colour 5 first tells an interior written as 0 from one left untouched.
  fill_background(5);
  ask(s, &A::set_fill_interior, {0});
  ask(s, &A::set_fill_color, {2});
  ask(s, &RS::bar, {}, {ux(10), uy(50), ux(40), uy(20)});
  EXPECT_EQ(s.surface().at(10, 20), 2);
  EXPECT_EQ(s.surface().at(40, 50), 2);
  EXPECT_EQ(s.surface().at(25, 35), 0);
  EXPECT_EQ(s.surface().at(41, 35), 5);
}

TEST_F(Primitives, ReplaceDashesPaintTheirGapsInTheBackground) {
  fill_background(5);
  ask(s, &A::set_line_type, {5});  // 8 on, 8 off
  ask(s, &RS::polyline, {}, {ux(0), uy(10), ux(31), uy(10)});
  for (int x = 0; x < 32; ++x) EXPECT_EQ(s.surface().at(x, 10), (x % 16) < 8 ? 1 : 0) << x;
  EXPECT_EQ(s.surface().at(32, 10), 5);
}

TEST_F(Primitives, TransparentAndReverseTransparentSplitInkAndGaps) {
  fill_background(5);
  ask(s, &A::set_line_type, {5});
  ask(s, &A::set_writing_mode, {2});
  ask(s, &RS::polyline, {}, {ux(0), uy(10), ux(31), uy(10)});
  ask(s, &A::set_writing_mode, {4});
  ask(s, &A::set_line_color, {2});
  ask(s, &RS::polyline, {}, {ux(0), uy(20), ux(31), uy(20)});
  // Mode 2 paints the dashes and keeps the 5 in the gaps; mode 4 keeps the 5 under the dashes and
  // paints the gaps in the line colour.
  for (int x = 0; x < 32; ++x) {
    EXPECT_EQ(s.surface().at(x, 10), (x % 16) < 8 ? 1 : 5) << x;
    EXPECT_EQ(s.surface().at(x, 20), (x % 16) < 8 ? 5 : 2) << x;
  }
}

TEST_F(Primitives, XorSelfCrossingPolylineWritesEachPixelOnce) {
  ask(s, &A::set_writing_mode, {3});
  // The two diagonals meet at (30, 30). Writing that pixel once per segment would toggle it back
  // to 0.
  ask(s, &RS::polyline, {}, {ux(10), uy(10), ux(50), uy(50), ux(50), uy(10), ux(10), uy(50), ux(10), uy(10)});
  // The crossing point is ink, not ink twice.
  EXPECT_EQ(s.surface().at(30, 30), 1);
  EXPECT_EQ(s.surface().at(10, 10), 1);  // the closing vertex too
}

TEST_F(Primitives, PatternsAreAnchoredToTheRaster) {
  ask(s, &A::set_fill_interior, {2});
  ask(s, &A::set_fill_style, {9});
  // The two bars meet at columns 40 and 41 without overlap. A pattern started afresh at each bar's
  // left edge would shift in the second one and differ from the single bar below.
  ask(s, &RS::bar, {}, {ux(3), uy(90), ux(40), uy(7)});
  ask(s, &RS::bar, {}, {ux(41), uy(90), ux(77), uy(7)});
  const std::vector<uint8_t> two = s.surface().pixels;
  ask(s, &RS::clear_workstation);
  ask(s, &RS::bar, {}, {ux(3), uy(90), ux(77), uy(7)});
  EXPECT_EQ(s.surface().pixels, two);
}

TEST_F(Primitives, FillAreaUsesTheEvenOddRule) {
  ask(s, &A::set_fill_interior, {1});
  // A square inside a square, one polygon: the inner one is a hole.
  ask(s, &RS::fill_area, {}, {ux(10), uy(10), ux(70), uy(10), ux(70), uy(70), ux(10), uy(70), ux(10), uy(10),
                              ux(30), uy(30), ux(50), uy(30), ux(50), uy(50), ux(30), uy(50), ux(30), uy(30)});
  // This pixel lies on the seam joining the squares, which is walked out and back, so its two
  // crossings cancel and the outer edge leaves an odd count. At (40, 40) the outer and inner left
  // edges make two, which is even.
  EXPECT_EQ(s.surface().at(20, 20), 1);
  EXPECT_EQ(s.surface().at(40, 40), 0);
}

TEST_F(Primitives, MarkersAreTheirHeightTall) {
  ask(s, &A::set_marker_type, {4});
  // Nine rows are 2457.6 units; the difference plus one gives 32495 - 30038 + 1 = 2458, just
  // enough for nine.
  ask(s, &A::set_marker_scale, {}, {0, static_cast<int16_t>(uy(0) - uy(9) + 1)});
  ask(s, &RS::polymarker, {}, {ux(80), uy(60)});
  const Box b = ink_box(s.surface(), 1);
  EXPECT_EQ(b.y1 - b.y0 + 1, 9);
  EXPECT_EQ(b.x1 - b.x0 + 1, 9);
}

TEST_F(Primitives, BitmapTextInReplaceModeClearsItsCells) {
  fill_background(5);
  ask(s, &RS::text, {'I'}, {ux(20), uy(60)});
  const Box cleared = ink_box(s.surface(), 0);
  EXPECT_EQ(cleared.x1 - cleared.x0 + 1, 6);
  EXPECT_EQ(cleared.y1 - cleared.y0 + 1, 10);
  const Box ink = ink_box(s.surface(), 1);
  EXPECT_EQ(ink.y1, 60);  // standing on the baseline
  EXPECT_EQ(ink.y0, 54);
}

TEST_F(Primitives, GraphicCharactersDrawLikeTextWithTheTextAttributes) {
  ask(s, &A::set_text_color, {3});
  ask(s, &RS::text, {'A', 'b', '#'}, {ux(20), uy(60)});
  const std::vector<uint8_t> text = s.surface().pixels;
  ask(s, &RS::clear_workstation);
  ask(s, &RS::graphic_characters, {'A', 'b', '#'}, {ux(20), uy(60)});
  EXPECT_EQ(s.surface().pixels, text);
  // Without this, two blank pictures would pass the comparison above.
  EXPECT_GT(ink_box(s.surface(), 3).count, 20);
}

TEST_F(Primitives, CellArrayScalesItsGridIntoTheRectangle) {
  std::array<int16_t, 10> c{};
  c[5] = 2;  // row length
  c[6] = 2;  // columns
  c[7] = 2;  // rows
  c[8] = 1;
  // The rectangle covers columns 0 to 40 and rows 0 to 39, so each of the four cells is about 20
  // pixels a side and the points below fall well inside them.
  ask(s, &RS::cell_array, {2, 3, 4, 99}, {ux(0), uy(39), ux(40), uy(0)}, c);
  EXPECT_EQ(s.surface().at(5, 5), 2);  // first row at the top
  EXPECT_EQ(s.surface().at(35, 5), 3);
  EXPECT_EQ(s.surface().at(5, 35), 4);
  EXPECT_EQ(s.surface().at(35, 35), 1);  // a colour out of range is 1
  EXPECT_EQ(s.surface().at(45, 5), 0);
}

TEST_F(Primitives, StrokeTextDrawsAtAnyAngle) {
  // The reply holds the font in force, so anything but 2 means the stroke font could not be
  // selected.
  if (ask(s, &A::set_text_font, {2}).intout[0] != 2) GTEST_SKIP() << "no Hershey data";
  ask(s, &A::set_character_height, {}, {0, 5000});
  ask(s, &RS::text, {'H'}, {ux(80), uy(60)});
  const Box flat = ink_box(s.surface(), 1);
  ask(s, &RS::clear_workstation);
  ask(s, &A::set_character_direction, {900, 0, 99});
  ask(s, &RS::text, {'H'}, {ux(80), uy(60)});
  const Box up = ink_box(s.surface(), 1);
  // A quarter turn swaps width and height; rounding may move either by one pixel.
  EXPECT_NEAR(up.x1 - up.x0, flat.y1 - flat.y0, 1);
  EXPECT_NEAR(up.y1 - up.y0, flat.x1 - flat.x0, 1);
  EXPECT_LE(up.x1, 80);  // turned to the left of the origin
}

}  // namespace
}  // namespace vel::testing
