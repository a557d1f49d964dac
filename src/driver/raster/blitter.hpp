#pragma once
// The only code that writes pixels. Everything drawn reaches the surface from
// the producer of one primitive (a shape of shapes.hpp), as runs written at
// once, as a line's steps walked pixel by pixel (line_steps.hpp) or as its
// span list (or, for the cell array and clear, as single runs), and every
// path ends in one of two funnels, a pixel or a word of eight, which alone
// apply the writing mode and the fill tile.

#include <cstdint>
#include <cstdlib>
#include <memory>

#include "driver/looks/patterns.hpp"
#include "driver/looks/writing_mode.hpp"
#include "driver/raster/span_list.hpp"
#include "driver/raster/surface.hpp"

namespace vel::driver::raster {

using namespace looks;  // the vocabulary every workstation draws in

// How a primitive's pixels are painted.
struct Paint {
  uint8_t color = 1;
  WritingMode mode = WritingMode::kReplace;
  const Tile* tile = nullptr;  // for Coverage::kPattern
};

// Writing modes: replace paints ink in the colour and gaps in the background
// (index 0); transparent paints ink only; XOR flips the bits of the colour
// index (all four bits for colour 0) under the ink; reverse transparent paints
// the gaps only, in the colour.
class Blitter {
 public:
  explicit Blitter(Surface& surface) : surface_(surface) {}

  // Call after the surface was resized.
  void attach();
  // Gives back what draw() and write() keep between primitives (made again
  // when needed), for a blitter whose work other blitters take over.
  void release() {
    stamps_.reset();
    stamp_count_ = 0;
    kept_ink_.reset();
  }

  // Where each pixel painted is marked with the origin set last: an index of
  // the surface's size, or nullptr to keep none (then drawing costs what it
  // always did).
  void keep_origins(uint32_t* index) { origins_ = index; }
  void set_origin(uint32_t origin) { origin_ = origin; }

  // Limits draw() to the rows [top, bottom): two blitters with bands that do
  // not meet may draw at once, each touching only the bytes of its own rows.
  void set_band(int top, int bottom) {
    band_top_ = top;
    band_bottom_ = bottom;
  }

  // What a draw wrote: runs and pixels, for the profile.
  struct Written {
    uint64_t runs = 0, pixels = 0;
  };

  // Draws a shape (one of shapes.hpp) as if each pixel of its set were written
  // once with the strongest coverage that holds it. Where writing its runs at
  // once in the order they come is that (a shape whose runs never meet; in
  // replace and transparent mode, writing twice is writing once, so only the
  // order matters: a shape with ink and gap in any order has its gaps written
  // first and its ink after), the runs go straight to the pixels; otherwise
  // through spans, the span list kept by the caller, and write().
  template <class Shape>
  Written draw(const Shape& shape, const Paint& paint, SpanList& spans);

  // Writes a primitive's pixel set as if each pixel were written once, with
  // the strongest coverage that holds it: ink, then pattern, then gap. Where
  // the list may overlap itself and writing a pixel twice would differ from
  // that (XOR; reverse transparent with more than one coverage), a stamp per
  // pixel remembers the primitive that wrote it.
  void write(const SpanList& list, const Paint& paint);

  // One horizontal run, already clipped, with no overlap to care about.
  void hspan(int y, int x0, int x1, Coverage coverage, const Paint& paint);
  // A clipped rectangle [x0, x1) x [y0, y1) of disjoint rows.
  void rect(int x0, int y0, int x1, int y1, Coverage coverage, const Paint& paint);

 private:
  // kMarks: the variants that mark origins, out of line.
  template <class Shape>
  [[gnu::noinline]] Written draw_marking(const Shape& shape, const Paint& paint, SpanList& spans);
  template <bool kMarks>
  void write_with(const SpanList& list, const Paint& paint);
  [[gnu::noinline]] void write_marking(const SpanList& list, const Paint& paint);
  template <bool kMarks>
  void rect_with(int x0, int y0, int x1, int y1, Coverage coverage, const Paint& paint);
  [[gnu::noinline]] void rect_marking(int x0, int y0, int x1, int y1, Coverage coverage, const Paint& paint);
  template <WritingMode M, bool kMarks>
  void direct(const SpanList& list, const Paint& paint);
  template <WritingMode M, bool kMarks>
  void stamped(const SpanList& list, const Paint& paint);
  void next_epoch();

  // The pixels of the band, as the funnels' stages take them.
  struct BandTarget {
    uint8_t* base;
    size_t width, size;
    int top, bottom;
  };
  BandTarget band() const;

  Surface& surface_;
  int band_top_ = 0, band_bottom_ = -1;  // bottom -1: every row to the last
  struct Free {
    void operator()(uint8_t* p) const { std::free(p); }
  };
  std::unique_ptr<uint8_t[], Free> stamps_;  // per pixel: the epoch that last wrote it
  size_t stamp_count_ = 0;
  uint8_t epoch_ = 0;
  // The ink of a shape drawn gaps first, kept to be written after (indices
  // into the raster); a shape with more ink is drawn a second time instead.
  static constexpr size_t kKeptInk = size_t{1} << 14;
  std::unique_ptr<uint32_t[]> kept_ink_;
  uint32_t* origins_ = nullptr;
  uint32_t origin_ = 0;
};

}  // namespace vel::driver::raster
