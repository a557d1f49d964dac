// The blitter (buckets whole, words of eight, the stamps) against the writing
// modes applied here pixel by pixel to the set a span list stands for, on
// random span lists over random pictures; every other round it keeps origins,
// and each pixel painted must name the round that painted it last.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <utility>
#include <vector>

#include "driver/raster/blitter.hpp"
#include "driver/raster/shapes.hpp"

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

// The list's pixel set, each pixel once with its strongest coverage (ink,
// then pattern, then gap), painted by the rules of the modes as stated; each
// pixel painted is marked with origin when origins are given.
void reference_write(Surface& s, const SpanList& list, const Paint& paint, std::vector<uint32_t>* origins = nullptr,
                     uint32_t origin = 0) {
  constexpr int kRank[] = {2, 0, 1};  // by Coverage: ink, gap, pattern
  std::vector<int> rank(s.pixels.size(), -1);
  for (const Span& sp : list.spans())
    for (int i = sp.from; i < sp.to; ++i) {
      const int x = sp.vertical ? sp.line : i, y = sp.vertical ? i : sp.line;
      const size_t at = static_cast<size_t>(y) * s.width + x;
      rank[at] = std::max(rank[at], kRank[static_cast<int>(sp.coverage)]);
    }
  const Tile& tile = paint.tile != nullptr ? *paint.tile : solid_tile();
  for (size_t at = 0; at < rank.size(); ++at) {
    if (rank[at] < 0) continue;
    const int x = static_cast<int>(at % s.width), y = static_cast<int>(at / s.width);
    const bool ink = rank[at] == 2 || (rank[at] == 1 && tile.ink(x, y));
    uint8_t& px = s.pixels[at];
    switch (paint.mode) {
      case WritingMode::kReplace: px = ink ? paint.color : 0; break;
      case WritingMode::kTransparent:
        if (ink) px = paint.color;
        break;
      case WritingMode::kXor:
        if (ink) px ^= paint.color != 0 ? paint.color : 0x0F;
        break;
      case WritingMode::kReverseTransparent:
        if (!ink) px = paint.color;
        break;
    }
    const bool painted = paint.mode == WritingMode::kReplace || (paint.mode == WritingMode::kReverseTransparent) != ink;
    if (origins != nullptr && painted) (*origins)[at] = origin;
  }
}

// Origins kept by the blitter in odd rounds, each round its own; what the
// reference marks.
struct Origins {
  explicit Origins(size_t pixels) : drawn(pixels, 0), expected(pixels, 0) {}
  // Sets the blitter up for round and gives the reference's index, or nullptr.
  std::vector<uint32_t>* round(Blitter& b, int n) {
    const bool kept = n % 2 == 1;
    b.keep_origins(kept ? drawn.data() : nullptr);
    b.set_origin(static_cast<uint32_t>(n + 1));
    return kept ? &expected : nullptr;
  }
  std::vector<uint32_t> drawn, expected;
};

Paint random_paint(std::mt19937& g) {
  auto r = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(g); };
  Paint paint;
  paint.color = static_cast<uint8_t>(r(0, 15));
  paint.mode = static_cast<WritingMode>(r(1, 4));
  const int tile = r(0, 2);
  paint.tile = tile == 0 ? nullptr : tile == 1 ? &pattern_tile(r(1, kPatternStyles)) : &hatch_tile(r(1, kHatchStyles));
  return paint;
}

TEST(Blitter, WriteEqualsTheModesPixelByPixel) {
  std::mt19937 g(2024);
  auto r = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(g); };
  const Case cases[] = {{1, 1, false}, {7, 5, true}, {23, 17, false}, {23, 17, true}, {64, 9, false}, {61, 40, true}};
  SpanList list;
  for (const Case& c : cases) {
    Surface drawn, expected;
    drawn.reset(c.width, c.height);
    expected.reset(c.width, c.height);
    Blitter blitter(drawn);
    blitter.attach();
    for (uint8_t& px : drawn.pixels) px = static_cast<uint8_t>(r(0, 15));
    expected.pixels = drawn.pixels;
    Origins origins(drawn.pixels.size());
    for (int round = 0; round < 1500; ++round) {
      random_list(list, g, c);
      const Paint paint = random_paint(g);
      std::vector<uint32_t>* const marked = origins.round(blitter, round);
      blitter.write(list, paint);
      reference_write(expected, list, paint, marked, static_cast<uint32_t>(round + 1));
      ASSERT_EQ(drawn.pixels, expected.pixels) << c.width << "x" << c.height << (c.disjoint ? " disjoint" : "")
                                               << " round " << round << " mode " << static_cast<int>(paint.mode);
      ASSERT_EQ(origins.drawn, origins.expected) << "origins, round " << round;
    }
  }
}

// Rectangles and single runs, the cell array's and clear's way in, by the
// same rules.
TEST(Blitter, RectEqualsTheModesPixelByPixel) {
  std::mt19937 g(7);
  auto r = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(g); };
  for (const auto& [width, height] : {std::pair{1, 1}, {5, 3}, {23, 17}, {64, 9}}) {
    Surface drawn, expected;
    drawn.reset(width, height);
    expected.reset(width, height);
    Blitter blitter(drawn);
    blitter.attach();
    for (uint8_t& px : drawn.pixels) px = static_cast<uint8_t>(r(0, 15));
    expected.pixels = drawn.pixels;
    SpanList list;
    Origins origins(drawn.pixels.size());
    for (int round = 0; round < 600; ++round) {
      const int x0 = r(0, width), x1 = r(x0, width), y0 = r(0, height - 1), y1 = r(y0, height);
      const Coverage coverage = static_cast<Coverage>(r(0, 2));
      const Paint paint = random_paint(g);
      const bool single = r(0, 1) == 0;
      std::vector<uint32_t>* const marked = origins.round(blitter, round);
      if (single) blitter.hspan(y0, x0, x1, coverage, paint);
      else blitter.rect(x0, y0, x1, y1, coverage, paint);
      list.begin(width, height);
      list.rect(x0, y0, x1, single ? y0 + 1 : y1, coverage);
      reference_write(expected, list, paint, marked, static_cast<uint32_t>(round + 1));
      ASSERT_EQ(drawn.pixels, expected.pixels) << width << "x" << height << " round " << round;
      ASSERT_EQ(origins.drawn, origins.expected) << "origins, round " << round;
    }
  }
}

// Random shapes of every kind on a width x height raster, many reaching past
// it, some wide and dashed enough that their ink does not fit aside; each is
// handed to f with the paint, which some kinds draw without a tile.
class RandomShapes {
 public:
  RandomShapes(std::mt19937& g, int width, int height) : g_(g), width_(width), height_(height) {}

  template <class F>
  void next(Paint& paint, F&& f) {
    points_.clear();
    for (int i = r(1, 14); i > 0; --i) points_.push_back(point());
    switch (r(0, 7)) {
      case 0:
      case 1: {
        const int widths[] = {1, 1, 3, 5, 9, 39};
        paint.tile = nullptr;
        f(PolylineShape{points_.data(), points_.size(), Pen{widths[r(0, 5)], line_type_mask(r(1, kLineTypes))}});
        break;
      }
      case 2:
        paint.tile = nullptr;
        f(MarkersShape{points_.data(), points_.size(), r(1, kMarkerTypes), r(1, 30)});
        break;
      case 3: {
        codes_.clear();
        for (int i = r(0, 25); i > 0; --i) codes_.push_back(static_cast<int16_t>(r(-300, 300)));
        paint.tile = nullptr;
        f(BitmapTextShape{codes_.data(), codes_.size(), point(), r(1, 12), r(0, 3)});
        break;
      }
      case 4:
      case 5: {
        scaled_.clear();
        for (const PixelPoint& p : points_) scaled_.push_back({p.x * kScale + r(0, kScale - 1), p.y * kScale});
        PolygonShape shape{scaled_.data(), scaled_.size(), static_cast<Coverage>(r(0, 2)), &scratch_};
        if (r(0, 1) == 0) {
          points_.push_back(points_.front());
          shape.outline = points_.data();
          shape.outline_n = points_.size();
        }
        f(shape);
        break;
      }
      case 6: {
        const PixelPoint a = point(), b = point();
        f(RectangleShape{a.x, a.y, b.x, b.y, static_cast<Coverage>(r(0, 2)), r(0, 1) == 0});
        break;
      }
      default: f(DiscShape{point(), r(0, 60), static_cast<Coverage>(r(0, 2)), r(0, 1) == 0}); break;
    }
  }

  // A wide dashed line across and across the raster: more ink than fits
  // aside, drawn again.
  PolylineShape long_line() {
    points_.clear();
    for (int i = 0; i < 50; ++i) points_.push_back({i % 2 == 0 ? -30 : width_ + 30, (i * 7) % height_});
    return PolylineShape{points_.data(), points_.size(), Pen{39, line_type_mask(4)}};
  }

 private:
  int r(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(g_); }
  PixelPoint point() { return PixelPoint{r(-40, width_ + 40), r(-40, height_ + 40)}; }

  std::mt19937& g_;
  int width_, height_;
  std::vector<PixelPoint> points_;
  std::vector<ScaledPoint> scaled_;
  std::vector<int16_t> codes_;
  PolygonScratch scratch_;
};

// A shape drawn (straight into the pixels, gaps first with the ink kept
// aside or drawn again, or through the span list) against its pixel set as
// the span list holds it, written by the modes as stated.
TEST(Blitter, DrawEqualsTheShapesPixelSetByTheModes) {
  std::mt19937 g(1983);
  auto r = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(g); };
  const int width = 97, height = 71;
  Surface drawn, expected;
  drawn.reset(width, height);
  expected.reset(width, height);
  Blitter blitter(drawn);
  blitter.attach();
  for (uint8_t& px : drawn.pixels) px = static_cast<uint8_t>(r(0, 15));
  expected.pixels = drawn.pixels;
  SpanList spans, list;
  Origins origins(drawn.pixels.size());
  RandomShapes shapes(g, width, height);
  auto check = [&](const auto& shape, const Paint& paint, int round) {
    list.begin(width, height);
    shape(list);
    std::vector<uint32_t>* const marked = origins.round(blitter, round + 1);
    blitter.draw(shape, paint, spans);
    reference_write(expected, list, paint, marked, static_cast<uint32_t>(round + 2));
    ASSERT_EQ(drawn.pixels, expected.pixels) << "round " << round << " mode " << static_cast<int>(paint.mode);
    ASSERT_EQ(origins.drawn, origins.expected) << "origins, round " << round;
  };
  for (int round = 0; round < 3000; ++round) {
    Paint paint = random_paint(g);
    shapes.next(paint, [&](const auto& shape) { check(shape, paint, round); });
  }
  Paint paint;
  paint.color = 9;
  check(shapes.long_line(), paint, -1);
}

// Blitters that share the rows out in bands, as the render threads do, draw
// together what one blitter draws over them all: random shapes in every
// mode, each cut into one to four bands of random heights, some empty.
TEST(Blitter, BandsTogetherDrawWhatOneBlitterDraws) {
  std::mt19937 g(1917);
  auto r = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(g); };
  const int width = 97, height = 71;
  Surface whole, banded;
  whole.reset(width, height);
  banded.reset(width, height);
  for (uint8_t& px : whole.pixels) px = static_cast<uint8_t>(r(0, 15));
  banded.pixels = whole.pixels;
  Blitter one(whole);
  Blitter bands[] = {Blitter(banded), Blitter(banded), Blitter(banded), Blitter(banded)};
  one.attach();
  for (Blitter& b : bands) b.attach();
  SpanList spans;
  RandomShapes shapes(g, width, height);
  auto check = [&](const auto& shape, const Paint& paint, int round) {
    one.draw(shape, paint, spans);
    const int n = r(1, 4);
    int cuts[5] = {0, r(0, height), r(0, height), r(0, height), height};
    std::sort(cuts + 1, cuts + n);
    cuts[n] = height;
    for (int k = 0; k < n; ++k) {
      bands[k].set_band(cuts[k], cuts[k + 1]);
      bands[k].draw(shape, paint, spans);
    }
    ASSERT_EQ(banded.pixels, whole.pixels)
        << "round " << round << " mode " << static_cast<int>(paint.mode) << ", " << n << " bands";
  };
  for (int round = 0; round < 3000; ++round) {
    Paint paint = random_paint(g);
    shapes.next(paint, [&](const auto& shape) { check(shape, paint, round); });
  }
  Paint paint;
  paint.color = 9;
  check(shapes.long_line(), paint, -1);
}

// Drawing a list whose runs overlap in XOR mode writes each pixel once,
// whatever surface the blitter was attached to before.
TEST(Blitter, StampsFollowTheSurfaceSize) {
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
