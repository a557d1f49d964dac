// The polygon fill's runs against its rule stated pixel by pixel: a pixel is
// inside when an odd number of edges cross its row left of or at its centre,
// an edge crossing the rows whose centres lie in [low end, high end) of it,
// at x = a.x + floor(dx * (uc - a.u) / du).
#include <gtest/gtest.h>

#include <random>
#include <stdexcept>
#include <vector>

#include "driver/raster/fill.hpp"

namespace vel::testing {
namespace {

using namespace driver::raster;

int64_t floor_div(int64_t a, int64_t b) { return a / b - ((a % b != 0 && (a < 0) != (b < 0)) ? 1 : 0); }

// 1 where the centre rule puts the pixel inside, row 0 at the top.
std::vector<int> by_centres(const std::vector<ScaledPoint>& p, int width, int height) {
  std::vector<int> inside(static_cast<size_t>(width) * height, 0);
  const size_t n = p.size();
  for (int r = 0; r < height; ++r) {
    const int64_t uc = static_cast<int64_t>(r) * kScale + kScale / 2;
    std::vector<int64_t> columns;
    for (size_t i = 0; i < n; ++i) {
      ScaledPoint a = p[i], b = p[(i + 1) % n];
      if (a.u == b.u) continue;
      if (a.u > b.u) std::swap(a, b);
      if (uc < a.u || uc >= b.u) continue;
      const int64_t x = a.x + floor_div((b.x - a.x) * (uc - a.u), b.u - a.u);
      columns.push_back(-floor_div(-(x - kScale / 2), kScale));  // the first centre at or right of it
    }
    const int y = height - 1 - r;
    for (int x = 0; x < width; ++x) {
      int left = 0;
      for (int64_t c : columns) left += c <= x;
      inside[static_cast<size_t>(y) * width + x] = left % 2;
    }
  }
  return inside;
}

TEST(PolygonFill, RunsAreThePixelsWhoseCentresAreInside) {
  std::mt19937 g(77);
  auto r = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(g); };
  PolygonScratch scratch;
  SpanList list;
  const int sizes[][2] = {{37, 23}, {160, 120}, {8, 70}, {130, 9}};
  for (const auto& size : sizes) {
    const Mapping m{size[0], size[1]};
    for (int round = 0; round < 400; ++round) {
      // Small stars around a centre, or large ones reaching past the raster,
      // sometimes with points far outside it.
      const int n = r(0, 4) == 0 ? r(13, 60) : r(3, 12);
      const int spread = r(0, 1) == 0 ? 3000 : 30000;
      const int cx = r(0, 32767), cy = r(0, 32767);
      std::vector<ScaledPoint> p;
      for (int i = 0; i < n; ++i) {
        int x = cx + r(-spread, spread), y = cy + r(-spread, spread);
        if (r(0, 20) == 0) x = r(-32768, 32767);
        x = std::clamp(x, -32768, 32767);
        y = std::clamp(y, -32768, 32767);
        p.push_back(m.scaled(static_cast<int16_t>(x), static_cast<int16_t>(y)));
      }
      list.begin(m.width, m.height);
      fill_polygon(list, p.data(), p.size(), Coverage::kPattern, scratch);
      std::vector<int> got(static_cast<size_t>(m.width) * m.height, 0);
      for (const Span& s : list.spans()) {
        ASSERT_FALSE(s.vertical);
        ASSERT_EQ(s.coverage, Coverage::kPattern);
        for (int x = s.from; x < s.to; ++x) ++got[static_cast<size_t>(s.line) * m.width + x];
      }
      ASSERT_EQ(got, by_centres(p, m.width, m.height)) << m.width << "x" << m.height << " round " << round;
    }
  }
}

// The scratch's rows are cleared as they are read: a polygon left midway (its
// output threw) must not leave its crossings to the next one.
TEST(PolygonFill, AFillLeftMidwayLeavesNothingToTheNext) {
  struct Throwing {
    int width() const { return 40; }
    int height() const { return 30; }
    void hspan(int64_t, int64_t, int64_t, Coverage) { throw std::runtime_error("full"); }
  };
  const Mapping m{40, 30};
  const std::vector<ScaledPoint> big = {m.scaled(1000, 1000), m.scaled(31000, 2000), m.scaled(16000, 31000)};
  const std::vector<ScaledPoint> small = {m.scaled(9000, 9000), m.scaled(14000, 9500), m.scaled(11000, 15000)};
  PolygonScratch scratch;
  Throwing out;
  EXPECT_THROW(fill_polygon(out, big.data(), big.size(), Coverage::kInk, scratch), std::runtime_error);
  SpanList list;
  list.begin(m.width, m.height);
  fill_polygon(list, small.data(), small.size(), Coverage::kInk, scratch);
  std::vector<int> got(static_cast<size_t>(m.width) * m.height, 0);
  for (const Span& s : list.spans())
    for (int x = s.from; x < s.to; ++x) ++got[static_cast<size_t>(s.line) * m.width + x];
  EXPECT_EQ(got, by_centres(small, m.width, m.height));
}

// The edge walk's quotient from a reciprocal is the floor of the division,
// over the whole range of numerators an edge can give (up to 2^57 and
// below -2^57) and every divisor size.
TEST(Polygon, QuotientFromTheReciprocalIsTheFloor) {
  std::mt19937_64 g(11);
  for (int i = 0; i < 200000; ++i) {
    const int64_t b = 1 + static_cast<int64_t>(g() >> (1 + g() % 34));
    int64_t a = static_cast<int64_t>(g() >> (6 + g() % 50));
    if (g() & 1) a = -a;
    if (i % 7 == 0) a = (a / b) * b + (g() & 1 ? 0 : -1);  // at and just below a multiple
    const int64_t want = a / b - ((a % b != 0 && a < 0) ? 1 : 0);
    ASSERT_EQ(driver::raster::fill_detail::floor_div_near(a, b, 1.0 / static_cast<double>(b)), want) << a << " / " << b;
  }
}

}  // namespace
}  // namespace vel::testing
