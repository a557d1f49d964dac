#include "driver/raster/png_writer.hpp"

#include <png.h>
#include <sys/stat.h>
#include <zlib.h>

#include <bit>
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>

namespace vel::driver::raster {
namespace {

// Only plain data lives across the setjmp of libpng's error handling.
struct Job {
  std::FILE* file;
  int width, height;
  const unsigned char* rows;  // packed, (width + 1) / 2 bytes each
  size_t stride;
  png_color palette[kColors];
  char message[200];
};

void on_error(png_structp png, png_const_charp msg) {
  Job* job = static_cast<Job*>(png_get_error_ptr(png));
  std::snprintf(job->message, sizeof job->message, "%s", msg);
  png_longjmp(png, 1);
}
void on_warning(png_structp, png_const_charp) {}

bool encode(Job& job) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &job, on_error, on_warning);
  if (png == nullptr) {
    std::snprintf(job.message, sizeof job.message, "out of memory");
    return false;
  }
  png_infop info = png_create_info_struct(png);
  if (info == nullptr || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_init_io(png, job.file);
  // Level 1, no filter, and runs only: an indexed picture is mostly runs of
  // one index, and matching runs alone is faster than the general search and
  // makes a smaller file of such pictures.
  png_set_compression_level(png, 1);
  png_set_compression_strategy(png, Z_RLE);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
  png_set_IHDR(png, info, static_cast<png_uint_32>(job.width), static_cast<png_uint_32>(job.height), 4,
               PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
  png_set_PLTE(png, info, job.palette, kColors);
  png_write_info(png, info);
  for (int y = 0; y < job.height; ++y) png_write_row(png, job.rows + static_cast<size_t>(y) * job.stride);
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

bool PngWriter::write(const Surface& s, const std::string& path, std::string& error) {
  const size_t stride = (static_cast<size_t>(s.width) + 1) / 2;
  packed_.resize(stride * s.height);  // every byte is written below
  for (int y = 0; y < s.height; ++y) {
    const uint8_t* src = s.pixels.data() + static_cast<size_t>(y) * s.width;
    unsigned char* dst = packed_.data() + static_cast<size_t>(y) * stride;
    int x = 0;
    if constexpr (std::endian::native == std::endian::little) {
      // Eight indices into four bytes at a time, within one 64-bit word.
      for (; x + 8 <= s.width; x += 8) {
        uint64_t v;
        std::memcpy(&v, src + x, 8);
        v &= 0x0F0F0F0F0F0F0F0Full;
        v = ((v << 4) | (v >> 8)) & 0x00FF00FF00FF00FFull;  // each pair in the low byte of its 16 bits
        v = (v | (v >> 8)) & 0x0000FFFF0000FFFFull;
        v = v | (v >> 16);
        const uint32_t four = static_cast<uint32_t>(v);
        std::memcpy(dst + x / 2, &four, 4);
      }
    }
    for (; x + 1 < s.width; x += 2) dst[x / 2] = static_cast<unsigned char>((src[x] & 15) << 4 | (src[x + 1] & 15));
    if (x < s.width) dst[x / 2] = static_cast<unsigned char>((src[x] & 15) << 4);
  }
  Job job{};
  job.width = s.width;
  job.height = s.height;
  job.rows = packed_.data();
  job.stride = stride;
  for (int i = 0; i < kColors; ++i) {
    job.palette[i].red = level_from_thousandths(s.palette[i].r);
    job.palette[i].green = level_from_thousandths(s.palette[i].g);
    job.palette[i].blue = level_from_thousandths(s.palette[i].b);
  }
  // A file that exists and is not a regular one (a device, a pipe) is written
  // in place: renaming over it would replace the device itself.
  struct stat st;
  const bool in_place = stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode);
  const std::string temporary = in_place ? path : path + ".tmp";
  job.file = std::fopen(temporary.c_str(), "wb");
  if (job.file == nullptr) {
    error = temporary + ": " + std::strerror(errno);
    return false;
  }
  const bool encoded = encode(job);
  const bool closed = std::fclose(job.file) == 0;
  if (!encoded || !closed) {
    error = temporary + ": " + (encoded ? std::string(std::strerror(errno)) : std::string(job.message));
    if (!in_place) std::remove(temporary.c_str());
    return false;
  }
  if (!in_place && std::rename(temporary.c_str(), path.c_str()) != 0) {
    error = path + ": " + std::strerror(errno);
    std::remove(temporary.c_str());
    return false;
  }
  return true;
}

}  // namespace vel::driver::raster
