#pragma once
// The picture file: the surface as a 4-bit palette PNG through libpng, at
// zlib level 1 matching runs only (several times faster than the default
// level for a somewhat larger file), written beside the target and renamed
// over it so that a viewer never sees half a file.

#include <string>
#include <vector>

#include "driver/raster/surface.hpp"

namespace vel::driver::raster {

class PngWriter {
 public:
  // false with a message in error when the file could not be written.
  bool write(const Surface& surface, const std::string& path, std::string& error);

 private:
  std::vector<unsigned char> packed_;  // the 4-bit rows, kept between writes
};

}  // namespace vel::driver::raster
