// The line walker's runs (a span per run of steps, cut at the dashes, found
// without visiting each step) against the line stated step by step: step i
// of a segment is at major m0 + sm i and minor c0 + sc floor((2 i dmin +
// dmaj) / 2 dmaj), its coverage bit (phase + i) & 15 of the line type, its
// brush the pixels within half of it across the major axis, and a joint disc
// at each inner vertex of a wide line in the coverage of the step before it.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "driver/looks/patterns.hpp"
#include "driver/raster/stroke.hpp"

namespace vel::testing {
namespace {

using namespace driver::raster;

// Per pixel, bit 0 when some run holds it as ink, bit 1 as gap.
using Kinds = std::vector<int>;

void mark(Kinds& k, int width, int height, int64_t x, int64_t y, Coverage c) {
  if (x < 0 || y < 0 || x >= width || y >= height) return;
  k[static_cast<size_t>(y) * width + x] |= c == Coverage::kInk ? 1 : 2;
}

Kinds of_list(const SpanList& list) {
  Kinds k(static_cast<size_t>(list.width()) * list.height(), 0);
  for (const Span& s : list.spans())
    for (int i = s.from; i < s.to; ++i)
      s.vertical ? mark(k, list.width(), list.height(), s.line, i, s.coverage)
                 : mark(k, list.width(), list.height(), i, s.line, s.coverage);
  return k;
}

// The polyline one step at a time.
Kinds by_steps(const std::vector<PixelPoint>& p, const Pen& pen, int width, int height) {
  Kinds k(static_cast<size_t>(width) * height, 0);
  uint32_t phase = 0;
  auto coverage = [&](uint32_t step) { return (pen.mask >> (step & 15u)) & 1u ? Coverage::kInk : Coverage::kGap; };
  Coverage at_end = Coverage::kInk;  // of the last step so far: a joint's coverage
  for (size_t seg = 0; seg + 1 < p.size(); ++seg) {
    const PixelPoint a = p[seg], b = p[seg + 1];
    const int64_t dx = b.x - a.x, dy = b.y - a.y;
    const bool x_major = std::abs(dx) >= std::abs(dy);
    const int64_t dmaj = std::abs(x_major ? dx : dy), dmin = std::abs(x_major ? dy : dx);
    const int64_t sm = (x_major ? dx : dy) < 0 ? -1 : 1, sc = (x_major ? dy : dx) < 0 ? -1 : 1;
    const int64_t from = seg > 0 ? 1 : 0;
    const bool steps = from <= dmaj;  // a segment of no length after the first adds no step
    int64_t half = 0;
    if (pen.width > 1) {
      const double len = std::sqrt(static_cast<double>(dx) * dx + static_cast<double>(dy) * dy);
      const double across = dmaj == 0 ? pen.width : pen.width * len / static_cast<double>(dmaj);
      half = static_cast<int64_t>(std::floor((across - 1) / 2 + 0.5));
    }
    const uint32_t phase0 = phase - static_cast<uint32_t>(from);
    for (int64_t i = from; steps && i <= dmaj; ++i) {
      const int64_t t = dmaj == 0 ? 0 : (2 * i * dmin + dmaj) / (2 * dmaj);
      const int64_t m = (x_major ? a.x : a.y) + sm * i, c = (x_major ? a.y : a.x) + sc * t;
      for (int64_t across = -half; across <= half; ++across)
        x_major ? mark(k, width, height, m, c + across, coverage(phase0 + static_cast<uint32_t>(i)))
                : mark(k, width, height, c + across, m, coverage(phase0 + static_cast<uint32_t>(i)));
    }
    if (steps) {
      phase += static_cast<uint32_t>(dmaj + 1 - from);
      at_end = coverage(phase0 + static_cast<uint32_t>(dmaj));
    }
    if (pen.width > 1 && seg + 2 < p.size()) {
      const int64_t radius = (pen.width - 1) / 2;
      for (int64_t ry = -radius; ry <= radius; ++ry) {
        const int64_t w = disc_half_width(radius, ry);
        for (int64_t rx = -w; rx <= w; ++rx) mark(k, width, height, b.x + rx, b.y + ry, at_end);
      }
    }
  }
  return k;
}

TEST(StrokeRuns, PolylinesAreTheirStepsBrushesAndJoints) {
  std::mt19937 g(31);
  auto r = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(g); };
  const int widths[] = {1, 1, 3, 5, 7, 39};
  SpanList list;
  for (int round = 0; round < 6000; ++round) {
    const int width = r(1, 4) == 1 ? r(1, 9) : 61, height = r(1, 4) == 1 ? r(1, 9) : 43;
    // Short segments, the common case, and long ones reaching past the raster.
    const int spread = r(0, 2) == 0 ? 120 : 12;
    std::vector<PixelPoint> p;
    const int n = r(2, 7);
    int64_t x = r(-10, width + 10), y = r(-10, height + 10);
    for (int i = 0; i < n; ++i) {
      p.push_back({x, y});
      x += r(-spread, spread);
      y += r(-spread, spread);
      if (r(0, 5) == 0) y = p.back().y;  // flat and steep ones too
      if (r(0, 5) == 0) x = p.back().x;
    }
    Pen pen;
    pen.width = widths[r(0, 5)];
    const int type = r(0, 7);
    pen.mask = type == 0 ? static_cast<uint16_t>(r(0, 0xFFFF)) : type == 7 ? 0 : line_type_mask(type);
    list.begin(width, height);
    stroke_polyline(list, p.data(), p.size(), pen);
    ASSERT_EQ(of_list(list), by_steps(p, pen, width, height))
        << "round " << round << " width " << pen.width << " mask " << pen.mask;
  }
}

// A single segment on its own, as markers and stroke text draw them: every
// run within the raster and none empty.
TEST(StrokeRuns, SegmentRunsLieOnTheRaster) {
  std::mt19937 g(5);
  auto r = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(g); };
  SpanList list;
  for (int round = 0; round < 3000; ++round) {
    list.begin(30, 20);
    const PixelPoint a{r(-40, 70), r(-40, 60)}, b{r(-40, 70), r(-40, 60)};
    stroke_segment(list, a, b);
    for (const Span& s : list.spans()) {
      ASSERT_LT(s.from, s.to);
      ASSERT_GE(s.from, 0);
      ASSERT_LE(s.to, s.vertical ? 20 : 30);
      ASSERT_GE(s.line, 0);
      ASSERT_LT(s.line, s.vertical ? 30 : 20);
    }
    const std::vector<PixelPoint> two{a, b};
    ASSERT_EQ(of_list(list), by_steps(two, Pen{}, 30, 20)) << "round " << round;
  }
}

// The disc rows every disc is made of, wherever the search starts: the
// largest k with k*k + dy*dy <= r*r + r, found here by counting.
// The whole-number brush against the width square to the line in floating
// point, over every odd width and the extents of every line on a raster of
// up to 400 pixels a side, and a few far longer.
TEST(StrokeRuns, BrushHalfIsTheWidthSquareToTheLine) {
  auto by_floats = [](int64_t width, int64_t dmaj, int64_t dmin) {
    const double len = std::sqrt(static_cast<double>(dmaj) * dmaj + static_cast<double>(dmin) * dmin);
    const double across = dmaj == 0 ? width : width * len / static_cast<double>(dmaj);
    return static_cast<int64_t>(std::floor((across - 1) / 2 + 0.5));
  };
  for (int64_t width = 3; width <= kMaxLineWidth; width += 2) {
    for (int64_t dmaj = 0; dmaj <= 400; ++dmaj)
      for (int64_t dmin = 0; dmin <= dmaj; ++dmin)
        ASSERT_EQ(brush_half(width, dmaj, dmin), by_floats(width, dmaj, dmin)) << width << " " << dmaj << " " << dmin;
    for (const int64_t dmaj : {4095, 8191, 65535})
      for (const int64_t dmin : {int64_t{1}, dmaj / 3, dmaj - 1, dmaj})
        ASSERT_EQ(brush_half(width, dmaj, dmin), by_floats(width, dmaj, dmin)) << width << " " << dmaj << " " << dmin;
  }
  EXPECT_EQ(brush_half(1, 10, 10), 0);
}

TEST(DiscRows, HalfWidthIsTheLargestInsideFromAnyStart) {
  for (int64_t r : {0, 1, 2, 3, 7, 19, 20, 64, 1000}) {
    int64_t walked = -1;
    for (int64_t dy = -r - 2; dy <= r + 2; ++dy) {
      int64_t k = -1;
      while ((k + 1) * (k + 1) + dy * dy <= r * r + r) ++k;
      walked = disc_half_width(r, dy, walked);  // from the row above, as the discs walk
      ASSERT_EQ(walked, k) << "r " << r << " dy " << dy;
      for (int64_t near : {int64_t{-1}, int64_t{0}, r, 2 * r + 5})
        ASSERT_EQ(disc_half_width(r, dy, near), k) << "r " << r << " dy " << dy << " near " << near;
    }
  }
}

}  // namespace
}  // namespace vel::testing
