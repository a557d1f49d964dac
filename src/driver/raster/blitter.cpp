#include "driver/raster/blitter.hpp"

#include <algorithm>
#include <cstring>

namespace vel::driver::raster {
namespace {

uint8_t xor_bits(uint8_t color) { return color != 0 ? color : 0x0F; }

// What one pixel becomes under mode M, given whether it is ink.
template <WritingMode M>
inline void apply(uint8_t& px, bool ink, uint8_t color, uint8_t flip) {
  if constexpr (M == WritingMode::kReplace) px = ink ? color : 0;
  if constexpr (M == WritingMode::kTransparent) { if (ink) px = color; }
  if constexpr (M == WritingMode::kXor) { if (ink) px ^= flip; }
  if constexpr (M == WritingMode::kReverseTransparent) { if (!ink) px = color; }
}

// A run of one value: short ones by hand, long ones by memset.
inline void fill(uint8_t* p, int n, uint8_t v) {
  if (n <= 16) {
    for (int i = 0; i < n; ++i) p[i] = v;
  } else {
    std::memset(p, v, static_cast<size_t>(n));
  }
}

enum class Pass { kAll, kInk, kNotInk };

}  // namespace

void Blitter::attach() {
  stamps_.assign(surface_.pixels.size(), 0);
  epoch_ = 0;
}

void Blitter::next_epoch() {
  if (++epoch_ == 0) {
    std::fill(stamps_.begin(), stamps_.end(), 0);
    epoch_ = 1;
  }
}

// The span funnel: every pixel of every primitive is written here, under one
// writing mode per call, so the mode and the tile are applied in one place.
template <WritingMode M, bool kOnce>
void Blitter::runs(const Span* begin, const Span* end, int pass, const Paint& paint) {
  const size_t w = static_cast<size_t>(surface_.width);
  uint8_t* const base = surface_.pixels.data();
  uint16_t* const stamps = stamps_.data();
  const uint16_t epoch = epoch_;
  const uint8_t color = paint.color, flip = xor_bits(paint.color);
  const Tile& tile = paint.tile != nullptr ? *paint.tile : solid_tile();
  for (const Span* s = begin; s != end; ++s) {
    const bool is_ink = s->coverage == Coverage::kInk;
    if ((pass == static_cast<int>(Pass::kInk) && !is_ink) || (pass == static_cast<int>(Pass::kNotInk) && is_ink))
      continue;
    const int n = s->to - s->from;
    const size_t stride = s->vertical ? w : 1;
    size_t index = s->vertical ? static_cast<size_t>(s->from) * w + s->line : static_cast<size_t>(s->line) * w + s->from;
    if (!kOnce && s->coverage != Coverage::kPattern) {
      // One value along the run, or nothing to do.
      bool write = true;
      uint8_t v = color;
      if constexpr (M == WritingMode::kReplace) v = is_ink ? color : 0;
      if constexpr (M == WritingMode::kTransparent) write = is_ink;
      if constexpr (M == WritingMode::kReverseTransparent) write = !is_ink;
      if constexpr (M == WritingMode::kXor) {
        if (is_ink)
          for (int i = 0; i < n; ++i, index += stride) base[index] ^= flip;
        continue;
      }
      if (!write) continue;
      if (stride == 1) {
        fill(base + index, n, v);
      } else {
        for (int i = 0; i < n; ++i, index += stride) base[index] = v;
      }
      continue;
    }
    for (int i = 0; i < n; ++i, index += stride) {
      if constexpr (kOnce) {
        if (stamps[index] == epoch) continue;
        stamps[index] = epoch;
      }
      bool ink = is_ink;
      if (s->coverage == Coverage::kPattern)
        ink = s->vertical ? tile.ink(s->line, s->from + i) : tile.ink(s->from + i, s->line);
      apply<M>(base[index], ink, color, flip);
    }
  }
}

template <bool kOnce>
void Blitter::dispatch(const Span* begin, const Span* end, int pass, const Paint& paint) {
  switch (paint.mode) {
    case WritingMode::kReplace: runs<WritingMode::kReplace, kOnce>(begin, end, pass, paint); break;
    case WritingMode::kTransparent: runs<WritingMode::kTransparent, kOnce>(begin, end, pass, paint); break;
    case WritingMode::kXor: runs<WritingMode::kXor, kOnce>(begin, end, pass, paint); break;
    case WritingMode::kReverseTransparent: runs<WritingMode::kReverseTransparent, kOnce>(begin, end, pass, paint); break;
  }
}

void Blitter::write(const SpanList& list, const Paint& paint) {
  if (list.empty()) return;
  const Span* b = list.spans().data();
  const Span* e = b + list.spans().size();
  const bool mixed = list.has(Coverage::kInk) && (list.has(Coverage::kGap) || list.has(Coverage::kPattern));
  // XOR toggles, and reverse transparent must see the pixel as it was under
  // the ink: there an overlapping list is written through the stamps.
  const bool once = !list.disjoint() && (paint.mode == WritingMode::kXor ||
                                         (mixed && paint.mode == WritingMode::kReverseTransparent));
  if (once) {
    next_epoch();
    dispatch<true>(b, e, static_cast<int>(Pass::kInk), paint);
    dispatch<true>(b, e, static_cast<int>(Pass::kNotInk), paint);
  } else if (mixed && !list.disjoint()) {
    // Replace and transparent are idempotent per pixel: writing the gaps
    // first and the ink over them gives what writing each pixel once, ink
    // first, gives.
    dispatch<false>(b, e, static_cast<int>(Pass::kNotInk), paint);
    dispatch<false>(b, e, static_cast<int>(Pass::kInk), paint);
  } else {
    dispatch<false>(b, e, static_cast<int>(Pass::kAll), paint);
  }
}

void Blitter::hspan(int y, int x0, int x1, Coverage coverage, const Paint& paint) {
  if (x0 >= x1) return;
  const Span s{y, x0, x1, coverage, false};
  dispatch<false>(&s, &s + 1, static_cast<int>(Pass::kAll), paint);
}

void Blitter::rect(int x0, int y0, int x1, int y1, Coverage coverage, const Paint& paint) {
  for (int y = y0; y < y1; ++y) hspan(y, x0, x1, coverage, paint);
}

}  // namespace vel::driver::raster
