#pragma once
// The frames a page is sent (page_protocol.h): what changed from one picture
// to the next as a few rectangles of packed pixels, each compressed on its
// own, or the whole picture for a page that starts afresh. Changed rows are
// gathered into bands, each as wide as its rows' changes together; a row
// joins the band above it while that costs fewer pixels than a rectangle of
// its own would, and a frame that would still hold too many rectangles is
// banded again with rectangles made dearer, until few enough remain.

#include <zlib.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "driver/picture_display.hpp"

namespace vel::driver::browser {

// A picture copied out of the workstation's, for another thread to read.
struct PictureCopy {
  std::vector<uint8_t> indices;
  std::array<uint32_t, kPictureColors> colors{};
  int width = 0, height = 0;

  // Takes picture's pixels and palette, reusing the room already had.
  void assign(const Picture& picture);
  bool empty() const { return width <= 0 || height <= 0; }
};

class FrameEncoder {
 public:
  // The most rectangles a frame holds.
  static constexpr int kMaxRectangles = 32;
  // The largest picture a frame can say (its sizes are 16 bits).
  static constexpr int kMaxSide = 0xFFFF;

  FrameEncoder();
  ~FrameEncoder();
  FrameEncoder(const FrameEncoder&) = delete;
  FrameEncoder& operator=(const FrameEncoder&) = delete;

  // The frame seq that takes a page holding before to now: the rectangles
  // that changed and the palette when it changed, or the whole picture when
  // the size did (or before is empty). Empty when nothing changed, or now is
  // empty or too large. The bytes stay valid until the next call.
  std::span<const uint8_t> delta(const PictureCopy& before, const PictureCopy& now, uint32_t seq);
  // The whole picture and its palette as frame seq.
  std::span<const uint8_t> key(const PictureCopy& now, uint32_t seq);

 private:
  // A rectangle of pixels, its ends exclusive.
  struct Box {
    int x0, y0, x1, y1;
    int64_t area() const { return int64_t{x1 - x0} * (y1 - y0); }
  };

  void find_changed_rows(const PictureCopy& before, const PictureCopy& now);
  void band(int64_t rectangle_cost);
  void begin(const PictureCopy& now, uint32_t seq, uint8_t flags, int rectangles);
  bool add_rectangle(const PictureCopy& now, const Box& box);
  void put(const void* bytes, size_t n);
  void put16(int v);
  void put32(uint32_t v);
  void ensure(size_t more);

  z_stream z_{};
  bool z_ready_ = false;
  // The frame being made: out_ grows to the largest frame yet, used_ bytes of
  // it hold this one.
  std::vector<uint8_t> out_;
  size_t used_ = 0;
  std::vector<uint8_t> packed_;  // one rectangle's rows, two pixels a byte
  std::vector<Box> rows_;        // each row's changed columns; x0 == x1 for none
  std::vector<Box> boxes_;
};

}  // namespace vel::driver::browser
