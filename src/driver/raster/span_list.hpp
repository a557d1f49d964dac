#pragma once
// The pixel set of one primitive: horizontal and vertical runs, each marked
// ink, gap (the footprint that is not ink: line type gaps, hollow interiors,
// the cell behind bitmap text) or pattern (ink or gap by the fill tile at the
// absolute pixel). Runs are clipped to the raster as they are added, so the
// blitter never checks bounds. A list may overlap itself unless its producer
// marks it disjoint; the blitter then makes each pixel count once.
//
// Runs are kept in one bucket per coverage and direction, so the blitter
// writes each bucket in a tight loop with no decision per run.

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace vel::driver::raster {

enum class Coverage : uint8_t { kInk, kGap, kPattern };
inline constexpr int kCoverages = 3;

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
    for (auto& b : buckets_) b.clear();
    width_ = width;
    height_ = height;
    disjoint_ = false;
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
    if (x0 < 0) x0 = 0;
    if (x1 > width_) x1 = width_;
    if (x0 >= x1) return;
    for (int64_t y = y0; y < y1; ++y)
      push(static_cast<int32_t>(y), static_cast<int32_t>(x0), static_cast<int32_t>(x1), c, false);
  }
  void pixel(int64_t x, int64_t y, Coverage c) { hspan(y, x, x + 1, c); }

  // The producer guarantees no pixel is in two runs.
  void mark_disjoint() { disjoint_ = true; }

  // The runs of one coverage and direction.
  const std::vector<Span>& runs(Coverage c, bool vertical) const { return buckets_[index(c, vertical)]; }

  // Every run, bucket after bucket (for tests and the profile).
  class All {
   public:
    class iterator {
     public:
      iterator(const SpanList* list, size_t bucket, size_t i) : list_(list), bucket_(bucket), i_(i) { settle(); }
      const Span& operator*() const { return list_->buckets_[bucket_][i_]; }
      iterator& operator++() {
        ++i_;
        settle();
        return *this;
      }
      bool operator==(const iterator& o) const { return bucket_ == o.bucket_ && i_ == o.i_; }

     private:
      void settle() {
        while (bucket_ < kBuckets && i_ >= list_->buckets_[bucket_].size()) {
          ++bucket_;
          i_ = 0;
        }
      }
      const SpanList* list_;
      size_t bucket_, i_;
    };
    explicit All(const SpanList* list) : list_(list) {}
    iterator begin() const { return iterator(list_, 0, 0); }
    iterator end() const { return iterator(list_, kBuckets, 0); }
    size_t size() const { return list_->size(); }

   private:
    const SpanList* list_;
  };
  All spans() const { return All(this); }

  size_t size() const {
    size_t n = 0;
    for (const auto& b : buckets_) n += b.size();
    return n;
  }
  // The pixels of all runs together, counting overlaps as often as they occur.
  uint64_t pixels() const {
    uint64_t n = 0;
    for (const auto& b : buckets_)
      for (const Span& s : b) n += static_cast<uint64_t>(s.to - s.from);
    return n;
  }
  bool disjoint() const { return disjoint_; }
  bool has(Coverage c) const { return !runs(c, false).empty() || !runs(c, true).empty(); }
  bool empty() const {
    for (const auto& b : buckets_)
      if (!b.empty()) return false;
    return true;
  }
  int width() const { return width_; }
  int height() const { return height_; }

 private:
  static constexpr size_t kBuckets = 2 * kCoverages;
  static size_t index(Coverage c, bool vertical) { return static_cast<size_t>(c) * 2 + (vertical ? 1 : 0); }

  void push(int32_t line, int32_t from, int32_t to, Coverage c, bool vertical) {
    buckets_[index(c, vertical)].push_back({line, from, to, c, vertical});
  }

  std::array<std::vector<Span>, kBuckets> buckets_;  // kept between primitives: no allocation once warm
  int width_ = 0;
  int height_ = 0;
  bool disjoint_ = false;
};

}  // namespace vel::driver::raster
