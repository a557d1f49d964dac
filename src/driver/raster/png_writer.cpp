#include "driver/raster/png_writer.hpp"

#include <fcntl.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <bit>
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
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
  int write_errno;  // the system's reason when a write failed
  char message[200];
};

void on_error(png_structp png, png_const_charp msg) {
  Job* job = static_cast<Job*>(png_get_error_ptr(png));
  std::snprintf(job->message, sizeof job->message, "%s", msg);
  png_longjmp(png, 1);
}
void on_warning(png_structp, png_const_charp) {}

// libpng's own writer says only "Write Error"; these keep the system's reason.
void on_write(png_structp png, png_bytep data, size_t length) {
  Job* job = static_cast<Job*>(png_get_io_ptr(png));
  if (std::fwrite(data, 1, length, job->file) != length) {
    job->write_errno = errno;
    png_error(png, "write failed");
  }
}
void on_flush(png_structp png) {
  Job* job = static_cast<Job*>(png_get_io_ptr(png));
  if (std::fflush(job->file) != 0) {
    job->write_errno = errno;
    png_error(png, "write failed");
  }
}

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
  png_set_write_fn(png, &job, on_write, on_flush);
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

// The umask, read once at start-up: asking for it sets it for a moment, which
// must not happen while other threads may create files.
mode_t process_umask() {
  const mode_t mask = umask(0);
  umask(mask);
  return mask;
}

// Standard output or error itself (VEL_OUTPUT=/dev/stdout into a file):
// renaming over it would leave the stream on a file no longer there.
bool is_standard_stream(const struct stat& target) {
  for (int fd : {STDOUT_FILENO, STDERR_FILENO}) {
    struct stat st;
    if (fstat(fd, &st) == 0 && st.st_dev == target.st_dev && st.st_ino == target.st_ino) return true;
  }
  return false;
}

// A device, a pipe or a stream, written where it is. O_NONBLOCK only for the
// open: a pipe without a reader fails at once (ENXIO) instead of waiting for
// one; the writes then block as usual.
int open_in_place(const char* path) {
  const int fd = open(path, O_WRONLY | O_TRUNC | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd >= 0) {
    const int flags = fcntl(fd, F_GETFL);
    if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  }
  return fd;
}

// Closes fd and removes the temporary file, if there is one.
void discard(int fd, const std::string& temporary) {
  close(fd);
  if (!temporary.empty()) unlink(temporary.c_str());
}

}  // namespace

PngWriter::PngWriter() : new_file_mode_(0666 & ~process_umask()) {}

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
  struct stat target;
  const bool exists = stat(path.c_str(), &target) == 0;
  const bool in_place = exists && (!S_ISREG(target.st_mode) || is_standard_stream(target));
  std::string temporary;
  int fd = -1;
  if (in_place) {
    fd = open_in_place(path.c_str());
    if (fd < 0) {
      const int reason = errno;
      error = path + ": " + (reason == ENXIO && S_ISFIFO(target.st_mode) ? "no reader on the pipe: " : "") +
              std::strerror(reason);
      return false;
    }
  } else {
    // O_CREAT|O_EXCL under a name nobody could know: the file is a new one,
    // never a link's target. It takes the target's permission bits, or those
    // a plain create would have given.
    temporary = path + ".XXXXXX";
    fd = mkostemp(temporary.data(), O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0 || fchmod(fd, exists ? target.st_mode & 0777 : new_file_mode_) != 0) {
      error = path + ": " + std::strerror(errno);
      if (fd >= 0) discard(fd, temporary);
      return false;
    }
  }
  job.file = fdopen(fd, "wb");
  if (job.file == nullptr) {
    error = path + ": " + std::strerror(errno);
    discard(fd, temporary);
    return false;
  }
  const bool encoded = encode(job);
  const bool closed = std::fclose(job.file) == 0;
  const int close_errno = errno;
  if (!encoded || !closed) {
    error = path + ": " +
            (job.write_errno != 0 ? std::strerror(job.write_errno)
             : encoded            ? std::strerror(close_errno)
                                  : job.message);
    if (!in_place) unlink(temporary.c_str());
    return false;
  }
  if (!in_place && std::rename(temporary.c_str(), path.c_str()) != 0) {
    error = path + ": " + std::strerror(errno);
    unlink(temporary.c_str());
    return false;
  }
  return true;
}

}  // namespace vel::driver::raster
