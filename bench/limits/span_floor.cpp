// The floor under drawing lines and polygons: the same shapes as the
// benchmark's mix (polylines of 2 to 20 points within 500 units of a centre,
// polygons of 3 to 12 points within 400, every line type, widths of 1 and 3
// pixels, all four interiors), drawn by the blitter as the program draws
// them, against writing just their runs, found ahead, with memset: what is
// left of drawing once finding the pixels costs nothing.
// Usage: vel_span_floor [POLYLINES [POLYGONS]]    (default 400000, and half as many polygons)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "driver/looks/mapping.hpp"
#include "driver/looks/patterns.hpp"
#include "driver/raster/blitter.hpp"
#include "driver/raster/shapes.hpp"

namespace {

using namespace vel::driver::raster;
using Clock = std::chrono::steady_clock;

struct Recorded {
  int32_t line, from, to;
  bool vertical;
  uint8_t color;
};

// The shapes of one kind with their paints, their points kept alive.
struct Batch {
  std::vector<std::vector<PixelPoint>> pixel_points;
  std::vector<std::vector<ScaledPoint>> scaled_points;
  std::vector<PolylineShape> lines;
  std::vector<PolygonShape> polygons;
  std::vector<Paint> paints;
};

Batch make_shapes(size_t lines, size_t polygons, PolygonScratch& scratch) {
  std::mt19937 g(1983);
  auto r = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(g); };
  const Mapping map{1024, 768};
  Batch b;
  b.pixel_points.reserve(lines + polygons);
  b.scaled_points.reserve(polygons);
  auto around = [&](int c, int spread) { return static_cast<int16_t>(std::clamp(c + r(-spread, spread), 0, 32767)); };
  for (size_t i = 0; i < lines; ++i) {
    const int cx = r(1000, 31699), cy = r(1000, 31699), n = r(2, 20);
    auto& p = b.pixel_points.emplace_back();
    for (int k = 0; k < n; ++k) p.push_back(map.pixel(around(cx, 500), around(cy, 500)));
    b.lines.push_back({p.data(), p.size(), Pen{r(0, 1) == 0 ? 1 : 3, line_type_mask(r(1, 6))}});
    b.paints.push_back(Paint{static_cast<uint8_t>(r(0, 15)), WritingMode::kReplace, nullptr});
  }
  for (size_t i = 0; i < polygons; ++i) {
    const int cx = r(1000, 31699), cy = r(1000, 31699), n = r(3, 12);
    auto& s = b.scaled_points.emplace_back();
    auto& outline = b.pixel_points.emplace_back();
    for (int k = 0; k < n; ++k) {
      const int16_t x = around(cx, 400), y = around(cy, 400);
      s.push_back(map.scaled(x, y));
      outline.push_back(map.pixel(x, y));
    }
    outline.push_back(outline.front());
    const int interior = r(0, 3);
    PolygonShape shape{s.data(), s.size(),
                       interior == 1   ? Coverage::kInk
                       : interior == 0 ? Coverage::kGap
                                       : Coverage::kPattern,
                       &scratch};
    if (interior == 0) {
      shape.outline = outline.data();
      shape.outline_n = outline.size();
    }
    b.polygons.push_back(shape);
    b.paints.push_back(Paint{static_cast<uint8_t>(r(0, 15)), WritingMode::kReplace,
                             interior == 2   ? &pattern_tile(r(1, kPatternStyles))
                             : interior == 3 ? &hatch_tile(r(1, kHatchStyles))
                                             : nullptr});
  }
  return b;
}

// The runs of each shape, in the order the blitter writes them: gaps, then
// pattern, then ink.
template <class Shape>
void record(const std::vector<Shape>& shapes, const Paint* paints, SpanList& spans, std::vector<Recorded>& out) {
  for (size_t i = 0; i < shapes.size(); ++i) {
    spans.begin(1024, 768);
    shapes[i](spans);
    for (Coverage c : {Coverage::kGap, Coverage::kPattern, Coverage::kInk})
      for (bool vertical : {false, true})
        for (const Run& run : spans.runs(c, vertical))
          out.push_back({run.line, run.from, run.to, vertical, c == Coverage::kInk ? paints[i].color : uint8_t{0}});
  }
}

void fill(Surface& s, const std::vector<Recorded>& runs) {
  uint8_t* const base = s.pixels.data();
  const size_t w = static_cast<size_t>(s.width);
  for (const Recorded& r : runs) {
    if (!r.vertical) {
      std::memset(base + static_cast<size_t>(r.line) * w + static_cast<size_t>(r.from), r.color,
                  static_cast<size_t>(r.to - r.from));
    } else {
      for (int32_t y = r.from; y < r.to; ++y) base[static_cast<size_t>(y) * w + static_cast<size_t>(r.line)] = r.color;
    }
  }
}

template <class F>
double best_of(int runs, F&& f) {
  double best = 1e9;
  for (int k = 0; k < runs; ++k) {
    const auto t0 = Clock::now();
    f();
    best = std::min(best, std::chrono::duration<double>(Clock::now() - t0).count());
  }
  return best;
}

template <class Shape>
void compare(const char* what, const std::vector<Shape>& shapes, const Paint* paints, PolygonScratch& scratch) {
  Surface surface;
  surface.reset(1024, 768);
  Blitter blitter(surface);
  blitter.attach();
  SpanList spans;
  std::vector<Recorded> runs;
  record(shapes, paints, spans, runs);
  uint64_t pixels = 0;
  for (const Recorded& r : runs) pixels += static_cast<uint64_t>(r.to - r.from);
  // Each shape from points just written, as the program draws from the
  // points it has just mapped: its points are in the cache.
  std::vector<unsigned char> first, second;
  const double drawn = best_of(5, [&] {
    for (size_t i = 0; i < shapes.size(); ++i) {
      Shape shape = shapes[i];
      const ShapeArrays a = shape.arrays();
      first.assign(static_cast<const unsigned char*>(a.first),
                   static_cast<const unsigned char*>(a.first) + a.first_bytes);
      if (a.second_bytes != 0)
        second.assign(static_cast<const unsigned char*>(a.second),
                      static_cast<const unsigned char*>(a.second) + a.second_bytes);
      shape.point_at(first.data(), second.data(), scratch);
      blitter.draw(shape, paints[i], spans);
    }
  });
  const double floor = best_of(5, [&] { fill(surface, runs); });
  const double n = static_cast<double>(shapes.size());
  std::printf(
      "%-10s %8zu shapes %10zu runs %11llu pixels   drawn %7.3f s (%5.1f ns a shape)   memset of the runs "
      "%7.3f s (%5.1f ns)   %.2fx the floor\n",
      what, shapes.size(), runs.size(), static_cast<unsigned long long>(pixels), drawn, 1e9 * drawn / n, floor,
      1e9 * floor / n, drawn / floor);
}

}  // namespace

int main(int argc, char** argv) {
  const size_t lines = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 400000;
  const size_t polygons = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : lines / 2;
  PolygonScratch scratch;
  const Batch b = make_shapes(lines, polygons, scratch);
  compare("polylines", b.lines, b.paints.data(), scratch);
  compare("polygons", b.polygons, b.paints.data() + b.lines.size(), scratch);
  return 0;
}
