#pragma once
// The raster itself: one colour index per pixel, row 0 at the top, with the
// palette the indices stand for and a counter that moves whenever either
// changes. A viewer (the PNG writer, a window) reads exactly this.

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "driver/raster/palette.hpp"

namespace vel::driver::raster {

struct Surface {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> pixels;           // width * height indices, row-major
  std::array<Rgb1000, kColors> palette;  // as set, in thousandths
  uint64_t changes = 0;                  // bumped by every change

  // Sized and cleared to index 0 with the default palette.
  void reset(int w, int h);
  uint8_t at(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

}  // namespace vel::driver::raster
