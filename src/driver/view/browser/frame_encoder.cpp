#include "driver/view/browser/frame_encoder.hpp"

#include <algorithm>
#include <cstring>

#include "driver/view/browser/page_protocol.h"

namespace vel::driver::browser {
namespace {

// What a rectangle of its own costs, as the pixels a band could have grown by
// instead: its header and the compressed stream's own bytes.
constexpr int64_t kRectangleCost = 64;

// The first column where the rows differ, or n where they do not.
int first_difference(const uint8_t* a, const uint8_t* b, int n) {
  int i = 0;
  for (; i + 8 <= n; i += 8) {
    uint64_t wa, wb;
    std::memcpy(&wa, a + i, 8);
    std::memcpy(&wb, b + i, 8);
    if (wa != wb) break;
  }
  while (i < n && a[i] == b[i]) ++i;
  return i;
}

// One past the last column where the rows differ, from a row that differs.
int last_difference(const uint8_t* a, const uint8_t* b, int n) {
  int i = n;
  while (i >= 8) {
    uint64_t wa, wb;
    std::memcpy(&wa, a + i - 8, 8);
    std::memcpy(&wb, b + i - 8, 8);
    if (wa != wb) break;
    i -= 8;
  }
  while (i > 0 && a[i - 1] == b[i - 1]) --i;
  return i;
}

}  // namespace

void PictureCopy::assign(const Picture& picture) {
  width = picture.width;
  height = picture.height;
  const size_t n = empty() ? 0 : static_cast<size_t>(width) * static_cast<size_t>(height);
  indices.assign(picture.indices, picture.indices + (picture.indices != nullptr ? n : 0));
  if (indices.size() != n) indices.assign(n, 0);
  if (picture.colors != nullptr) std::copy_n(picture.colors, kPictureColors, colors.begin());
}

FrameEncoder::FrameEncoder() { z_ready_ = deflateInit(&z_, 1) == Z_OK; }

FrameEncoder::~FrameEncoder() {
  if (z_ready_) deflateEnd(&z_);
}

void FrameEncoder::ensure(size_t more) {
  if (out_.size() < used_ + more) out_.resize(used_ + more);
}

void FrameEncoder::put(const void* bytes, size_t n) {
  ensure(n);
  std::memcpy(out_.data() + used_, bytes, n);
  used_ += n;
}

void FrameEncoder::put16(int v) {
  const uint8_t b[2] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)};
  put(b, 2);
}

void FrameEncoder::put32(uint32_t v) {
  const uint8_t b[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
                        static_cast<uint8_t>(v >> 24)};
  put(b, 4);
}

void FrameEncoder::begin(const PictureCopy& now, uint32_t seq, uint8_t flags, int rectangles) {
  used_ = 0;
  const uint8_t head[2] = {'F', flags};
  put(head, 2);
  put32(seq);
  put16(now.width);
  put16(now.height);
  if ((flags & VEL_PAGE_FRAME_PALETTE) != 0) {
    uint8_t rgb[3 * kPictureColors];
    for (int i = 0; i < kPictureColors; ++i) {
      rgb[3 * i] = static_cast<uint8_t>(now.colors[i] >> 16);
      rgb[3 * i + 1] = static_cast<uint8_t>(now.colors[i] >> 8);
      rgb[3 * i + 2] = static_cast<uint8_t>(now.colors[i]);
    }
    put(rgb, sizeof rgb);
  }
  put16(rectangles);
}

// The box's rows packed two pixels a byte (an odd last pixel in a high nibble
// of its own), then compressed straight into the frame after its length.
bool FrameEncoder::add_rectangle(const PictureCopy& now, const Box& box) {
  const int w = box.x1 - box.x0;
  const size_t row_bytes = static_cast<size_t>(w + 1) / 2;
  packed_.resize(row_bytes * static_cast<size_t>(box.y1 - box.y0));
  uint8_t* p = packed_.data();
  for (int y = box.y0; y < box.y1; ++y) {
    const uint8_t* row = now.indices.data() + static_cast<size_t>(y) * static_cast<size_t>(now.width) + box.x0;
    int x = 0;
    for (; x + 1 < w; x += 2) *p++ = static_cast<uint8_t>((row[x] & 15) << 4 | (row[x + 1] & 15));
    if (x < w) *p++ = static_cast<uint8_t>((row[x] & 15) << 4);
  }
  put16(box.x0);
  put16(box.y0);
  put16(w);
  put16(box.y1 - box.y0);
  if (!z_ready_ || deflateReset(&z_) != Z_OK) return false;
  const size_t bound = deflateBound(&z_, static_cast<uLong>(packed_.size()));
  const size_t length_at = used_;
  ensure(4 + bound);
  used_ += 4;
  z_.next_in = packed_.data();
  z_.avail_in = static_cast<uInt>(packed_.size());
  z_.next_out = out_.data() + used_;
  z_.avail_out = static_cast<uInt>(bound);
  if (deflate(&z_, Z_FINISH) != Z_STREAM_END) return false;
  const size_t n = bound - z_.avail_out;
  used_ = length_at;
  put32(static_cast<uint32_t>(n));
  used_ += n;
  return true;
}

void FrameEncoder::find_changed_rows(const PictureCopy& before, const PictureCopy& now) {
  const int w = now.width;
  rows_.resize(static_cast<size_t>(now.height));
  for (int y = 0; y < now.height; ++y) {
    const size_t at = static_cast<size_t>(y) * static_cast<size_t>(w);
    const uint8_t* a = before.indices.data() + at;
    const uint8_t* b = now.indices.data() + at;
    const int x0 = first_difference(a, b, w);
    const int x1 = x0 == w ? w : last_difference(a, b, w);
    rows_[static_cast<size_t>(y)] = {x0, y, x1, y + 1};
  }
}

// Each changed row joins the band above it (widening it to both rows'
// changes, and taking the unchanged rows between) while that adds no more
// pixels than a rectangle of its own would cost.
void FrameEncoder::band(int64_t rectangle_cost) {
  boxes_.clear();
  for (const Box& row : rows_) {
    if (row.x0 >= row.x1) continue;
    if (!boxes_.empty()) {
      Box& b = boxes_.back();
      const Box joined{std::min(b.x0, row.x0), b.y0, std::max(b.x1, row.x1), row.y1};
      if (joined.area() <= b.area() + row.area() + rectangle_cost) {
        b = joined;
        continue;
      }
    }
    boxes_.push_back(row);
  }
}

std::span<const uint8_t> FrameEncoder::delta(const PictureCopy& before, const PictureCopy& now, uint32_t seq) {
  if (before.empty() || before.width != now.width || before.height != now.height) return key(now, seq);
  if (now.width > kMaxSide || now.height > kMaxSide) return {};
  find_changed_rows(before, now);
  // Dearer rectangles merge more; at the picture's own area every band is one.
  const int64_t whole = int64_t{now.width} * now.height;
  for (int64_t cost = kRectangleCost;; cost *= 4) {
    band(cost);
    if (boxes_.size() <= kMaxRectangles || cost > whole) break;
  }
  const bool palette = before.colors != now.colors;
  if (boxes_.empty() && !palette) return {};
  begin(now, seq, palette ? VEL_PAGE_FRAME_PALETTE : 0, static_cast<int>(boxes_.size()));
  for (const Box& b : boxes_) {
    if (!add_rectangle(now, b)) return {};
  }
  return {out_.data(), used_};
}

std::span<const uint8_t> FrameEncoder::key(const PictureCopy& now, uint32_t seq) {
  if (now.empty() || now.width > kMaxSide || now.height > kMaxSide) return {};
  begin(now, seq, VEL_PAGE_FRAME_WHOLE | VEL_PAGE_FRAME_PALETTE, 1);
  if (!add_rectangle(now, Box{0, 0, now.width, now.height})) return {};
  return {out_.data(), used_};
}

}  // namespace vel::driver::browser
