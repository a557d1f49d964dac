#pragma once
// The 16 colour indices of the screen and their default representation, in
// thousandths of full intensity per component.

#include <array>
#include <cstdint>

namespace vel::driver::looks {

inline constexpr int kColors = 16;

struct Rgb1000 {
  int16_t r, g, b;
};

// The conventional VDI palette: 0 white (the background), 1 black, 2 red,
// 3 green, 4 blue, 5 cyan, 6 yellow, 7 magenta, then light grey, dark grey and
// the dark variants of 2 to 7.
extern const std::array<Rgb1000, kColors> kDefaultPalette;

// A component in thousandths as the 8-bit level the picture stores, and back:
// the realized value an inquiry reports.
inline uint8_t level_from_thousandths(int v) {
  v = v < 0 ? 0 : v > 1000 ? 1000 : v;
  return static_cast<uint8_t>((v * 255 + 500) / 1000);
}
inline int16_t thousandths_from_level(uint8_t level) { return static_cast<int16_t>((level * 1000 + 127) / 255); }

}  // namespace vel::driver::looks
