#include "driver/raster/surface.hpp"

namespace vel::driver::raster {

void Surface::reset(int w, int h) {
  width = w;
  height = h;
  pixels.assign(static_cast<size_t>(w) * h, 0);
  palette = kDefaultPalette;
  ++changes;
}

}  // namespace vel::driver::raster
