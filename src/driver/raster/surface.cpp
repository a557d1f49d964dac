#include "driver/raster/surface.hpp"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

namespace vel::driver::raster {

namespace {

// Makes the pages of a fresh block at once, in one call: taken one fault at
// a time by the clearing that follows, they cost several times as much, and
// on a small picture that is a good part of the run.
void make_pages(void* block, size_t bytes) {
#ifdef MADV_POPULATE_WRITE
  const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  const uintptr_t from = (reinterpret_cast<uintptr_t>(block) + page - 1) & ~(page - 1);
  const uintptr_t to = (reinterpret_cast<uintptr_t>(block) + bytes) & ~(page - 1);
  // Only a speed-up: an older system says EINVAL and the pages come as before.
  if (to > from) madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE);
#else
  (void)block;
  (void)bytes;
#endif
}

}  // namespace

void Surface::reset(int w, int h) {
  width = w;
  height = h;
  const size_t n = static_cast<size_t>(w) * h;
  if (pixels.capacity() < n) {
    std::vector<uint8_t>().swap(pixels);
    pixels.reserve(n);
    make_pages(pixels.data(), n);
  }
  pixels.assign(n, 0);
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
