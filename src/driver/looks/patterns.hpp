#pragma once
// The data tables of the look of things: line type masks, fill pattern and
// hatch tiles. Tiles are indexed by absolute raster position, so neighbouring
// fills line up.

#include <array>
#include <cstdint>

namespace vel::driver::looks {

// 16 x 16 pixels: bit x of row y is the pixel (x & 15, y & 15).
struct Tile {
  std::array<uint16_t, 16> rows;
  bool ink(int x, int y) const { return (rows[y & 15] >> (x & 15)) & 1u; }
};

inline constexpr int kLineTypes = 6;
inline constexpr int kPatternStyles = 14;
inline constexpr int kHatchStyles = 8;

// Line type 1..kLineTypes as a 16-step mask, bit i = step i of the pattern
// along the line.
uint16_t line_type_mask(int type);

// A family of parallel hatch lines: the pixels (x, y) with a x + b y, modulo
// period, below thickness (y counts rows down from the top).
struct HatchLines {
  int8_t a, b, period, thickness;
  constexpr bool holds(int x, int y) const { return ((a * x + b * y) % period + period) % period < thickness; }
};
struct Hatch {
  int8_t families;
  HatchLines line[2];
};

const Tile& pattern_tile(int style);  // interior 2, style 1..kPatternStyles
const Tile& hatch_tile(int style);    // interior 3, style 1..kHatchStyles
const Tile& solid_tile();
// The lines of hatch style 1..kHatchStyles, which its tile is made of.
const Hatch& hatch_lines(int style);

}  // namespace vel::driver::looks
