#pragma once
// The picture file: the surface as a 4-bit palette PNG through libpng, at
// zlib level 1 matching runs only (several times faster than the default
// level for a somewhat larger file), compressed in stripes on several
// threads. A regular file is written under a fresh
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
  ~PngWriter();
  PngWriter(const PngWriter&) = delete;
  PngWriter& operator=(const PngWriter&) = delete;
  // false with a message in error, the system's reason included, when the
  // file could not be written; nothing is left beside the target then.
  bool write(const Surface& surface, const std::string& path, std::string& error);

  // A stripe of the filtered rows and its compressed form.
  struct Stripe {
    int first = 0, end = 0;  // its rows
    size_t size = 0;         // of their filtered bytes
    unsigned long adler = 1;
    unsigned char* out = nullptr;  // the compressed bytes, in block_
    size_t out_room = 0, out_size = 0;
    unsigned char* arena = nullptr;  // zlib's memory: its thread's arena, in block_
    size_t arena_used = 0;
  };

 private:
  bool compress(const Surface& surface);

  // The stripes' compressed bytes and zlib's memory, in one mapping whose
  // pages are made as they are touched, kept between writes.
  unsigned char* block_ = nullptr;
  size_t block_size_ = 0;
  std::vector<Stripe> stripes_;
  unsigned char* stacks_ = nullptr;  // of the threads that compress beside the writing one
};

}  // namespace vel::driver::raster
