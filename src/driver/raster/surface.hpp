#pragma once
// The raster itself: one colour index per pixel, row 0 at the top, with the
// palette the indices stand for and a counter that moves whenever either
// changes. A viewer (the PNG writer, a view) reads exactly this.

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "driver/looks/palette.hpp"
#include "driver/picture_display.hpp"

namespace vel::driver::raster {

using namespace looks;  // the vocabulary every workstation draws in

static_assert(kColors == kPictureColors);

struct Surface {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> pixels;           // width * height indices, row-major
  std::array<Rgb1000, kColors> palette;  // as set, in thousandths
  std::array<uint32_t, kColors> rgb;     // as shown, 0xRRGGBB
  uint64_t changes = 0;                  // bumped by every change

  // Sized and cleared to index 0 with the default palette.
  void reset(int w, int h);
  void set_color(int index, Rgb1000 color);
  uint8_t at(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
  // What a view shows of it.
  Picture picture() const { return {pixels.data(), rgb.data(), width, height, changes}; }
};

}  // namespace vel::driver::raster
