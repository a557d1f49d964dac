#pragma once
// Normalized device coordinates (0..32767 on both axes, y up) onto the raster
// (row 0 at the top). A coordinate maps to the pixel whose cell holds it, so
// 0..32767 covers every pixel exactly; -32768 lies one raster outside. The
// polygon fill works in "scaled" units, 1/32768 of a pixel, where the mapping
// is exact: X = x * width, U = y * height (U up from the bottom edge).

#include <algorithm>
#include <cstdint>

namespace vel::driver::looks {

inline constexpr int64_t kScale = 32768;  // scaled units per pixel

struct PixelPoint {
  int64_t x, y;  // raster pixel, y down
};

struct ScaledPoint {
  int64_t x, u;  // scaled units, u up
};

struct Mapping {
  int width = 0;
  int height = 0;

  int64_t px(int16_t x) const { return (static_cast<int64_t>(x) * width) >> 15; }
  int64_t py(int16_t y) const { return height - 1 - ((static_cast<int64_t>(y) * height) >> 15); }
  PixelPoint pixel(int16_t x, int16_t y) const { return {px(x), py(y)}; }
  ScaledPoint scaled(int16_t x, int16_t y) const {
    return {static_cast<int64_t>(x) * width, static_cast<int64_t>(y) * height};
  }
  // The device coordinates at the centre of a pixel (a pointer's position),
  // kept within 0..32767 for pixels beyond the raster's edges.
  int16_t x_at(int64_t column) const { return to_coordinate(((2 * column + 1) << 15) / (2 * int64_t{width})); }
  int16_t y_at(int64_t row) const {
    return to_coordinate(((2 * (height - 1 - row) + 1) << 15) / (2 * int64_t{height}));
  }

  // The raster row of scaled row r (counted up from the bottom), and back.
  int64_t row_of_up(int64_t r) const { return height - 1 - r; }

  // A size in x or y units as a count of pixels, rounded; negative sizes count
  // by their magnitude.
  int64_t x_pixels(int v) const { return (std::abs(static_cast<int64_t>(v)) * width + kScale / 2) >> 15; }
  int64_t y_pixels(int v) const { return (std::abs(static_cast<int64_t>(v)) * height + kScale / 2) >> 15; }
  // A count of pixels back in x or y units, as a reply word.
  int16_t x_units(int64_t pixels) const { return to_word((pixels * kScale + width / 2) / width); }
  int16_t y_units(int64_t pixels) const { return to_word((pixels * kScale + height / 2) / height); }

  static int16_t to_coordinate(int64_t v) { return static_cast<int16_t>(std::clamp<int64_t>(v, 0, 32767)); }
  static int16_t to_word(int64_t v) { return static_cast<int16_t>(std::clamp<int64_t>(v, -32768, 32767)); }
};

}  // namespace vel::driver::looks
