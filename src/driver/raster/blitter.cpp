#include "driver/raster/blitter.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <type_traits>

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
  uint8_t color, flip;
  uint64_t colors, flips;
  const Tile* tile;  // for Coverage::kPattern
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

// Pixel (x, y), of coverage C, under mode M.
template <WritingMode M, Coverage C>
inline void put_pixel(uint8_t& px, int32_t x, int32_t y, const Brush& b) {
  const bool ink = C == Coverage::kInk || (C == Coverage::kPattern && b.tile->ink(x, y));
  if constexpr (M == WritingMode::kReplace) px = ink ? b.color : 0;
  if constexpr (M == WritingMode::kTransparent) { if (ink) px = b.color; }
  if constexpr (M == WritingMode::kXor) { if (ink) px ^= b.flip; }
  if constexpr (M == WritingMode::kReverseTransparent) { if (!ink) px = b.color; }
}

// The word of pixels of row y from column x, at p, of coverage C, under mode
// M: eight pixels, or four for the short runs of the opaque writes. Only the
// pixels whose byte of cover is 0xFF are written; the others keep their
// value. Covered whole and opaque, the word is a plain store.
template <WritingMode M, Coverage C, typename Word = uint64_t>
inline void put_word(uint8_t* p, Word cover, int32_t x, int32_t y, const Brush& b) {
  Word ink = C == Coverage::kInk ? static_cast<Word>(kAll) : 0;
  if constexpr (C == Coverage::kPattern) {
    const uint32_t bits = b.tile->rows[y & 15] * 0x10001u;  // two periods, so any 8 from x & 15 are in it
    std::memcpy(&ink, kExpand.bytes[(bits >> (x & 15)) & 0xFF].data(), sizeof(Word));
  }
  const Word colors = static_cast<Word>(b.colors), flips = static_cast<Word>(b.flips);
  Word px;
  std::memcpy(&px, p, sizeof(Word));
  Word out = px;
  if constexpr (M == WritingMode::kReplace) out = (px & ~cover) | (colors & ink & cover);
  if constexpr (M == WritingMode::kTransparent) out = (px & ~(ink & cover)) | (colors & ink & cover);
  if constexpr (M == WritingMode::kXor) out = px ^ (flips & ink & cover);
  if constexpr (M == WritingMode::kReverseTransparent) out = (px & ~(~ink & cover)) | (colors & ~ink & cover);
  std::memcpy(p, &out, sizeof(Word));
}

// Where the runs go: the pixels, their row length and their number.
struct Target {
  uint8_t* base;
  size_t width, size;
};

// Columns [from, to) of row y. Opaque, a run is written as overlapping
// pixels or words: short runs, the most common by far, take two or three
// stores and no loop. Otherwise each pixel is written once, as XOR needs,
// eight pixels a word and the rest as one word covered up to the end of the
// run (which may reach into the next row and leaves it as it was), or pixel
// by pixel in the raster's last eight bytes.
template <WritingMode M, Coverage C>
inline void put_row(Target t, int32_t y, int32_t from, int32_t to, const Brush& b) {
  const size_t start = static_cast<size_t>(y) * t.width;
  uint8_t* const row = t.base + start;
  if constexpr (opaque<M, C>()) {
    const uint32_t n = static_cast<uint32_t>(to - from);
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
template <WritingMode M, Coverage C>
inline void put_column(Target t, int32_t x, int32_t from, int32_t to, const Brush& b) {
  uint8_t* p = t.base + static_cast<size_t>(from) * t.width + static_cast<size_t>(x);
  int32_t y = from;
  for (int32_t n = to - from; n > 0; --n, ++y, p += t.width) put_pixel<M, C>(*p, x, y, b);
}

// One bucket of runs, each run whole.
template <WritingMode M, Coverage C>
inline void put_runs(Target t, const RunBuffer& runs, bool vertical, const Brush& b) {
  if (vertical) {
    for (const Run& s : runs) put_column<M, C>(t, s.line, s.from, s.to, b);
  } else {
    for (const Run& s : runs) put_row<M, C>(t, s.line, s.from, s.to, b);
  }
}

// One bucket pixel by pixel through the stamps: a pixel already written by
// this primitive is left alone.
template <WritingMode M, Coverage C>
inline void put_stamped_runs(Target t, uint16_t* stamps, uint16_t epoch, const RunBuffer& runs, bool vertical,
                             const Brush& b) {
  const size_t stride = vertical ? t.width : 1;
  for (const Run& s : runs) {
    const int32_t line = s.line, to = s.to;
    size_t index = vertical ? static_cast<size_t>(s.from) * t.width + static_cast<size_t>(line)
                            : static_cast<size_t>(line) * t.width + static_cast<size_t>(s.from);
    for (int32_t i = s.from; i < to; ++i, index += stride) {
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
template <typename F>
void with_coverage(Coverage coverage, F&& f) {
  switch (coverage) {
    case Coverage::kInk: f(std::integral_constant<Coverage, Coverage::kInk>{}); break;
    case Coverage::kGap: f(std::integral_constant<Coverage, Coverage::kGap>{}); break;
    case Coverage::kPattern: f(std::integral_constant<Coverage, Coverage::kPattern>{}); break;
  }
}

}  // namespace

// The stamps are made at the first primitive that needs them: most pictures
// never do, and a stamp older than the epoch means nothing whatever surface
// it came from.
void Blitter::attach() {
  if (stamps_.size() != surface_.pixels.size()) stamps_.clear();
}

void Blitter::next_epoch() {
  if (stamps_.size() != surface_.pixels.size()) {
    stamps_.assign(surface_.pixels.size(), 0);
    epoch_ = 0;
  }
  if (++epoch_ == 0) {
    std::fill(stamps_.begin(), stamps_.end(), 0);
    epoch_ = 1;
  }
}

// Each bucket whole, one writing mode per call. Gaps go first, then pattern,
// then ink, so that where runs overlap in the modes where writing twice is
// writing once, the stronger coverage is what stays.
template <WritingMode M>
void Blitter::direct(const SpanList& list, const Paint& paint) {
  const Target t{surface_.pixels.data(), static_cast<size_t>(surface_.width), surface_.pixels.size()};
  const Brush b(paint);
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
template <WritingMode M>
void Blitter::stamped(const SpanList& list, const Paint& paint) {
  next_epoch();
  const Target t{surface_.pixels.data(), static_cast<size_t>(surface_.width), surface_.pixels.size()};
  const Brush b(paint);
  for (Coverage c : {Coverage::kInk, Coverage::kPattern, Coverage::kGap})
    with_coverage(c, [&](auto k) {
      constexpr Coverage C = decltype(k)::value;
      for (bool vertical : {false, true})
        put_stamped_runs<M, C>(t, stamps_.data(), epoch_, list.runs(C, vertical), vertical, b);
    });
}

void Blitter::write(const SpanList& list, const Paint& paint) {
  if (list.empty()) return;
  with_mode(paint.mode, [&](auto m) {
    constexpr WritingMode M = decltype(m)::value;
    // XOR toggles, and reverse transparent must see the pixel as it was
    // under the ink: there an overlapping list is written through the stamps.
    if constexpr (M == WritingMode::kXor || M == WritingMode::kReverseTransparent) {
      const int kinds = list.has(Coverage::kInk) + list.has(Coverage::kGap) + list.has(Coverage::kPattern);
      if (!list.disjoint() && (M == WritingMode::kXor || kinds > 1)) {
        stamped<M>(list, paint);
        return;
      }
    }
    direct<M>(list, paint);
  });
}

void Blitter::hspan(int y, int x0, int x1, Coverage coverage, const Paint& paint) {
  rect(x0, y, x1, y + 1, coverage, paint);
}

void Blitter::rect(int x0, int y0, int x1, int y1, Coverage coverage, const Paint& paint) {
  if (x0 >= x1) return;
  const Target t{surface_.pixels.data(), static_cast<size_t>(surface_.width), surface_.pixels.size()};
  const Brush b(paint);
  with_mode(paint.mode, [&](auto m) {
    with_coverage(coverage, [&](auto c) {
      constexpr WritingMode M = decltype(m)::value;
      constexpr Coverage C = decltype(c)::value;
      if constexpr (changes_pixels<M, C>())
        for (int y = y0; y < y1; ++y) put_row<M, C>(t, y, x0, x1, b);
    });
  });
}

}  // namespace vel::driver::raster
