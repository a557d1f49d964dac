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
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

namespace vel::driver::raster {

enum class Coverage : uint8_t { kInk, kGap, kPattern };
inline constexpr int kCoverages = 3;

// A run as the list keeps it: its bucket tells its coverage and direction.
struct Run {
  int32_t line;      // row of a horizontal run, column of a vertical one
  int32_t from, to;  // half-open range along it
};

// A run with its coverage and direction, as the list hands it out.
struct Span {
  int32_t line;
  int32_t from, to;
  Coverage coverage;
  bool vertical;
};

// The runs of one bucket. It keeps its room between primitives, and room
// asked for ahead is not initialised, so a producer that knows how many runs
// it may add writes them with no check each.
class RunBuffer {
 public:
  void clear() { size_ = 0; }
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  const Run* begin() const { return data_.get(); }
  const Run* end() const { return data_.get() + size_; }
  const Run& operator[](size_t i) const { return data_[i]; }

  void push_back(const Run& r) {
    if (size_ == capacity_) grow(size_ + 1);
    data_[size_++] = r;
  }
  // Where the next n runs go; commit() then takes those written.
  Run* room(size_t n) {
    if (capacity_ - size_ < n) grow(size_ + n);
    return data_.get() + size_;
  }
  void commit(const Run* end) { size_ = static_cast<size_t>(end - data_.get()); }

 private:
  void grow(size_t need) {
    size_t capacity = capacity_ < 64 ? 64 : 2 * capacity_;
    if (capacity < need) capacity = need;
    std::unique_ptr<Run[]> data(new Run[capacity]);
    if (size_ != 0) std::memcpy(data.get(), data_.get(), size_ * sizeof(Run));
    data_ = std::move(data);
    capacity_ = capacity;
  }

  std::unique_ptr<Run[]> data_;
  size_t size_ = 0;
  size_t capacity_ = 0;
};

class SpanList {
 public:
  // Empties the list for a new primitive on a width x height raster.
  void begin(int width, int height) {
    for (auto& b : buckets_) b.clear();
    pixels_ = 0;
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
    push(y, x0, x1, c, false);
  }
  // Column x, rows [y0, y1).
  void vspan(int64_t x, int64_t y0, int64_t y1, Coverage c) {
    if (x < 0 || x >= width_) return;
    if (y0 < 0) y0 = 0;
    if (y1 > height_) y1 = height_;
    if (y0 >= y1) return;
    push(x, y0, y1, c, true);
  }
  // Columns [x0, x1) by rows [y0, y1), as clipped rows.
  void rect(int64_t x0, int64_t y0, int64_t x1, int64_t y1, Coverage c) {
    if (y0 < 0) y0 = 0;
    if (y1 > height_) y1 = height_;
    if (x0 < 0) x0 = 0;
    if (x1 > width_) x1 = width_;
    if (x0 >= x1) return;
    for (int64_t y = y0; y < y1; ++y) push(y, x0, x1, c, false);
  }
  void pixel(int64_t x, int64_t y, Coverage c) { hspan(y, x, x + 1, c); }
  // Row y, the n (at most 64) pixels from column x0: ink where bit i of bits
  // is set, gap elsewhere, as one run wherever the bits do not change.
  void bit_row(int64_t y, int64_t x0, uint64_t bits, int n) {
    const uint64_t columns = n >= 64 ? ~uint64_t{0} : (uint64_t{1} << n) - 1;
    uint64_t changes = (bits ^ (bits << 1)) & columns & ~uint64_t{1};
    for (int start = 0;;) {
      const int end = changes == 0 ? n : std::countr_zero(changes);
      hspan(y, x0 + start, x0 + end, (bits >> start) & 1u ? Coverage::kInk : Coverage::kGap);
      if (changes == 0) break;
      start = end;
      changes &= changes - 1;
    }
  }

  // Up to n ink and gap runs in one direction from a producer that has
  // clipped them already (on the raster, not empty): each is written with no
  // check and no branch, and the batch ends with its scope.
  class InkAndGap {
   public:
    InkAndGap(SpanList& list, bool vertical, size_t n)
        : list_(list),
          ink_bucket_(list.buckets_[index(Coverage::kInk, vertical)]),
          gap_bucket_(list.buckets_[index(Coverage::kGap, vertical)]),
          ink_(ink_bucket_.room(n)),
          gap_(gap_bucket_.room(n)) {}
    ~InkAndGap() {
      ink_bucket_.commit(ink_);
      gap_bucket_.commit(gap_);
      list_.pixels_ += pixels_;
    }
    InkAndGap(const InkAndGap&) = delete;
    InkAndGap& operator=(const InkAndGap&) = delete;

    // Written at the end of both buckets and kept by one: cheaper than a
    // choice that ink and gap, alternating along a dashed line, defeat.
    void add(int64_t line, int64_t from, int64_t to, Coverage c) {
      const size_t ink = c == Coverage::kInk;
      const Run r{static_cast<int32_t>(line), static_cast<int32_t>(from), static_cast<int32_t>(to)};
      *ink_ = r;
      *gap_ = r;
      ink_ += ink;
      gap_ += 1 - ink;
      pixels_ += static_cast<uint64_t>(to - from);
    }

   private:
    SpanList& list_;
    RunBuffer& ink_bucket_;
    RunBuffer& gap_bucket_;
    Run* ink_;
    Run* gap_;
    uint64_t pixels_ = 0;
  };

  // The same for runs all of one coverage.
  class OneCoverage {
   public:
    OneCoverage(SpanList& list, Coverage c, bool vertical, size_t n)
        : list_(list), bucket_(list.buckets_[index(c, vertical)]), next_(bucket_.room(n)) {}
    ~OneCoverage() {
      bucket_.commit(next_);
      list_.pixels_ += pixels_;
    }
    OneCoverage(const OneCoverage&) = delete;
    OneCoverage& operator=(const OneCoverage&) = delete;

    void add(int64_t line, int64_t from, int64_t to) {
      *next_++ = {static_cast<int32_t>(line), static_cast<int32_t>(from), static_cast<int32_t>(to)};
      pixels_ += static_cast<uint64_t>(to - from);
    }

   private:
    SpanList& list_;
    RunBuffer& bucket_;
    Run* next_;
    uint64_t pixels_ = 0;
  };

  // The producer guarantees no pixel is in two runs.
  void mark_disjoint() { disjoint_ = true; }

  // The runs of one coverage and direction.
  const RunBuffer& runs(Coverage c, bool vertical) const { return buckets_[index(c, vertical)]; }

  // Every run, bucket after bucket (for tests and the profile).
  class All {
   public:
    class iterator {
     public:
      iterator(const SpanList* list, size_t bucket, size_t i) : list_(list), bucket_(bucket), i_(i) { settle(); }
      Span operator*() const {
        const Run& r = list_->buckets_[bucket_][i_];
        return {r.line, r.from, r.to, static_cast<Coverage>(bucket_ / 2), bucket_ % 2 == 1};
      }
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
  uint64_t pixels() const { return pixels_; }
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

  void push(int64_t line, int64_t from, int64_t to, Coverage c, bool vertical) {
    buckets_[index(c, vertical)].push_back(
        {static_cast<int32_t>(line), static_cast<int32_t>(from), static_cast<int32_t>(to)});
    pixels_ += static_cast<uint64_t>(to - from);
  }

  std::array<RunBuffer, kBuckets> buckets_;
  uint64_t pixels_ = 0;  // counted as runs come, for the profile
  int width_ = 0;
  int height_ = 0;
  bool disjoint_ = false;
};

}  // namespace vel::driver::raster
