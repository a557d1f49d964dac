// The blitter's fast paths (a loop per bucket, runs of one value, eight
// pattern pixels at a time) against its plain statement, one pixel at a time
// through the stamps, on random span lists over random pictures.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "driver/raster/blitter.hpp"

namespace vel::testing {
namespace {

using namespace driver::raster;

struct Case {
  int width, height;
  bool disjoint;
};

// Random runs, some reaching past the raster. For a disjoint list a run is
// kept only where it meets no pixel of the runs before it.
void random_list(SpanList& list, std::mt19937& g, const Case& c) {
  auto r = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(g); };
  list.begin(c.width, c.height);
  std::vector<uint8_t> taken(static_cast<size_t>(c.width) * c.height, 0);
  auto add = [&](bool vertical, int line, int from, int to, Coverage cov) {
    vertical ? list.vspan(line, from, to, cov) : list.hspan(line, from, to, cov);
  };
  const int runs = r(0, 40);
  for (int k = 0; k < runs; ++k) {
    const Coverage cov = static_cast<Coverage>(r(0, 2));
    const bool vertical = r(0, 2) == 0;
    const int across = vertical ? c.width : c.height, along = vertical ? c.height : c.width;
    const int line = r(-2, across + 1);
    // Mostly short runs, the common case, sometimes long ones.
    const int from = r(-3, along + 2), length = r(0, 3) == 0 ? r(0, along + 4) : r(0, 17);
    int lo = std::max(from, 0), hi = std::min(from + length, along);
    if (line < 0 || line >= across || lo >= hi) {
      if (!c.disjoint) add(vertical, line, from, from + length, cov);
      continue;
    }
    auto index = [&](int i) {
      return vertical ? static_cast<size_t>(i) * c.width + line : static_cast<size_t>(line) * c.width + i;
    };
    if (c.disjoint) {
      bool free = true;
      for (int i = lo; i < hi; ++i) free = free && !taken[index(i)];
      if (!free) continue;
      for (int i = lo; i < hi; ++i) taken[index(i)] = 1;
    }
    add(vertical, line, from, from + length, cov);
  }
  if (c.disjoint) list.mark_disjoint();
}

TEST(BlitterFastPaths, WriteEqualsOnePixelAtATime) {
  std::mt19937 g(2024);
  auto r = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(g); };
  const Case cases[] = {{1, 1, false}, {7, 5, true}, {23, 17, false}, {23, 17, true}, {64, 9, false}, {61, 40, true}};
  SpanList list;
  for (const Case& c : cases) {
    Surface fast, plain;
    fast.reset(c.width, c.height);
    plain.reset(c.width, c.height);
    Blitter fast_blitter(fast), plain_blitter(plain);
    fast_blitter.attach();
    plain_blitter.attach();
    for (uint8_t& px : fast.pixels) px = static_cast<uint8_t>(r(0, 15));
    plain.pixels = fast.pixels;
    for (int round = 0; round < 1500; ++round) {
      random_list(list, g, c);
      Paint paint;
      paint.color = static_cast<uint8_t>(r(0, 15));
      paint.mode = static_cast<WritingMode>(r(1, 4));
      const int tile = r(0, 2);
      paint.tile = tile == 0   ? nullptr
                   : tile == 1 ? &pattern_tile(r(1, kPatternStyles))
                               : &hatch_tile(r(1, kHatchStyles));
      fast_blitter.write(list, paint);
      plain_blitter.write_by_pixel(list, paint);
      ASSERT_EQ(fast.pixels, plain.pixels) << c.width << "x" << c.height << (c.disjoint ? " disjoint" : "")
                                           << " round " << round << " mode " << static_cast<int>(paint.mode);
    }
  }
}

// Drawing a list whose runs overlap in XOR mode writes each pixel once,
// whatever surface the blitter was attached to before.
TEST(BlitterFastPaths, StampsFollowTheSurfaceSize) {
  Surface s;
  Blitter b(s);
  Paint xor_paint;
  xor_paint.mode = WritingMode::kXor;
  xor_paint.color = 5;
  for (int side : {4, 9, 4}) {
    s.reset(side, side);
    b.attach();
    SpanList list;
    list.begin(side, side);
    list.hspan(1, 0, side, Coverage::kInk);
    list.vspan(2, 0, side, Coverage::kInk);  // crosses the row at (2, 1)
    b.write(list, xor_paint);
    EXPECT_EQ(s.at(2, 1), 5) << side;
    EXPECT_EQ(s.at(0, 1), 5) << side;
    EXPECT_EQ(s.at(2, side - 1), 5) << side;
    b.write(list, xor_paint);
    for (uint8_t px : s.pixels) ASSERT_EQ(px, 0) << side;
  }
}

}  // namespace
}  // namespace vel::testing
