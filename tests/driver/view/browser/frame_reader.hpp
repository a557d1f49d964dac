/*
 * Decodes one frame into the picture a test holds, using a small cursor over the bytes. The header
 * comes first, then the optional palette, then each rectangle's zlib data, which is inflated and
 * written pixel by pixel. Work is done in place, so a failed frame can leave the page partly
 * changed. The counts left in the page let a test judge how economical the frame was.
 */
#pragma once
// The frames as a page reads them (page_protocol.h), for the tests: each
// applied to the picture the page holds, checked as it goes.

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "driver/view/browser/frame_encoder.hpp"
#include "driver/view/browser/page_protocol.h"

namespace vel::driver::browser {

// A page's picture, and what the last frame applied to it held.
struct PagePicture {
  PictureCopy picture;
  int flags = 0;
  uint32_t seq = 0;
  int rectangles = 0;
  // The sum of the rectangles' areas, so overlapping ones count twice.
  int rectangle_pixels = 0;
};

struct Reader {
  std::span<const uint8_t> bytes;
  size_t at = 0;
  bool ok = true;
  // Reads n bytes, lowest first: 2A 00 00 00 gives 42. Running past the end returns 0, leaves the
  // position alone and clears ok for good, so callers can read several fields before checking.
  uint32_t take(int n) {
    if (at + static_cast<size_t>(n) > bytes.size()) {
      ok = false;
      return 0;
    }
    uint32_t v = 0;
    for (int i = 0; i < n; ++i) v |= uint32_t{bytes[at + static_cast<size_t>(i)]} << (8 * i);
    at += static_cast<size_t>(n);
    return v;
  }
};

// Applies a frame as the protocol says; the failure says what was wrong.
inline ::testing::AssertionResult apply_frame(std::span<const uint8_t> frame, PagePicture& page) {
  Reader r{frame};
  if (r.take(1) != 'F') return ::testing::AssertionFailure() << "not a frame";
  page.flags = static_cast<int>(r.take(1));
  page.seq = r.take(4);
  const int w = static_cast<int>(r.take(2)), h = static_cast<int>(r.take(2));
  PictureCopy& p = page.picture;
  if ((page.flags & VEL_PAGE_FRAME_WHOLE) != 0) {
    p.width = w;
    p.height = h;
    // Pixels decode to 0 to 15, so 0xEE marks any place that no rectangle covered.
    p.indices.assign(static_cast<size_t>(w * h), 0xEE);
  } else if (w != p.width || h != p.height) {
    return ::testing::AssertionFailure() << "a delta of another size";
  }
  if ((page.flags & VEL_PAGE_FRAME_PALETTE) != 0) {
    for (auto& c : p.colors) c = r.take(1) << 16 | r.take(1) << 8 | r.take(1);
  }
  page.rectangles = static_cast<int>(r.take(2));
  page.rectangle_pixels = 0;
  for (int i = 0; i < page.rectangles && r.ok; ++i) {
    const int x = static_cast<int>(r.take(2)), y = static_cast<int>(r.take(2));
    const int rw = static_cast<int>(r.take(2)), rh = static_cast<int>(r.take(2));
    const uint32_t n = r.take(4);
    if (!r.ok || x + rw > w || y + rh > h || r.at + n > frame.size()) {
      return ::testing::AssertionFailure() << "rectangle " << i << " is beyond the picture or the frame";
    }
    // Two pixels share a byte and each row starts on a fresh one: a width of 7 takes 4 bytes, the
    // last half unused.
    const size_t row_bytes = static_cast<size_t>(rw + 1) / 2;
    // The spare byte exposes data that inflates to more than the rows need; without it, one byte
    // too many could not be told from a full buffer by length.
    std::vector<uint8_t> rows(row_bytes * static_cast<size_t>(rh) + 1);
    uLongf length = rows.size();
    if (uncompress(rows.data(), &length, frame.data() + r.at, n) != Z_OK || length != rows.size() - 1) {
      return ::testing::AssertionFailure() << "rectangle " << i << " does not inflate to its rows";
    }
    r.at += n;
    for (int yy = 0; yy < rh; ++yy) {
      for (int xx = 0; xx < rw; ++xx) {
        const uint8_t b = rows[static_cast<size_t>(yy) * row_bytes + static_cast<size_t>(xx / 2)];
        // Even columns, counted from the rectangle's left edge, sit in the high four bits.
        p.indices[static_cast<size_t>((y + yy) * w + x + xx)] = (xx % 2 == 0) ? b >> 4 : b & 15;
      }
    }
    page.rectangle_pixels += rw * rh;
  }
  // Bytes left over after the last rectangle are as wrong as bytes that ran out.
  if (!r.ok || r.at != frame.size()) return ::testing::AssertionFailure() << "the frame's length is wrong";
  return ::testing::AssertionSuccess();
}

}  // namespace vel::driver::browser
