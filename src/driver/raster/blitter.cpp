#include "driver/raster/blitter.hpp"

#include <algorithm>
#include <climits>
#include <cstddef>
#include <array>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>

#include "driver/raster/line_steps.hpp"
#include "driver/raster/shapes.hpp"

namespace vel::driver::raster {
namespace {

constexpr uint64_t kOnes = 0x0101010101010101ull;
constexpr uint64_t kAll = ~uint64_t{0};

// The paint of one primitive as the funnels use it: the colour and the XOR
// bits (all four for colour 0), alone and in every byte of a word, and the
// tile. A stage keeps it as a local, which the pixel stores cannot alias, so
// none of it is reloaded after a store.
struct Brush {
  explicit Brush(const Paint& paint)
      : color(paint.color),
        flip(paint.color != 0 ? paint.color : 0x0F),
        colors(color * kOnes),
        flips(flip * kOnes),
        tile(paint.tile != nullptr ? paint.tile : &solid_tile()) {}
  static constexpr bool kMarks = false;
  uint8_t color, flip;
  uint64_t colors, flips;
  const Tile* tile;  // for Coverage::kPattern
};

// The brush of a blitter that keeps origins: each pixel it paints is marked
// with the primitive's origin too. Which of the two a primitive gets is
// chosen once, so drawing without origins does exactly what it did before.
struct MarkingBrush : Brush {
  MarkingBrush(const Paint& paint, uint32_t* index, const uint8_t* pixels, uint32_t mark)
      : Brush(paint), origins(index), base(pixels), origin(mark) {}
  static constexpr bool kMarks = true;
  // The pixel at px.
  void mark(const uint8_t* px) const { origins[px - base] = origin; }
  // The n pixels from p whose byte of painted is set.
  void mark(const uint8_t* p, const void* painted, size_t n) const {
    unsigned char bytes[8];
    std::memcpy(bytes, painted, n);
    uint32_t* const o = origins + (p - base);
    for (size_t k = 0; k < n; ++k)
      if (bytes[k] != 0) o[k] = origin;
  }
  uint32_t* origins;    // one per pixel of the surface
  const uint8_t* base;  // the surface's first pixel
  uint32_t origin;
};

// Byte k of entry b is 0xFF when bit k of b is set: eight tile bits as a mask
// of eight pixels, the same in memory order whatever the byte order.
struct ExpandTable {
  std::array<std::array<uint8_t, 8>, 256> bytes;
};
constexpr ExpandTable make_expand() {
  ExpandTable t{};
  for (int b = 0; b < 256; ++b)
    for (int k = 0; k < 8; ++k) t.bytes[b][k] = (b >> k) & 1 ? 0xFF : 0;
  return t;
}
constexpr ExpandTable kExpand = make_expand();

// The first n (0 to 8) bytes of a word set, in memory order.
constexpr std::array<uint8_t, 16> kFirstBytes = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
inline uint64_t first_bytes(int32_t n) {
  uint64_t v;
  std::memcpy(&v, kFirstBytes.data() + 8 - n, 8);
  return v;
}

// Whether coverage C changes any pixel under mode M. The stamped stage calls
// the funnels for the others too: there a pixel that stays as it was must
// still be marked written.
template <WritingMode M, Coverage C>
constexpr bool changes_pixels() {
  if constexpr (C == Coverage::kInk) return M != WritingMode::kReverseTransparent;
  if constexpr (C == Coverage::kGap) return M == WritingMode::kReplace || M == WritingMode::kReverseTransparent;
  return true;
}

// Whether the word coverage C writes under mode M is the same whatever was
// there: then a run can be written as overlapping stores, and the old pixels
// are never read.
template <WritingMode M, Coverage C>
constexpr bool opaque() {
  return M == WritingMode::kReplace || (M == WritingMode::kTransparent && C == Coverage::kInk) ||
         (M == WritingMode::kReverseTransparent && C == Coverage::kGap);
}

// The two funnels. Every pixel write goes through one of them, so the
// writing modes and the fill tile are applied here and nowhere else.

// Whether mode M paints a pixel, ink or not: what it leaves alone keeps its
// origin.
template <WritingMode M>
constexpr bool paints(bool ink) {
  if constexpr (M == WritingMode::kReplace) return true;
  if constexpr (M == WritingMode::kReverseTransparent) return !ink;
  return ink;
}

// A pixel under mode M, ink or not.
template <WritingMode M, class B>
inline void put_pixel(uint8_t& px, bool ink, const B& b) {
  if constexpr (M == WritingMode::kReplace) px = ink ? b.color : 0;
  if constexpr (M == WritingMode::kTransparent) {
    if (ink) px = b.color;
  }
  if constexpr (M == WritingMode::kXor) {
    if (ink) px ^= b.flip;
  }
  if constexpr (M == WritingMode::kReverseTransparent) {
    if (!ink) px = b.color;
  }
  if constexpr (B::kMarks) {
    if (paints<M>(ink)) b.mark(&px);
  }
}

// Pixel (x, y), of coverage C, under mode M.
template <WritingMode M, Coverage C, class B>
inline void put_pixel(uint8_t& px, int32_t x, int32_t y, const B& b) {
  put_pixel<M>(px, C == Coverage::kInk || (C == Coverage::kPattern && b.tile->ink(x, y)), b);
}

// A word of pixels at p under mode M: eight, or four for the short runs of
// the opaque writes. Only the pixels whose byte of cover is 0xFF are
// written; the others keep their value. ink says, a byte a pixel, which are
// ink. Covered whole and opaque, the word is a plain store.
template <WritingMode M, typename Word = uint64_t, class B>
inline void put_word(uint8_t* p, Word cover, Word ink, const B& b) {
  const Word colors = static_cast<Word>(b.colors), flips = static_cast<Word>(b.flips);
  Word px;
  std::memcpy(&px, p, sizeof(Word));
  Word out = px;
  if constexpr (M == WritingMode::kReplace) out = (px & ~cover) | (colors & ink & cover);
  if constexpr (M == WritingMode::kTransparent) out = (px & ~(ink & cover)) | (colors & ink & cover);
  if constexpr (M == WritingMode::kXor) out = px ^ (flips & ink & cover);
  if constexpr (M == WritingMode::kReverseTransparent) out = (px & ~(~ink & cover)) | (colors & ~ink & cover);
  std::memcpy(p, &out, sizeof(Word));
  if constexpr (B::kMarks) {
    Word painted = ink & cover;
    if constexpr (M == WritingMode::kReplace) painted = cover;
    if constexpr (M == WritingMode::kReverseTransparent) painted = ~ink & cover;
    b.mark(p, &painted, sizeof(Word));
  }
}

// The word of pixels of row y from column x, at p, of coverage C.
template <WritingMode M, Coverage C, typename Word = uint64_t, class B>
inline void put_word(uint8_t* p, Word cover, int32_t x, int32_t y, const B& b) {
  Word ink = C == Coverage::kInk ? static_cast<Word>(kAll) : 0;
  if constexpr (C == Coverage::kPattern) {
    const uint32_t bits = b.tile->rows[y & 15] * 0x10001u;  // two periods, so any 8 from x & 15 are in it
    std::memcpy(&ink, kExpand.bytes[(bits >> (x & 15)) & 0xFF].data(), sizeof(Word));
  }
  put_word<M, Word>(p, cover, ink, b);
}

// Where the runs go: the pixels, their row length and their number (or where
// the band ends), and for the span list's runs the band's rows [top, bottom).
struct Target {
  uint8_t* base;
  size_t width, size;
  int32_t top = 0, bottom = INT32_MAX;
};

// Columns [from, to) of row y. Opaque, a run is written as overlapping
// pixels or words: short runs, the most common by far, take one word or two
// or three stores and no loop. Otherwise each pixel is written once, as XOR needs,
// eight pixels a word and the rest as one word covered up to the end of the
// run (which may reach into the next row and leaves it as it was), or pixel
// by pixel in the raster's last eight bytes.
template <WritingMode M, Coverage C, class B>
inline void put_row(Target t, int32_t y, int32_t from, int32_t to, const B& b) {
  const size_t start = static_cast<size_t>(y) * t.width;
  uint8_t* const row = t.base + start;
  if constexpr (opaque<M, C>()) {
    const uint32_t n = static_cast<uint32_t>(to - from);
    // A short run within the band's last word is one word covered up to its
    // end: no branch on its length, which is as good as random.
    if (n <= 8 && start + static_cast<size_t>(from) + 8 <= t.size) {
      put_word<M, C>(row + from, first_bytes(static_cast<int32_t>(n)), from, y, b);
      return;
    }
    if (n <= 3) {
      const int32_t mid = from + static_cast<int32_t>(n / 2);
      put_pixel<M, C>(row[from], from, y, b);
      put_pixel<M, C>(row[mid], mid, y, b);
      put_pixel<M, C>(row[to - 1], to - 1, y, b);
    } else if (n <= 8) {
      put_word<M, C, uint32_t>(row + from, ~uint32_t{0}, from, y, b);
      put_word<M, C, uint32_t>(row + to - 4, ~uint32_t{0}, to - 4, y, b);
    } else {
      for (int32_t x = from; x + 8 < to; x += 8) put_word<M, C>(row + x, kAll, x, y, b);
      put_word<M, C>(row + to - 8, kAll, to - 8, y, b);
    }
    return;
  }
  int32_t x = from;
  for (; x + 8 <= to; x += 8) put_word<M, C>(row + x, kAll, x, y, b);
  if (x == to) return;
  if (start + static_cast<size_t>(x) + 8 <= t.size) {
    put_word<M, C>(row + x, first_bytes(to - x), x, y, b);
  } else {
    for (; x < to; ++x) put_pixel<M, C>(row[x], x, y, b);
  }
}

// Rows [from, to) of column x.
template <WritingMode M, Coverage C, class B>
inline void put_column(Target t, int32_t x, int32_t from, int32_t to, const B& b) {
  uint8_t* p = t.base + static_cast<size_t>(from) * t.width + static_cast<size_t>(x);
  int32_t y = from;
  for (int32_t n = to - from; n > 0; --n, ++y, p += t.width) put_pixel<M, C>(*p, x, y, b);
}

// One bucket of runs, each run whole within the band.
template <WritingMode M, Coverage C, class B>
inline void put_runs(Target t, const RunBuffer& runs, bool vertical, const B& b) {
  if (vertical) {
    for (const Run& s : runs) {
      const int32_t from = std::max(s.from, t.top), to = std::min(s.to, t.bottom);
      if (from < to) put_column<M, C>(t, s.line, from, to, b);
    }
  } else {
    for (const Run& s : runs)
      if (s.line >= t.top && s.line < t.bottom) put_row<M, C>(t, s.line, s.from, s.to, b);
  }
}

// One bucket pixel by pixel through the stamps: a pixel already written by
// this primitive is left alone.
template <WritingMode M, Coverage C, class B>
inline void put_stamped_runs(Target t, uint8_t* stamps, uint8_t epoch, const RunBuffer& runs, bool vertical,
                             const B& b) {
  const size_t stride = vertical ? t.width : 1;
  for (const Run& s : runs) {
    const int32_t line = s.line;
    int32_t from = s.from, to = s.to;
    if (vertical) {
      from = std::max(from, t.top);
      to = std::min(to, t.bottom);
    } else if (line < t.top || line >= t.bottom) {
      continue;
    }
    size_t index = vertical ? static_cast<size_t>(from) * t.width + static_cast<size_t>(line)
                            : static_cast<size_t>(line) * t.width + static_cast<size_t>(from);
    for (int32_t i = from; i < to; ++i, index += stride) {
      if (stamps[index] == epoch) continue;
      stamps[index] = epoch;
      if (vertical) put_pixel<M, C>(t.base[index], line, i, b);
      else put_pixel<M, C>(t.base[index], i, line, b);
    }
  }
}

// Calls f with the mode, or the coverage, as a constant.
template <typename F>
void with_mode(WritingMode mode, F&& f) {
  switch (mode) {
    case WritingMode::kReplace: f(std::integral_constant<WritingMode, WritingMode::kReplace>{}); break;
    case WritingMode::kTransparent: f(std::integral_constant<WritingMode, WritingMode::kTransparent>{}); break;
    case WritingMode::kXor: f(std::integral_constant<WritingMode, WritingMode::kXor>{}); break;
    case WritingMode::kReverseTransparent:
      f(std::integral_constant<WritingMode, WritingMode::kReverseTransparent>{});
      break;
  }
}
// The brush of paint: with kMarks, one that marks origins.
template <bool kMarks>
auto make_brush(const Paint& paint, uint32_t* origins, const uint8_t* pixels, uint32_t origin) {
  if constexpr (kMarks) return MarkingBrush(paint, origins, pixels, origin);
  else return Brush(paint);
}
template <typename F>
void with_coverage(Coverage coverage, F&& f) {
  switch (coverage) {
    case Coverage::kInk: f(std::integral_constant<Coverage, Coverage::kInk>{}); break;
    case Coverage::kGap: f(std::integral_constant<Coverage, Coverage::kGap>{}); break;
    case Coverage::kPattern: f(std::integral_constant<Coverage, Coverage::kPattern>{}); break;
  }
}

// The output a shape is drawn into when its runs are written at once: the
// same calls as the span list's, each run clipped as the list clips it and
// written through the funnels as it comes, in one of three passes. A shape
// whose ink and gap may meet in any order (in replace mode) is drawn gaps
// first with its ink kept aside, as pixel positions, and the ink written
// after, so that ink wins whatever the order and no pixel is read; should
// the ink not fit aside, the shape is drawn again for its ink alone.
enum class Pass : uint8_t { kEverything, kGapsKeepingInk, kInkOnly };

// The rows a blitter draws: [top, bottom).
struct Band {
  int top, bottom;
};

template <WritingMode M, Pass kPass = Pass::kEverything>
class DirectRuns {
 public:
  // The producer clips to width x height; the runs are clipped to the band.
  DirectRuns(Target t, const Brush& b, int width, int height, Band band)
      : t_(t), b_(b), width_(width), height_(height), top_(band.top), bottom_(band.bottom) {}
  // Where kGapsKeepingInk keeps the ink: [kept, end).
  DirectRuns(Target t, const Brush& b, int width, int height, Band band, uint32_t* kept, uint32_t* end)
      : t_(t),
        b_(b),
        width_(width),
        height_(height),
        top_(band.top),
        bottom_(band.bottom),
        kept_(kept),
        kept_end_(end) {}
  // The end of the ink kept, or nullptr when it did not fit.
  uint32_t* kept() const { return overflow_ ? nullptr : kept_; }

  int width() const { return width_; }
  int height() const { return height_; }
  Blitter::Written written() const { return written_; }

  void hspan(int64_t y, int64_t x0, int64_t x1, Coverage c) {
    if (y < top_ || y >= bottom_) return;
    if (x0 < 0) x0 = 0;
    if (x1 > width_) x1 = width_;
    if (x0 >= x1) return;
    row(static_cast<int32_t>(y), static_cast<int32_t>(x0), static_cast<int32_t>(x1), c);
  }
  void vspan(int64_t x, int64_t y0, int64_t y1, Coverage c) {
    if (x < 0 || x >= width_) return;
    if (y0 < top_) y0 = top_;
    if (y1 > bottom_) y1 = bottom_;
    if (y0 >= y1) return;
    column(static_cast<int32_t>(x), static_cast<int32_t>(y0), static_cast<int32_t>(y1), c);
  }
  void rect(int64_t x0, int64_t y0, int64_t x1, int64_t y1, Coverage c) {
    if (y0 < top_) y0 = top_;
    if (y1 > bottom_) y1 = bottom_;
    if (x0 < 0) x0 = 0;
    if (x1 > width_) x1 = width_;
    if (x0 >= x1) return;
    for (int64_t y = y0; y < y1; ++y)
      row(static_cast<int32_t>(y), static_cast<int32_t>(x0), static_cast<int32_t>(x1), c);
  }
  void pixel(int64_t x, int64_t y, Coverage c) { hspan(y, x, x + 1, c); }

  // As the span list's: ink where the bits are set, gap elsewhere, written
  // eight pixels a word with the bits as the word's ink. (Only shapes whose
  // runs never meet give bit rows.)
  void bit_row(int64_t y, int64_t x0, uint64_t bits, int n) {
    if (y < top_ || y >= bottom_ || n <= 0) return;
    if (x0 < 0) {
      if (-x0 >= n) return;
      bits >>= -x0;
      n += static_cast<int>(x0);
      x0 = 0;
    }
    if (x0 >= width_) return;
    if (x0 + n > width_) n = static_cast<int>(width_ - x0);
    count(n);
    const size_t start = static_cast<size_t>(y) * t_.width + static_cast<size_t>(x0);
    uint8_t* p = t_.base + start;
    for (int i = 0; i < n; i += 8, p += 8, bits >>= 8) {
      uint64_t ink;
      std::memcpy(&ink, kExpand.bytes[bits & 0xFF].data(), 8);
      const int left = n - i;
      const uint64_t cover = left >= 8 ? kAll : first_bytes(left);
      if (start + static_cast<size_t>(i) + 8 <= t_.size) {
        put_word<M>(p, cover, ink, b_);
      } else {
        for (int k = 0; k < left; ++k) put_pixel<M>(p[k], ((ink >> (8 * k)) & 1u) != 0, b_);
      }
    }
  }

  // A segment walked pixel by pixel (line_steps.hpp), each pixel through the
  // funnel as it is reached. In the gap pass the ink is kept aside only with
  // room for every pixel of the segment, checked once; short of that, none
  // is kept from here on and the ink is drawn again after, which writes the
  // same pixels.
  void line_steps(const LineSteps& s) {
    const int64_t brush = 2 * s.half + 1;
    const ptrdiff_t width = static_cast<ptrdiff_t>(t_.width);
    bool walked;
    if constexpr (kPass == Pass::kGapsKeepingInk) {
      if (kept_end_ - kept_ < s.count * brush) overflow_ = true;
      if (!overflow_) {
        StepPixels<true> pixel{t_.base, b_, kept_};
        walked = walk_line_steps(s, t_.base, width, top_, bottom_, pixel);
        kept_ = pixel.kept;
      } else {
        StepPixels<false> pixel{t_.base, b_, nullptr};
        walked = walk_line_steps(s, t_.base, width, top_, bottom_, pixel);
      }
    } else {
      StepPixels<false> pixel{t_.base, b_, nullptr};
      walked = walk_line_steps(s, t_.base, width, top_, bottom_, pixel);
    }
    if (!walked) return;
    written_.runs += static_cast<uint64_t>(s.count);
    written_.pixels += static_cast<uint64_t>(s.count * brush);
  }

  // Clipped runs, as the span list's batches take them.
  void row(int32_t y, int32_t from, int32_t to, Coverage c) {
    if (kPass == Pass::kInkOnly && c != Coverage::kInk) return;
    if (y < top_ || y >= bottom_) return;
    count(to - from);
    if (kPass == Pass::kGapsKeepingInk && c == Coverage::kInk) {
      keep(static_cast<size_t>(y) * t_.width + static_cast<size_t>(from), 1, to - from);
      return;
    }
    switch (c) {
      case Coverage::kInk:
        if constexpr (changes_pixels<M, Coverage::kInk>()) put_row<M, Coverage::kInk>(t_, y, from, to, b_);
        break;
      case Coverage::kGap:
        if constexpr (changes_pixels<M, Coverage::kGap>()) put_row<M, Coverage::kGap>(t_, y, from, to, b_);
        break;
      case Coverage::kPattern: put_row<M, Coverage::kPattern>(t_, y, from, to, b_); break;
    }
  }
  void column(int32_t x, int32_t from, int32_t to, Coverage c) {
    if (kPass == Pass::kInkOnly && c != Coverage::kInk) return;
    if (from < top_) from = top_;
    if (to > bottom_) to = bottom_;
    if (from >= to) return;
    count(to - from);
    if (kPass == Pass::kGapsKeepingInk && c == Coverage::kInk) {
      keep(static_cast<size_t>(from) * t_.width + static_cast<size_t>(x), t_.width, to - from);
      return;
    }
    switch (c) {
      case Coverage::kInk:
        if constexpr (changes_pixels<M, Coverage::kInk>()) put_column<M, Coverage::kInk>(t_, x, from, to, b_);
        break;
      case Coverage::kGap:
        if constexpr (changes_pixels<M, Coverage::kGap>()) put_column<M, Coverage::kGap>(t_, x, from, to, b_);
        break;
      case Coverage::kPattern: put_column<M, Coverage::kPattern>(t_, x, from, to, b_); break;
    }
  }

  class OneCoverage {
   public:
    OneCoverage(DirectRuns& out, Coverage c, bool vertical, size_t) : out_(out), c_(c), vertical_(vertical) {}
    void add(int64_t line, int64_t from, int64_t to) {
      if (vertical_) out_.column(static_cast<int32_t>(line), static_cast<int32_t>(from), static_cast<int32_t>(to), c_);
      else out_.row(static_cast<int32_t>(line), static_cast<int32_t>(from), static_cast<int32_t>(to), c_);
    }

   private:
    DirectRuns& out_;
    Coverage c_;
    bool vertical_;
  };
  class InkAndGap {
   public:
    InkAndGap(DirectRuns& out, bool vertical, size_t) : out_(out), vertical_(vertical) {}
    void add(int64_t line, int64_t from, int64_t to, Coverage c) {
      if (vertical_) out_.column(static_cast<int32_t>(line), static_cast<int32_t>(from), static_cast<int32_t>(to), c);
      else out_.row(static_cast<int32_t>(line), static_cast<int32_t>(from), static_cast<int32_t>(to), c);
    }

   private:
    DirectRuns& out_;
    bool vertical_;
  };

 private:
  // What a walk does with each pixel in this pass: writes it, or in the gap
  // pass writes its gaps and keeps its ink aside (with kKeep, where kept has
  // room for it) or leaves it.
  template <bool kKeep>
  struct StepPixels {
    uint8_t* base;
    Brush b;
    uint32_t* kept;
    void operator()(uint8_t* px, bool ink) {
      if constexpr (kPass == Pass::kGapsKeepingInk) {
        if (ink) {
          if constexpr (kKeep) *kept++ = static_cast<uint32_t>(px - base);
          return;
        }
      }
      if constexpr (kPass == Pass::kInkOnly) {
        if (!ink) return;
      }
      put_pixel<M>(*px, ink, b);
    }
  };

  void count(int64_t pixels) {
    written_.runs += 1;
    written_.pixels += static_cast<uint64_t>(pixels);
  }
  // Keeps n ink pixels from index i, stride apart, for later.
  void keep(size_t i, size_t stride, int32_t n) {
    if (kept_end_ - kept_ < n) {
      overflow_ = true;
      return;
    }
    for (; n > 0; --n, i += stride) *kept_++ = static_cast<uint32_t>(i);
  }

  Target t_;
  const Brush& b_;
  int width_, height_;
  int top_, bottom_;
  uint32_t* kept_ = nullptr;
  uint32_t* kept_end_ = nullptr;
  bool overflow_ = false;
  Blitter::Written written_;
};

}  // namespace

// The stamps are made at the first primitive that needs them: most pictures
// never do, and a stamp older than the epoch means nothing whatever surface
// it came from. They are made zero by the system, a page at a time as the
// band's rows are first stamped, so a blitter keeps only its band's; when
// the epochs run out, only the band is cleared, the only stamps it reads.
void Blitter::attach() {
  if (stamp_count_ != surface_.pixels.size()) {
    stamps_.reset();
    stamp_count_ = 0;
  }
}

void Blitter::next_epoch() {
  if (stamp_count_ != surface_.pixels.size()) {
    stamps_.reset(static_cast<uint8_t*>(std::calloc(surface_.pixels.size(), 1)));
    if (!stamps_) throw std::bad_alloc();
    stamp_count_ = surface_.pixels.size();
    epoch_ = 0;
  }
  if (++epoch_ == 0) {
    const BandTarget rows = band();
    const size_t width = static_cast<size_t>(surface_.width);
    std::memset(stamps_.get() + static_cast<size_t>(rows.top) * width, 0,
                static_cast<size_t>(rows.bottom - rows.top) * width);
    epoch_ = 1;
  }
}

// Each bucket whole, one writing mode per call. Gaps go first, then pattern,
// then ink, so that where runs overlap in the modes where writing twice is
// writing once, the stronger coverage is what stays.
template <WritingMode M, bool kMarks>
void Blitter::direct(const SpanList& list, const Paint& paint) {
  const BandTarget band_target = band();
  const Target t{band_target.base, band_target.width, band_target.size, band_target.top, band_target.bottom};
  const auto b = make_brush<kMarks>(paint, origins_, surface_.pixels.data(), origin_);
  auto bucket = [&](auto c) {
    constexpr Coverage C = decltype(c)::value;
    if constexpr (changes_pixels<M, C>()) {
      put_runs<M, C>(t, list.runs(C, false), false, b);
      put_runs<M, C>(t, list.runs(C, true), true, b);
    }
  };
  bucket(std::integral_constant<Coverage, Coverage::kGap>{});
  bucket(std::integral_constant<Coverage, Coverage::kPattern>{});
  bucket(std::integral_constant<Coverage, Coverage::kInk>{});
}

// Ink first, so that a pixel it shares with pattern or gap stays ink.
template <WritingMode M, bool kMarks>
void Blitter::stamped(const SpanList& list, const Paint& paint) {
  next_epoch();
  const BandTarget band_target = band();
  const Target t{band_target.base, band_target.width, band_target.size, band_target.top, band_target.bottom};
  const auto b = make_brush<kMarks>(paint, origins_, surface_.pixels.data(), origin_);
  for (Coverage c : {Coverage::kInk, Coverage::kPattern, Coverage::kGap})
    with_coverage(c, [&](auto k) {
      constexpr Coverage C = decltype(k)::value;
      for (bool vertical : {false, true})
        put_stamped_runs<M, C>(t, stamps_.get(), epoch_, list.runs(C, vertical), vertical, b);
    });
}

// Each public entry chooses once whether the primitive marks origins; the
// marking variants are kept out of line, so the plain ones are compiled as
// they would be without them.
void Blitter::write(const SpanList& list, const Paint& paint) {
  if (origins_ != nullptr) write_marking(list, paint);
  else write_with<false>(list, paint);
}

void Blitter::write_marking(const SpanList& list, const Paint& paint) { write_with<true>(list, paint); }

template <bool kMarks>
void Blitter::write_with(const SpanList& list, const Paint& paint) {
  if (list.empty()) return;
  with_mode(paint.mode, [&](auto m) {
    constexpr WritingMode M = decltype(m)::value;
    // XOR toggles, and reverse transparent must see the pixel as it was
    // under the ink: there an overlapping list is written through the stamps.
    if constexpr (M == WritingMode::kXor || M == WritingMode::kReverseTransparent) {
      const int kinds = list.has(Coverage::kInk) + list.has(Coverage::kGap) + list.has(Coverage::kPattern);
      if (!list.disjoint() && (M == WritingMode::kXor || kinds > 1)) {
        stamped<M, kMarks>(list, paint);
        return;
      }
    }
    direct<M, kMarks>(list, paint);
  });
}

void Blitter::hspan(int y, int x0, int x1, Coverage coverage, const Paint& paint) {
  rect(x0, y, x1, y + 1, coverage, paint);
}

void Blitter::rect(int x0, int y0, int x1, int y1, Coverage coverage, const Paint& paint) {
  if (origins_ != nullptr) rect_marking(x0, y0, x1, y1, coverage, paint);
  else rect_with<false>(x0, y0, x1, y1, coverage, paint);
}

void Blitter::rect_marking(int x0, int y0, int x1, int y1, Coverage coverage, const Paint& paint) {
  rect_with<true>(x0, y0, x1, y1, coverage, paint);
}

template <bool kMarks>
void Blitter::rect_with(int x0, int y0, int x1, int y1, Coverage coverage, const Paint& paint) {
  if (x0 >= x1) return;
  const Target t{surface_.pixels.data(), static_cast<size_t>(surface_.width), surface_.pixels.size()};
  const auto b = make_brush<kMarks>(paint, origins_, surface_.pixels.data(), origin_);
  with_mode(paint.mode, [&](auto m) {
    with_coverage(coverage, [&](auto c) {
      constexpr WritingMode M = decltype(m)::value;
      constexpr Coverage C = decltype(c)::value;
      if constexpr (changes_pixels<M, C>())
        for (int y = y0; y < y1; ++y) put_row<M, C>(t, y, x0, x1, b);
    });
  });
}

inline Blitter::BandTarget Blitter::band() const {
  const int bottom = band_bottom_ < 0 ? surface_.height : std::min(band_bottom_, surface_.height);
  const int top = std::clamp(band_top_, 0, bottom);
  // The raster ends, for the words of the funnels, where the band ends.
  return {surface_.pixels.data(), static_cast<size_t>(surface_.width),
          static_cast<size_t>(bottom) * static_cast<size_t>(surface_.width), top, bottom};
}

template <class Shape>
Blitter::Written Blitter::draw(const Shape& shape, const Paint& paint, SpanList& spans) {
  if (origins_ != nullptr) return draw_marking(shape, paint, spans);
  const Overlap overlap = shape.overlap();
  Written written;
  if (band_bottom_ >= 0) {
    const BandTarget rows = band();
    const Rows r = shape.rows(surface_.height);
    if (r.hi < rows.top || r.lo >= rows.bottom) return written;
  }
  with_mode(paint.mode, [&](auto m) {
    constexpr WritingMode M = decltype(m)::value;
    if constexpr (M == WritingMode::kXor || M == WritingMode::kReverseTransparent) {
      if (overlap != Overlap::kNone) {
        spans.begin(surface_.width, surface_.height);
        shape(spans);
        write_with<false>(spans, paint);
        written = {spans.size(), spans.pixels()};
        return;
      }
    }
    const BandTarget rows = band();
    const Target t{rows.base, rows.width, rows.size};
    const Brush b(paint);
    const Band band_rows{rows.top, rows.bottom};
    if constexpr (M == WritingMode::kReplace) {
      if (overlap == Overlap::kMixed) {
        if (!kept_ink_) kept_ink_.reset(new uint32_t[kKeptInk]);  // not cleared: only what is kept is read
        DirectRuns<M, Pass::kGapsKeepingInk> gaps(t, b, surface_.width, surface_.height, band_rows, kept_ink_.get(),
                                                  kept_ink_.get() + kKeptInk);
        shape(gaps);
        written = gaps.written();
        if (const uint32_t* end = gaps.kept()) {
          for (const uint32_t* i = kept_ink_.get(); i != end; ++i) put_pixel<M>(t.base[*i], true, b);
        } else {
          DirectRuns<M, Pass::kInkOnly> ink(t, b, surface_.width, surface_.height, band_rows);
          shape(ink);
        }
        return;
      }
    }
    DirectRuns<M> out(t, b, surface_.width, surface_.height, band_rows);
    shape(out);
    written = out.written();
  });
  return written;
}

// Marking, every shape goes through its span list: the same pixels as the
// direct runs, and the direct runs need no second, marking copy of every
// stage. Only a view's drawing marks, where a shape's spans cost nothing seen.
template <class Shape>
Blitter::Written Blitter::draw_marking(const Shape& shape, const Paint& paint, SpanList& spans) {
  spans.begin(surface_.width, surface_.height);
  shape(spans);
  write_with<true>(spans, paint);
  return {spans.size(), spans.pixels()};
}

#define VEL_DRAW(S) template Blitter::Written Blitter::draw(const S&, const Paint&, SpanList&);
VEL_RASTER_SHAPES(VEL_DRAW)
#undef VEL_DRAW

}  // namespace vel::driver::raster
