// Properties over many random primitives: XOR is self-inverse, shared edges
// leave neither gaps nor double pixels, clipping never changes what is inside.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "driver/raster/fill.hpp"
#include "driver/raster/screen_call.hpp"
#include "driver/raster/stroke.hpp"

namespace vel::testing {
namespace {

using namespace driver::raster;

// Random requests and hand-built shapes are checked against rules that hold for any input, so no
// expected picture is stored. The first two tests send primitives through a whole screen and
// compare its pixels before and after. The others call the polygon and line code directly and turn
// the resulting spans into per-pixel counts. Generators have fixed seeds, so a failing round can
// be run again, and the failure message names it.
int16_t coord(std::mt19937& g) {
  // Mostly on the raster, sometimes far outside it.
  std::uniform_int_distribution<int> any(-32768, 32767), on(0, 32767), pick(0, 9);
  return static_cast<int16_t>(pick(g) == 0 ? any(g) : on(g));
}

// Gives n points as 2 * n values, x and y alternating.
std::vector<int16_t> points(std::mt19937& g, int n) {
  std::vector<int16_t> p;
  for (int i = 0; i < 2 * n; ++i) p.push_back(coord(g));
  return p;
}

// Sets random attributes, then draws one random primitive.
void random_primitive(RS& s, std::mt19937& g) {
  // Every choice is drawn from g alone, so a copy of g in the same state repeats the same
  // attributes and the same primitive. The XOR test depends on this. The writing mode is
  // deliberately not among the attributes set here, because the callers choose it.
  auto r = [&](int lo, int hi) { return static_cast<int16_t>(std::uniform_int_distribution<int>(lo, hi)(g)); };
  ask(s, &A::set_line_type, {r(1, 6)});
  ask(s, &A::set_line_width, {}, {r(0, 800), 0});
  ask(s, &A::set_line_color, {r(0, 15)});
  ask(s, &A::set_fill_interior, {r(0, 3)});
  ask(s, &A::set_fill_style, {r(1, 14)});
  ask(s, &A::set_fill_color, {r(0, 15)});
  ask(s, &A::set_marker_type, {r(1, 6)});
  ask(s, &A::set_marker_scale, {}, {0, r(0, 3000)});
  ask(s, &A::set_text_font, {r(1, 2)});
  ask(s, &A::set_character_height, {}, {0, r(0, 4000)});
  ask(s, &A::set_character_direction, {r(-3600, 3600), 0, 0});
  ask(s, &A::set_text_color, {r(0, 15)});
  switch (r(0, 9)) {
    case 0: ask(s, &RS::polyline, {}, points(g, r(2, 12))); break;
    case 1: ask(s, &RS::polymarker, {}, points(g, r(1, 6))); break;
    case 2: ask(s, &RS::text, {r(32, 126), r(32, 126), r(0, 255), r(-128, -1), r(32, 126)}, points(g, 1)); break;
    case 3: ask(s, &RS::fill_area, {}, points(g, r(3, 12))); break;
    case 4: ask(s, &RS::bar, {}, points(g, 2)); break;
    case 5: {
      std::vector<int16_t> p = points(g, 4);
      // Four points are eight values, so this replaces the x of the last one. The range takes in
      // zero and negative values.
      p[6] = r(-2000, 6000);
      ask(s, &RS::arc, {r(-3600, 3600), r(-3600, 3600)}, p);
      break;
    }
    case 6: {
      std::vector<int16_t> p = points(g, 4);
      p[6] = r(-2000, 6000);
      ask(s, &RS::pie_slice, {r(-3600, 3600), r(-3600, 3600)}, p);
      break;
    }
    case 7: {
      std::vector<int16_t> p = points(g, 1);
      const int16_t radius = r(-3000, 8000);
      // The sum can leave the int16_t range and wrap: 32000 + 8000 = 40000 becomes -25536. The
      // list is built before the insertion, so p[0] and p[1] are still read from the old storage.
      p.insert(p.end(), {static_cast<int16_t>(p[0] + radius), p[1], radius, 0});
      ask(s, &RS::circle, {}, p);
      break;
    }
    case 8: ask(s, &RS::graphic_characters, {r(0, 255), r(0, 255), r(0, 255)}, points(g, 1)); break;
    default: {
      std::vector<int16_t> colours;
      // Reaches past both ends of the colour range 0 to 15.
      for (int i = 0; i < 12; ++i) colours.push_back(r(-2, 17));
      std::array<int16_t, 10> c{};
      c[5] = r(0, 5);
      c[6] = r(-1, 5);
      c[7] = r(-1, 5);
      // Its own pixel operation: 3 or one that leaves the writing mode in force.
      const int16_t ops[4] = {0, 3, -1, 9};
      c[8] = ops[r(0, 3)];
      ask(s, &RS::cell_array, colours, points(g, 2), c);
      break;
    }
  }
}

// The raster is back at the background after each round, so every primitive meets the same picture
// and a failure belongs to the round it names.
TEST(RasterProperties, DrawingAnyPrimitiveTwiceInXorRestoresTheRaster) {
  RS s(small_settings("/dev/null", 160, 120));
  open_screen(s);
  std::mt19937 g(12345);
  // A busy background first, so XOR has something to flip.
  ask(s, &A::set_fill_interior, {2});
  ask(s, &A::set_fill_style, {9});
  ask(s, &A::set_fill_color, {5});
  ask(s, &RS::bar, {}, {0, 0, 32767, 32767});
  for (int i = 0; i < 2000; ++i) {
    // Must be copied before the first drawing, which advances g. The replay then makes the same
    // choices, and the next round goes on from the advanced g.
    std::mt19937 replay = g;
    ask(s, &A::set_writing_mode, {3});
    const std::vector<uint8_t> before = s.surface().pixels;
    random_primitive(s, g);
    random_primitive(s, replay);
    ASSERT_EQ(s.surface().pixels, before) << "primitive " << i;
  }
}

// Guards the test above, which would also pass if nothing were ever drawn.
TEST(RasterProperties, XorChangesSomethingForMostPrimitives) {
  RS s(small_settings("/dev/null", 160, 120));
  open_screen(s);
  std::mt19937 g(99);
  int changed = 0;
  for (int i = 0; i < 300; ++i) {
    ask(s, &A::set_writing_mode, {3});
    const std::vector<uint8_t> before = s.surface().pixels;
    random_primitive(s, g);
    // Adds one when at least one pixel differs, however many do.
    changed += s.surface().pixels != before;
  }
  EXPECT_GT(changed, 150);
}

// Counts how often each pixel is in the list.
std::vector<int> coverage(const SpanList& list) {
  std::vector<int> count(static_cast<size_t>(list.width()) * list.height(), 0);
  for (const Span& s : list.spans())
    for (int i = s.from; i < s.to; ++i)
      ++count[s.vertical ? static_cast<size_t>(i) * list.width() + s.line
                         : static_cast<size_t>(s.line) * list.width() + i];
  return count;
}

TEST(RasterProperties, TrianglesSharingEdgesLeaveNoGapsAndNoDoublePixels) {
  // A fan and a jittered grid of triangles tiling the whole raster, many times.
  const Mapping m{97, 71};
  std::mt19937 g(7);
  std::uniform_int_distribution<int> jitter(-1500, 1500);
  PolygonScratch scratch;
  for (int round = 0; round < 40; ++round) {
    SpanList list;
    list.begin(m.width, m.height);
    constexpr int kN = 6;
    ScaledPoint grid[kN + 1][kN + 1];
    for (int i = 0; i <= kN; ++i)
      for (int j = 0; j <= kN; ++j) {
        // Neighbouring columns start 5461 apart (5461, 10922 and so on). With a jitter of at most
        // 1500 each they stay at least 2461 apart, so no column passes the next. Border points are
        // not moved across the border, which keeps the outline straight.
        int x = i * 32767 / kN, y = j * 32767 / kN;
        if (i > 0 && i < kN) x += jitter(g);
        if (j > 0 && j < kN) y += jitter(g);
        // The outer border sits beyond the raster so the tiling covers it.
        if (i == 0) x = -32768;
        if (j == 0) y = -32768;
        grid[i][j] = m.scaled(static_cast<int16_t>(x), static_cast<int16_t>(y));
        // The far edge is 32768, one more than int16_t holds, so it cannot go through scaled() and
        // is set in scaled units directly.
        if (i == kN) grid[i][j].x = static_cast<int64_t>(32768) * m.width;
        if (j == kN) grid[i][j].u = static_cast<int64_t>(32768) * m.height;
      }
    for (int i = 0; i < kN; ++i)
      for (int j = 0; j < kN; ++j) {
        // Chooses the diagonal: a to c when true, b to d otherwise. It alternates between
        // neighbouring cells and between rounds, so both slopes are tried everywhere.
        const bool flip = (i + j + round) % 2 == 0;
        const ScaledPoint a = grid[i][j], b = grid[i + 1][j], c = grid[i + 1][j + 1], d = grid[i][j + 1];
        const ScaledPoint t1[3] = {a, b, flip ? c : d};
        const ScaledPoint t2[3] = {flip ? a : b, c, d};
        fill_polygon(list, t1, 3, Coverage::kInk, scratch);
        fill_polygon(list, t2, 3, Coverage::kInk, scratch);
      }
    const std::vector<int> count = coverage(list);
    // A count of 0 is a gap between triangles, and 2 is an edge pixel claimed by both neighbours.
    for (size_t p = 0; p < count.size(); ++p) ASSERT_EQ(count[p], 1) << "round " << round << " pixel " << p;
  }
  // A fan around one centre.
  for (int round = 0; round < 40; ++round) {
    SpanList list;
    list.begin(m.width, m.height);
    const ScaledPoint centre = m.scaled(static_cast<int16_t>(16000 + jitter(g)),
                                        static_cast<int16_t>(16000 + jitter(g)));
    const int64_t W = static_cast<int64_t>(32768) * m.width, H = static_cast<int64_t>(32768) * m.height;
    std::vector<ScaledPoint> rim;
    const int per_side = 5;
    // The four loops walk round the raster's border. Each starts at a corner and stops one step
    // before the next, so the 20 points hold every corner once and no triangle is empty through a
    // repeated point.
    for (int k = 0; k < per_side; ++k) rim.push_back({W * k / per_side, 0});
    for (int k = 0; k < per_side; ++k) rim.push_back({W, H * k / per_side});
    for (int k = 0; k < per_side; ++k) rim.push_back({W - W * k / per_side, H});
    for (int k = 0; k < per_side; ++k) rim.push_back({0, H - H * k / per_side});
    for (size_t k = 0; k < rim.size(); ++k) {
      // The modulo joins the last rim point to the first and closes the fan. All 20 triangles meet
      // at the centre, yet its pixel may be counted only once.
      const ScaledPoint t[3] = {centre, rim[k], rim[(k + 1) % rim.size()]};
      fill_polygon(list, t, 3, Coverage::kInk, scratch);
    }
    const std::vector<int> count = coverage(list);
    for (size_t p = 0; p < count.size(); ++p) ASSERT_EQ(count[p], 1) << "fan round " << round << " pixel " << p;
  }
}

TEST(RasterProperties, ClippingALineKeepsExactlyItsPixelsOnTheRaster) {
  // The same segment on a raster large enough to hold it whole, and offset
  // into a small one: the small one shows exactly the overlapping pixels.
  std::mt19937 g(3);
  // Shifted by 300 the ends lie in 0 to 700, so the 1000 by 1000 raster never clips them, while
  // the 100 by 80 one often does.
  std::uniform_int_distribution<int> c(-300, 400);
  for (int i = 0; i < 500; ++i) {
    const PixelPoint a{c(g), c(g)}, b{c(g), c(g)};
    SpanList big;
    big.begin(1000, 1000);
    stroke_segment(big, {a.x + 300, a.y + 300}, {b.x + 300, b.y + 300});
    SpanList small;
    small.begin(100, 80);
    stroke_segment(small, a, b);
    // Only whether a pixel is covered is compared, not how often. Small pixel (0, 0) matches big
    // pixel (300, 300), at index 300 * 1000 + 300.
    const std::vector<int> cb = coverage(big), cs = coverage(small);
    for (int y = 0; y < 80; ++y)
      for (int x = 0; x < 100; ++x)
        ASSERT_EQ(cs[static_cast<size_t>(y) * 100 + x] > 0, cb[static_cast<size_t>(y + 300) * 1000 + x + 300] > 0)
            << "segment " << i << " at " << x << "," << y;
  }
}

// The pattern must neither restart at the vertex at x = 77 nor advance twice for the pixel both
// segments share.
TEST(RasterProperties, LinePatternContinuesAcrossVertices) {
  // A dashed polyline of two horizontal segments in a row equals one segment.
  SpanList one, two;
  one.begin(200, 10);
  two.begin(200, 10);
  Pen pen;
  pen.mask = line_type_mask(4);
  const PixelPoint straight[2] = {{3, 5}, {150, 5}};
  const PixelPoint bent[3] = {{3, 5}, {77, 5}, {150, 5}};
  stroke_polyline(one, straight, 2, pen);
  stroke_polyline(two, bent, 3, pen);
  // 0 means untouched, 1 ink and 2 any other coverage, so gaps in the dashes are compared as well
  // as the dashes. Both lines are horizontal, which lets x alone be the index.
  std::vector<int> ink1(200, 0), ink2(200, 0);
  for (const Span& s : one.spans())
    for (int x = s.from; x < s.to; ++x) ink1[x] = s.coverage == Coverage::kInk ? 1 : 2;
  for (const Span& s : two.spans())
    for (int x = s.from; x < s.to; ++x) ink2[x] = s.coverage == Coverage::kInk ? 1 : 2;
  EXPECT_EQ(ink1, ink2);
}

}  // namespace
}  // namespace vel::testing
