// Which cells of a cell array paper draws: as many slots as the page and the
// colour list leave, each cell or pixel the screen shows there.
#include "driver/vector/cell_slots.hpp"

#include <gtest/gtest.h>

namespace vel::testing {
namespace {

using driver::vector::cell_slots;

// The screen's cell of pixel x for cells over [p0, p1].
int64_t screen_cell(int64_t x, int64_t p0, int64_t p1, int64_t cells) { return (x - p0) * cells / (p1 - p0 + 1); }

TEST(CellSlots, LargeCellsAreOneSlotEachOverTheirShareOfThePixels) {
  const auto s = cell_slots(10, 29, 4, 160, 4);  // four cells of five pixels
  ASSERT_EQ(s.count, 4);
  EXPECT_FALSE(s.per_pixel);
  EXPECT_DOUBLE_EQ(s.origin, 10);
  EXPECT_DOUBLE_EQ(s.step, 5);
  for (int64_t i = 0; i < 4; ++i) EXPECT_EQ(s.cell(i), i);
  // Reversed corners are the same array.
  const auto r = cell_slots(29, 10, 4, 160, 4);
  EXPECT_EQ(r.count, 4);
  EXPECT_DOUBLE_EQ(r.origin, 10);
}

TEST(CellSlots, SmallCellsArePixelsShowingTheScreensCell) {
  const auto s = cell_slots(0, 9, 1000, 160, 1000);  // a hundred cells a pixel
  ASSERT_EQ(s.count, 10);
  EXPECT_TRUE(s.per_pixel);
  for (int64_t i = 0; i < s.count; ++i) EXPECT_EQ(s.cell(i), screen_cell(i, 0, 9, 1000)) << i;
}

TEST(CellSlots, OnlyWhatThePageAndTheListLeaveIsDrawn) {
  // Off the page on either side: nothing.
  EXPECT_EQ(cell_slots(-50, -1, 3, 160, 3).count, 0);
  EXPECT_EQ(cell_slots(160, 300, 3, 160, 3).count, 0);
  // Half off the page: the visible cells only, where the screen puts them.
  const auto half = cell_slots(-10, 9, 4, 160, 4);
  ASSERT_EQ(half.count, 2);
  EXPECT_EQ(half.cell(0), 2);
  EXPECT_DOUBLE_EQ(half.origin, 0);
  // Only two entries in the list: the third cell on holds none.
  EXPECT_EQ(cell_slots(0, 99, 10, 160, 2).count, 2);
  // Tiny cells and a short list: the pixels up to the last listed cell.
  const auto tiny = cell_slots(0, 159, 32767, 160, 500);
  ASSERT_TRUE(tiny.per_pixel);
  EXPECT_EQ(tiny.cell(tiny.count - 1), screen_cell(tiny.count - 1, 0, 159, 32767));
  EXPECT_LE(tiny.cell(tiny.count - 1), 499);
  EXPECT_GT(screen_cell(tiny.count, 0, 159, 32767), 499);
}

TEST(CellSlots, NoMoreSlotsThanPixelsOnThePageWhateverTheDimensions) {
  for (int64_t cells : {1, 7, 160, 161, 32767})
    for (int64_t p0 : {-32768, -5, 0})
      for (int64_t p1 : {5, 159, 32767}) {
        const auto s = cell_slots(p0, p1, cells, 160, 32767);
        EXPECT_LE(s.count, 160) << cells << " " << p0 << " " << p1;
        EXPECT_LE(s.count, cells);
      }
}

}  // namespace
}  // namespace vel::testing
