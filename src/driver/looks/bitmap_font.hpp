#pragma once
// The system font: a bitmap font of our own drawing, 5 x 9 glyphs (7 rows
// above the baseline, 2 below) in a 6 x 10 cell, scaled by whole numbers.

#include <cstdint>

namespace vel::driver::looks {

inline constexpr int kGlyphColumns = 5;
inline constexpr int kGlyphRows = 9;      // row 0 at the top
inline constexpr int kGlyphBaseline = 7;  // rows 0..6 stand on the baseline
inline constexpr int kCellColumns = 6;
inline constexpr int kCellRows = 10;  // one row of leading above the glyph

// The rows of the glyph of a character code (low byte of the word); bit c of
// a row is column c. Codes without a glyph get a box.
const uint8_t* bitmap_glyph(int code);

}  // namespace vel::driver::looks
