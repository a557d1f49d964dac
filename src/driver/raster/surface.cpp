#include "driver/raster/surface.hpp"

namespace vel::driver::raster {

void Surface::reset(int w, int h) {
  width = w;
  height = h;
  pixels.assign(static_cast<size_t>(w) * h, 0);
  for (int i = 0; i < kColors; ++i) set_color(i, kDefaultPalette[static_cast<size_t>(i)]);
  ++changes;
}

void Surface::set_color(int index, Rgb1000 color) {
  const size_t i = static_cast<size_t>(index);
  palette[i] = color;
  rgb[i] = uint32_t{level_from_thousandths(color.r)} << 16 | uint32_t{level_from_thousandths(color.g)} << 8 |
           level_from_thousandths(color.b);
  ++changes;
}

}  // namespace vel::driver::raster
