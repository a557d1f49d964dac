// The render threads draw what they are handed exactly as the blitter would
// at once, in order: many random shapes of every kind (far more than the
// ring holds, so it wraps round, and some too large for it), with syncs
// between, against the same shapes drawn by a blitter of its own. The arrays
// a shape points to are overwritten as soon as it is pushed: the queue draws
// from its own copies.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "driver/looks/patterns.hpp"
#include "driver/looks/stroke_font.hpp"
#include "driver/raster/render_queue.hpp"

namespace vel::testing {
namespace {

using namespace driver::raster;

// Each count of render threads, whatever this machine has: a shape that
// reaches more than one band is drawn by each of them.
class RenderQueueThreads : public ::testing::TestWithParam<int> {};
INSTANTIATE_TEST_SUITE_P(EveryCount, RenderQueueThreads, ::testing::Range(1, RenderQueue::kMostThreads + 1));

TEST_P(RenderQueueThreads, DrawsWhatTheBlitterDrawsInOrder) {
  const int width = 211, height = 157;
  Surface queued, direct;
  queued.reset(width, height);
  direct.reset(width, height);
  Blitter queued_blitter(queued), direct_blitter(direct);
  queued_blitter.attach();
  direct_blitter.attach();
  SpanList queued_spans, direct_spans;
  RenderQueue queue(queued, true, GetParam());
  PolygonScratch scratch;
  std::mt19937 g(5);
  auto r = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(g); };
  std::vector<PixelPoint> points;
  std::vector<ScaledPoint> scaled;
  std::vector<int16_t> codes;
  StrokeFont font;
  const bool stroke_text = font.load(default_stroke_font_path());  // without its data, no stroke text
  int queued_shapes = 0, held_back = 0;
  auto both = [&](const auto& shape, const Paint& paint) {
    direct_blitter.draw(shape, paint, direct_spans);
    if (queue.push(shape, paint)) {
      ++queued_shapes;
    } else {
      ++held_back;
      queue.sync();
      queued_blitter.draw(shape, paint, queued_spans);
    }
  };
  for (int round = 0; round < 20000; ++round) {
    Paint paint;
    paint.color = static_cast<uint8_t>(r(0, 15));
    paint.mode = static_cast<WritingMode>(r(1, 4));
    points.clear();
    // Now and then markers at more points than the ring takes in one record.
    const bool large = r(0, 500) == 0;
    const int n = large ? 40000 : r(2, 12);
    for (int i = 0; i < n; ++i) points.push_back({r(-20, width + 20), r(-20, height + 20)});
    switch (large ? 1 : r(0, 6)) {
      case 0:
        both(PolylineShape{points.data(), points.size(), Pen{2 * r(0, 3) + 1, line_type_mask(r(1, 6))}}, paint);
        break;
      case 1: both(MarkersShape{points.data(), points.size(), r(1, 6), r(1, 20)}, paint); break;
      case 2: {
        codes.assign(static_cast<size_t>(r(0, 20)), static_cast<int16_t>(r(32, 126)));
        both(BitmapTextShape{codes.data(), codes.size(), points[0], r(1, 3), r(0, 3)}, paint);
        break;
      }
      case 3: {
        scaled.clear();
        for (const PixelPoint& p : points) scaled.push_back({p.x * kScale, p.y * kScale});
        paint.tile = r(0, 1) == 0 ? nullptr : &pattern_tile(r(1, kPatternStyles));
        PolygonShape shape{scaled.data(), scaled.size(), static_cast<Coverage>(r(0, 2)), &scratch};
        if (r(0, 1) == 0) {
          shape.outline = points.data();
          shape.outline_n = points.size();
        }
        both(shape, paint);
        break;
      }
      case 4: {
        paint.tile = r(0, 1) == 0 ? nullptr : &hatch_tile(r(1, kHatchStyles));
        both(RectangleShape{points[0].x, points[0].y, points[1].x, points[1].y, static_cast<Coverage>(r(0, 2)),
                            r(0, 1) == 0},
             paint);
        break;
      }
      case 5: {
        codes.assign(static_cast<size_t>(r(0, 12)), static_cast<int16_t>(r(32, 126)));
        if (stroke_text)
          both(StrokeTextShape{&font, codes.data(), codes.size(), points[0], r(4, 40), r(0, 3599)}, paint);
        break;
      }
      default: both(DiscShape{points[0], r(0, 40), static_cast<Coverage>(r(0, 2)), r(0, 1) == 0}, paint); break;
    }
    std::fill(points.begin(), points.end(), PixelPoint{width / 2, height / 2});
    std::fill(scaled.begin(), scaled.end(), ScaledPoint{0, 0});
    std::fill(codes.begin(), codes.end(), int16_t{'#'});
    if (r(0, 999) == 0) {
      queue.sync();
      ASSERT_EQ(queued.pixels, direct.pixels) << "round " << round;
    }
  }
  queue.sync();
  EXPECT_EQ(queued.pixels, direct.pixels);
  EXPECT_GT(queued_shapes, 15000);
  EXPECT_GT(held_back, 2000);  // the first shapes, and the largest
  EXPECT_EQ(queue.totals().primitives, static_cast<uint64_t>(queued_shapes));
}

// The profile's counts are read by sync() while the render threads wait, never
// while one still adds to them (ThreadSanitizer sees it otherwise). Each batch
// is one record larger than a thread gives back at a time, so that its end is
// where a thread would give back early, and quick to draw (its markers are
// left of the raster, on rows of the first band, so that a thread is handed
// them), so that sync() is still looking when it is given back.
TEST_P(RenderQueueThreads, ProfileCountsAreWholeAtEachSync) {
  Surface surface;
  surface.reset(97, 61);
  RenderQueue queue(surface, true, GetParam());
  const std::vector<PixelPoint> off(1500, PixelPoint{-100, 30});
  const PixelPoint on{5, 5};
  const MarkersShape many{off.data(), off.size(), 1, 1};
  const MarkersShape one{&on, 1, 1, 1};
  const Paint paint;
  while (!queue.started()) queue.push(one, paint);
  for (int batch = 1; batch <= 500; ++batch) {
    ASSERT_TRUE(queue.push(many, paint));
    queue.sync();
    ASSERT_EQ(queue.totals().primitives, static_cast<uint64_t>(batch + 1));
  }
  EXPECT_EQ(queue.totals().pixels, 1u) << "the one marker on the raster";
  EXPECT_GT(queue.totals().ticks, 0u);
}

// With no processor to spare, nothing is queued: the caller draws every
// shape itself, and no thread is made.
TEST(RenderQueue, WithoutThreadsEveryShapeIsTheCallers) {
  Surface surface;
  surface.reset(40, 30);
  RenderQueue queue(surface, false, 0);
  const PixelPoint on{5, 5};
  for (int i = 0; i < 5000; ++i) ASSERT_FALSE(queue.push(MarkersShape{&on, 1, 1, 1}, Paint{}));
  EXPECT_FALSE(queue.started());
  EXPECT_EQ(queue.totals().primitives, 0u);
}

}  // namespace
}  // namespace vel::testing
