#include "driver/raster/blitter.hpp"

#include <algorithm>
#include <array>
#include <cstring>

namespace vel::driver::raster {
namespace {

uint8_t xor_bits(uint8_t color) { return color != 0 ? color : 0x0F; }

constexpr uint64_t kOnes = 0x0101010101010101ull;

// What one pixel becomes under mode M, given whether it is ink.
template <WritingMode M>
inline void apply(uint8_t& px, bool ink, uint8_t color, uint8_t flip) {
  if constexpr (M == WritingMode::kReplace) px = ink ? color : 0;
  if constexpr (M == WritingMode::kTransparent) { if (ink) px = color; }
  if constexpr (M == WritingMode::kXor) { if (ink) px ^= flip; }
  if constexpr (M == WritingMode::kReverseTransparent) { if (!ink) px = color; }
}

// The same for eight pixels at once, ink where the byte of the mask is 0xFF;
// colors and flips hold the colour and the XOR bits in every byte.
template <WritingMode M>
inline uint64_t apply8(uint64_t px, uint64_t ink, uint64_t colors, uint64_t flips) {
  if constexpr (M == WritingMode::kReplace) return colors & ink;
  if constexpr (M == WritingMode::kTransparent) return (px & ~ink) | (colors & ink);
  if constexpr (M == WritingMode::kXor) return px ^ (flips & ink);
  if constexpr (M == WritingMode::kReverseTransparent) return (px & ink) | (colors & ~ink);
  return px;
}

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

inline uint64_t load8(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}
inline void store8(uint8_t* p, uint64_t v) { std::memcpy(p, &v, 8); }

// A run of n >= 1 pixels of one value. Short runs, the most common by far,
// are written as two overlapping stores instead of a loop.
inline void fill(uint8_t* p, size_t n, uint8_t v) {
  if (n <= 3) {
    p[0] = v;
    p[n / 2] = v;
    p[n - 1] = v;
  } else if (n <= 8) {
    const uint32_t w = v * 0x01010101u;
    std::memcpy(p, &w, 4);
    std::memcpy(p + n - 4, &w, 4);
  } else if (n <= 16) {
    const uint64_t w = v * kOnes;
    store8(p, w);
    store8(p + n - 8, w);
  } else {
    std::memset(p, v, n);
  }
}

inline void flip_run(uint8_t* p, size_t n, uint8_t f) {
  const uint64_t w = f * kOnes;
  size_t i = 0;
  for (; i + 8 <= n; i += 8) store8(p + i, load8(p + i) ^ w);
  for (; i < n; ++i) p[i] ^= f;
}

// Where the runs go: the pixels and their row length.
struct Target {
  uint8_t* base;
  size_t width;
  uint8_t* at(int32_t line, int32_t from, bool vertical) const {
    return vertical ? base + static_cast<size_t>(from) * width + line : base + static_cast<size_t>(line) * width + from;
  }
};

using Runs = RunBuffer;

// The solid stages: one value, or one flip, along every run of a bucket.
void fill_rows(const Target& t, const Runs& runs, uint8_t v) {
  for (const Run& s : runs) fill(t.at(s.line, s.from, false), static_cast<size_t>(s.to - s.from), v);
}
// Column loops count down a local length: the byte stores may alias the
// run itself, and reloading its end after every store costs more than the
// store.
void fill_columns(const Target& t, const Runs& runs, uint8_t v) {
  const size_t w = t.width;
  for (const Run& s : runs) {
    uint8_t* p = t.at(s.line, s.from, true);
    for (int32_t i = s.to - s.from; i > 0; --i, p += w) *p = v;
  }
}
void flip_rows(const Target& t, const Runs& runs, uint8_t f) {
  for (const Run& s : runs) flip_run(t.at(s.line, s.from, false), static_cast<size_t>(s.to - s.from), f);
}
void flip_columns(const Target& t, const Runs& runs, uint8_t f) {
  const size_t w = t.width;
  for (const Run& s : runs) {
    uint8_t* p = t.at(s.line, s.from, true);
    for (int32_t i = s.to - s.from; i > 0; --i, p += w) *p ^= f;
  }
}

// The pattern stages: the tile decides ink or gap at each absolute pixel,
// eight pixels at a time along a row.
template <WritingMode M>
void pattern_rows(const Target& t, const Runs& runs, const Tile& tile, uint8_t color, uint8_t flip) {
  const uint64_t colors = color * kOnes, flips = flip * kOnes;
  for (const Run& s : runs) {
    const uint32_t bits = tile.rows[s.line & 15] * 0x10001u;  // two periods, so any 8 from x & 15 are in it
    uint8_t* row = t.base + static_cast<size_t>(s.line) * t.width;
    const int32_t to = s.to;
    int32_t x = s.from;
    auto eight = [&](int32_t at) {
      uint64_t ink;
      std::memcpy(&ink, kExpand.bytes[(bits >> (at & 15)) & 0xFF].data(), 8);
      store8(row + at, apply8<M>(load8(row + at), ink, colors, flips));
    };
    for (; x + 8 <= to; x += 8) eight(x);
    // The rest as the last eight of the run, over some done already: the
    // same again, except under XOR.
    if (x < to && to - s.from >= 8 && M != WritingMode::kXor) eight(to - 8);
    else for (; x < to; ++x) apply<M>(row[x], (bits >> (x & 15)) & 1u, color, flip);
  }
}
template <WritingMode M>
void pattern_columns(const Target& t, const Runs& runs, const Tile& tile, uint8_t color, uint8_t flip) {
  const size_t w = t.width;
  for (const Run& s : runs) {
    uint8_t* p = t.at(s.line, s.from, true);
    const int32_t column = s.line, to = s.to;
    for (int32_t y = s.from; y < to; ++y, p += w) apply<M>(*p, tile.ink(column, y), color, flip);
  }
}

// One bucket pixel by pixel through the stamps: a pixel already written by
// this primitive is left alone.
template <WritingMode M>
void stamped_runs(const Target& t, uint16_t* stamps, uint16_t epoch, const Runs& runs, Coverage coverage,
                  bool vertical, const Tile& tile, uint8_t color, uint8_t flip) {
  const size_t stride = vertical ? t.width : 1;
  for (const Run& s : runs) {
    size_t index = static_cast<size_t>(t.at(s.line, s.from, vertical) - t.base);
    const int32_t line = s.line, to = s.to;
    for (int32_t i = s.from; i < to; ++i, index += stride) {
      if (stamps[index] == epoch) continue;
      stamps[index] = epoch;
      bool ink = coverage == Coverage::kInk;
      if (coverage == Coverage::kPattern) ink = vertical ? tile.ink(line, i) : tile.ink(i, line);
      apply<M>(t.base[index], ink, color, flip);
    }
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

// The span funnel: every pixel of every primitive is written here, under one
// writing mode per call, so the mode and the tile are applied in one place.
// Gaps go first, then pattern, then ink, so that where runs overlap in the
// idempotent modes the stronger coverage is what stays.
template <WritingMode M>
void Blitter::direct(const SpanList& list, const Paint& paint) {
  const Target t{surface_.pixels.data(), static_cast<size_t>(surface_.width)};
  const uint8_t color = paint.color, flip = xor_bits(paint.color);
  if constexpr (M == WritingMode::kReplace || M == WritingMode::kReverseTransparent) {
    const uint8_t v = M == WritingMode::kReplace ? 0 : color;
    fill_rows(t, list.runs(Coverage::kGap, false), v);
    fill_columns(t, list.runs(Coverage::kGap, true), v);
  }
  if (list.has(Coverage::kPattern)) {
    const Tile& tile = paint.tile != nullptr ? *paint.tile : solid_tile();
    pattern_rows<M>(t, list.runs(Coverage::kPattern, false), tile, color, flip);
    pattern_columns<M>(t, list.runs(Coverage::kPattern, true), tile, color, flip);
  }
  if constexpr (M == WritingMode::kReplace || M == WritingMode::kTransparent) {
    fill_rows(t, list.runs(Coverage::kInk, false), color);
    fill_columns(t, list.runs(Coverage::kInk, true), color);
  }
  if constexpr (M == WritingMode::kXor) {
    flip_rows(t, list.runs(Coverage::kInk, false), flip);
    flip_columns(t, list.runs(Coverage::kInk, true), flip);
  }
}

// Ink first, so that a pixel it shares with pattern or gap stays ink.
template <WritingMode M>
void Blitter::stamped(const SpanList& list, const Paint& paint) {
  next_epoch();
  const Target t{surface_.pixels.data(), static_cast<size_t>(surface_.width)};
  const uint8_t color = paint.color, flip = xor_bits(paint.color);
  const Tile& tile = paint.tile != nullptr ? *paint.tile : solid_tile();
  for (Coverage c : {Coverage::kInk, Coverage::kPattern, Coverage::kGap})
    for (bool vertical : {false, true})
      stamped_runs<M>(t, stamps_.data(), epoch_, list.runs(c, vertical), c, vertical, tile, color, flip);
}

void Blitter::write(const SpanList& list, const Paint& paint) {
  if (list.empty()) return;
  const int kinds = list.has(Coverage::kInk) + list.has(Coverage::kGap) + list.has(Coverage::kPattern);
  // XOR toggles, and reverse transparent must see the pixel as it was under
  // the ink: there an overlapping list is written through the stamps.
  const bool once = !list.disjoint() && (paint.mode == WritingMode::kXor ||
                                         (kinds > 1 && paint.mode == WritingMode::kReverseTransparent));
  switch (paint.mode) {
    case WritingMode::kReplace: direct<WritingMode::kReplace>(list, paint); break;
    case WritingMode::kTransparent: direct<WritingMode::kTransparent>(list, paint); break;
    case WritingMode::kXor:
      if (once) stamped<WritingMode::kXor>(list, paint);
      else direct<WritingMode::kXor>(list, paint);
      break;
    case WritingMode::kReverseTransparent:
      if (once) stamped<WritingMode::kReverseTransparent>(list, paint);
      else direct<WritingMode::kReverseTransparent>(list, paint);
      break;
  }
}

void Blitter::write_by_pixel(const SpanList& list, const Paint& paint) {
  switch (paint.mode) {
    case WritingMode::kReplace: stamped<WritingMode::kReplace>(list, paint); break;
    case WritingMode::kTransparent: stamped<WritingMode::kTransparent>(list, paint); break;
    case WritingMode::kXor: stamped<WritingMode::kXor>(list, paint); break;
    case WritingMode::kReverseTransparent: stamped<WritingMode::kReverseTransparent>(list, paint); break;
  }
}

void Blitter::hspan(int y, int x0, int x1, Coverage coverage, const Paint& paint) {
  rect(x0, y, x1, y + 1, coverage, paint);
}

void Blitter::rect(int x0, int y0, int x1, int y1, Coverage coverage, const Paint& paint) {
  if (x0 >= x1) return;
  uint8_t* const base = surface_.pixels.data();
  const size_t w = static_cast<size_t>(surface_.width), n = static_cast<size_t>(x1 - x0);
  const uint8_t color = paint.color, flip = xor_bits(paint.color);
  const bool ink = coverage == Coverage::kInk;
  for (int y = y0; y < y1; ++y) {
    uint8_t* p = base + static_cast<size_t>(y) * w + x0;
    if (coverage == Coverage::kPattern) {
      const Tile& tile = paint.tile != nullptr ? *paint.tile : solid_tile();
      for (int x = x0; x < x1; ++x) {
        uint8_t& px = p[x - x0];
        switch (paint.mode) {
          case WritingMode::kReplace: apply<WritingMode::kReplace>(px, tile.ink(x, y), color, flip); break;
          case WritingMode::kTransparent: apply<WritingMode::kTransparent>(px, tile.ink(x, y), color, flip); break;
          case WritingMode::kXor: apply<WritingMode::kXor>(px, tile.ink(x, y), color, flip); break;
          case WritingMode::kReverseTransparent:
            apply<WritingMode::kReverseTransparent>(px, tile.ink(x, y), color, flip);
            break;
        }
      }
      continue;
    }
    switch (paint.mode) {
      case WritingMode::kReplace: fill(p, n, ink ? color : 0); break;
      case WritingMode::kTransparent: if (ink) fill(p, n, color); break;
      case WritingMode::kXor: if (ink) flip_run(p, n, flip); break;
      case WritingMode::kReverseTransparent: if (!ink) fill(p, n, color); break;
    }
  }
}

}  // namespace vel::driver::raster
