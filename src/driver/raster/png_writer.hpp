#pragma once
// The picture file: the surface as a 4-bit palette PNG through libpng, at
// zlib level 1 matching runs only (several times faster than the default
// level for a somewhat larger file). A regular file is written under a fresh
// name beside the target, made by this program alone, and renamed over it,
// so that a viewer never sees half a file and a link planted beside it
// leads nowhere. A device or a pipe is written where it is.

#include <sys/types.h>

#include <string>
#include <vector>

#include "driver/raster/surface.hpp"

namespace vel::driver::raster {

class PngWriter {
 public:
  PngWriter();
  // false with a message in error, the system's reason included, when the
  // file could not be written; nothing is left beside the target then.
  bool write(const Surface& surface, const std::string& path, std::string& error);

 private:
  std::vector<unsigned char> packed_;  // the 4-bit rows, kept between writes
  mode_t new_file_mode_;               // what a plain create would give, the umask applied
};

}  // namespace vel::driver::raster
