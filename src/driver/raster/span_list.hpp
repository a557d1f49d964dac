#pragma once
// The pixel set of one primitive: horizontal and vertical runs, each marked
// ink, gap (the footprint that is not ink: line type gaps, hollow interiors,
// the cell behind bitmap text) or pattern (ink or gap by the fill tile at the
// absolute pixel). Runs are clipped to the raster as they are added, so the
// blitter never checks bounds. A list may overlap itself unless its producer
// marks it disjoint; the blitter then makes each pixel count once.

#include <cstdint>
#include <vector>

namespace vel::driver::raster {

enum class Coverage : uint8_t { kInk, kGap, kPattern };

struct Span {
  int32_t line;      // row of a horizontal run, column of a vertical one
  int32_t from, to;  // half-open range along it
  Coverage coverage;
  bool vertical;
};

class SpanList {
 public:
  // Empties the list for a new primitive on a width x height raster.
  void begin(int width, int height) {
    spans_.clear();
    width_ = width;
    height_ = height;
    disjoint_ = false;
    kinds_ = 0;
  }

  // Row y, columns [x0, x1).
  void hspan(int64_t y, int64_t x0, int64_t x1, Coverage c) {
    if (y < 0 || y >= height_) return;
    if (x0 < 0) x0 = 0;
    if (x1 > width_) x1 = width_;
    if (x0 >= x1) return;
    push(static_cast<int32_t>(y), static_cast<int32_t>(x0), static_cast<int32_t>(x1), c, false);
  }
  // Column x, rows [y0, y1).
  void vspan(int64_t x, int64_t y0, int64_t y1, Coverage c) {
    if (x < 0 || x >= width_) return;
    if (y0 < 0) y0 = 0;
    if (y1 > height_) y1 = height_;
    if (y0 >= y1) return;
    push(static_cast<int32_t>(x), static_cast<int32_t>(y0), static_cast<int32_t>(y1), c, true);
  }
  // Columns [x0, x1) by rows [y0, y1), as clipped rows.
  void rect(int64_t x0, int64_t y0, int64_t x1, int64_t y1, Coverage c) {
    if (y0 < 0) y0 = 0;
    if (y1 > height_) y1 = height_;
    for (int64_t y = y0; y < y1; ++y) hspan(y, x0, x1, c);
  }
  void pixel(int64_t x, int64_t y, Coverage c) { hspan(y, x, x + 1, c); }

  // The producer guarantees no pixel is in two runs.
  void mark_disjoint() { disjoint_ = true; }

  const std::vector<Span>& spans() const { return spans_; }
  bool disjoint() const { return disjoint_; }
  bool has(Coverage c) const { return (kinds_ >> static_cast<int>(c)) & 1u; }
  bool empty() const { return spans_.empty(); }
  int width() const { return width_; }
  int height() const { return height_; }

 private:
  void push(int32_t line, int32_t from, int32_t to, Coverage c, bool vertical) {
    spans_.push_back({line, from, to, c, vertical});
    kinds_ = static_cast<uint8_t>(kinds_ | (1u << static_cast<int>(c)));
  }

  std::vector<Span> spans_;  // kept between primitives: no allocation once warm
  int width_ = 0;
  int height_ = 0;
  bool disjoint_ = false;
  uint8_t kinds_ = 0;
};

}  // namespace vel::driver::raster
