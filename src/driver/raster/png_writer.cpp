#include "driver/raster/png_writer.hpp"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <png.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/replacing_file.hpp"
#include "platform/usable_cpus.hpp"
#include "platform/write_all.hpp"

namespace vel::driver::raster {
namespace {

// Only plain data lives across the setjmp of libpng's error handling.
struct Job {
  int fd;
  int width, height;
  const std::vector<PngWriter::Stripe>* stripes;  // the image data, compressed
  png_color palette[kColors];
  int write_errno;  // the system's reason when a write failed
  char message[200];
  // The small pieces (signature, chunk heads, palette, checksums), gathered
  // so that the file goes out in a few writes: the stripes, written
  // directly, and what stands between them.
  unsigned char pending[4096];
  size_t pending_size;
};

void on_error(png_structp png, png_const_charp msg) {
  Job* job = static_cast<Job*>(png_get_error_ptr(png));
  std::snprintf(job->message, sizeof job->message, "%s", msg);
  png_longjmp(png, 1);
}
void on_warning(png_structp, png_const_charp) {}

// libpng's own writer says only "Write Error"; these keep the system's reason.
void on_flush(png_structp png) {
  Job* job = static_cast<Job*>(png_get_io_ptr(png));
  if (job->pending_size == 0) return;
  size_t written = 0;
  if (!platform::write_all(job->fd, job->pending, job->pending_size, written)) {
    job->write_errno = errno;
    png_error(png, "write failed");
  }
  job->pending_size = 0;
}
void on_write(png_structp png, png_bytep data, size_t length) {
  Job* job = static_cast<Job*>(png_get_io_ptr(png));
  if (length <= sizeof job->pending - job->pending_size) {
    std::memcpy(job->pending + job->pending_size, data, length);
    job->pending_size += length;
    return;
  }
  on_flush(png);
  size_t written = 0;
  if (!platform::write_all(job->fd, data, length, written)) {
    job->write_errno = errno;
    png_error(png, "write failed");
  }
}

// The image data: a zlib stream of the rows, each led by its filter byte
// (none). The rows are cut into stripes that are packed and compressed at
// once on several threads, each stripe a raw deflate stream that a sync flush
// ends on a byte boundary, so that the stripes joined, between the zlib
// header and the checksum of the whole, are one stream. Matching runs only,
// the stripes lose almost nothing by not seeing each other. The cut depends
// only on the picture's size, so the file is the same on every machine.
constexpr size_t kStripeBytes = 48 * 1024;  // less is not worth a thread
constexpr size_t kMostStripes = 8;
// What deflate asks for at a 32K window and memory level 6, with room.
constexpr size_t kArenaBytes = 192 * 1024;
// The rows packed at a time, on the compressing thread's stack.
constexpr size_t kPackedRowsBytes = 16 * 1024;
// ThreadSanitizer makes no thread on a stack of less than about a megabyte
// (its own state and the thread's TLS come out of it); the pages come only
// as they are used.
#if defined(__SANITIZE_THREAD__)
#define VEL_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define VEL_THREAD_SANITIZER 1
#endif
#endif
#ifdef VEL_THREAD_SANITIZER
constexpr size_t kStack = 4 * 1024 * 1024;
#else
constexpr size_t kStack = 256 * 1024;
#endif
constexpr size_t kGuard = 4096;
constexpr size_t kFewBlocks = 16 * 1024;  // a smaller file gains less than the reservation costs

// Two indices a byte, the first in the high nibble.
void pack_row(const uint8_t* src, int width, unsigned char* dst) {
  int x = 0;
#if defined(__SSE2__)
  // Thirty-two indices into sixteen bytes: in each 16-bit lane the first
  // index is the low byte, so the lane shifted left by 4 or'ed with the lane
  // shifted right by 8 holds the pair's byte at the bottom.
  const __m128i nibble = _mm_set1_epi8(0x0F), low = _mm_set1_epi16(0x00FF);
  for (; x + 32 <= width; x += 32) {
    const __m128i a = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src + x)), nibble);
    const __m128i b = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src + x + 16)), nibble);
    const __m128i pa = _mm_and_si128(_mm_or_si128(_mm_slli_epi16(a, 4), _mm_srli_epi16(a, 8)), low);
    const __m128i pb = _mm_and_si128(_mm_or_si128(_mm_slli_epi16(b, 4), _mm_srli_epi16(b, 8)), low);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + x / 2), _mm_packus_epi16(pa, pb));
  }
#endif
  if constexpr (std::endian::native == std::endian::little) {
    // Eight indices into four bytes at a time, within one 64-bit word.
    for (; x + 8 <= width; x += 8) {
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
  for (; x + 1 < width; x += 2) dst[x / 2] = static_cast<unsigned char>((src[x] & 15) << 4 | (src[x + 1] & 15));
  if (x < width) dst[x / 2] = static_cast<unsigned char>((src[x] & 15) << 4);
}

// zlib's memory for a stripe comes from the arena of the thread that
// compresses it, set aside in the block before the threads start: a thread
// that called malloc would get an allocator arena of its own, and its first
// pages, each time. A thread's stripes take its arena in turn, so that one
// thread alone touches the pages of one window and one hash table.
voidpf stripe_alloc(voidpf opaque, uInt items, uInt size) {
  PngWriter::Stripe& s = *static_cast<PngWriter::Stripe*>(opaque);
  const size_t bytes = (static_cast<size_t>(items) * size + 15) & ~size_t{15};
  if (bytes > kArenaBytes - s.arena_used) return Z_NULL;
  void* p = s.arena + s.arena_used;
  s.arena_used += bytes;
  return p;
}
void stripe_free(voidpf, voidpf) {}

// The last row packed, and its own checksum once it was needed (0: not yet;
// a checksum is never 0).
struct RowSum {
  unsigned char bytes[kPackedRowsBytes];
  size_t size = 0;
  uLong adler = 0;
};

// adler carried over the n packed rows at rows, row_bytes each: a row the
// same as the one before (most rows of a flat or empty picture) by joining
// that row's own checksum, with no pass over its bytes; the others summed.
uLong checksum(uLong adler, const unsigned char* rows, int n, size_t row_bytes, RowSum& last) {
  const unsigned char* before = last.size == row_bytes ? last.bytes : nullptr;
  for (int k = 0; k < n; before = rows, ++k, rows += row_bytes) {
    if (before != nullptr && std::memcmp(before, rows, row_bytes) == 0) {
      if (last.adler == 0) last.adler = adler32(1, rows, static_cast<uInt>(row_bytes));
      adler = adler32_combine(adler, last.adler, static_cast<z_off_t>(row_bytes));
    } else {
      adler = adler32(adler, rows, static_cast<uInt>(row_bytes));
      last.adler = 0;
    }
  }
  std::memcpy(last.bytes, rows - row_bytes, row_bytes);
  last.size = row_bytes;
  return adler;
}

// Packs the stripe's rows a few at a time and compresses them as they come;
// the last stripe ends the stream. Fed in pieces or whole, deflate makes the
// same bytes.
bool compress_stripe(const Surface& surface, PngWriter::Stripe& stripe, bool last) {
  const size_t row_bytes = (static_cast<size_t>(surface.width) + 1) / 2 + 1;
  z_stream z{};
  z.zalloc = stripe_alloc;
  z.zfree = stripe_free;
  z.opaque = &stripe;
  stripe.arena_used = 0;
  // A full window (a smaller one slides too often); memory level 6, a
  // quarter of the hash and symbol buffers the default touches, in every
  // stripe, for a file under 1% larger.
  if (deflateInit2(&z, 1, Z_DEFLATED, -15, 6, Z_RLE) != Z_OK) return false;
  z.next_out = stripe.out;
  z.avail_out = static_cast<uInt>(stripe.out_room);
  // A row at the least, whatever the width.
  unsigned char rows[kPackedRowsBytes];
  const int per_piece = static_cast<int>(std::max<size_t>(1, sizeof rows / row_bytes));
  uLong adler = 1;
  RowSum row_before;
  bool done = true;
  for (int y = stripe.first; y < stripe.end && done;) {
    const int n = std::min(per_piece, stripe.end - y);
    unsigned char* row = rows;
    for (int k = 0; k < n; ++k, ++y, row += row_bytes) {
      row[0] = 0;  // filter: none
      pack_row(surface.pixels.data() + static_cast<size_t>(y) * surface.width, surface.width, row + 1);
    }
    const uInt bytes = static_cast<uInt>(row - rows);
    adler = checksum(adler, rows, n, row_bytes, row_before);
    z.next_in = rows;
    z.avail_in = bytes;
    const bool final = y == stripe.end;
    const int r = deflate(&z, !final ? Z_NO_FLUSH : last ? Z_FINISH : Z_SYNC_FLUSH);
    done = (final && last ? r == Z_STREAM_END : r == Z_OK) && z.avail_in == 0 && z.avail_out > 0;
  }
  stripe.size = row_bytes * static_cast<size_t>(stripe.end - stripe.first);
  stripe.adler = adler;
  stripe.out_size = stripe.out_room - z.avail_out;
  deflateEnd(&z);
  return done;
}

// A helper thread for fewer busy rows than this costs more to start and end
// (and its stack's mapping, and the other processors stopped to drop it)
// than it saves: an empty or nearly empty picture is packed and compressed
// faster than that on the writing thread alone.
constexpr size_t kBusyRowsPerThread = 64;

// The rows of the surface not of one colour: a row of one colour is a run
// deflate finds at once, the others cost their pixels.
size_t busy_rows(const Surface& surface) {
  const size_t width = static_cast<size_t>(surface.width);
  if (width < 2) return static_cast<size_t>(surface.height);
  size_t busy = 0;
  const uint8_t* row = surface.pixels.data();
  for (int y = 0; y < surface.height; ++y, row += width) busy += std::memcmp(row, row + 1, width - 1) != 0;
  return busy;
}

// What the threads compressing the stripes share.
struct Shared {
  const Surface& surface;
  PngWriter::Stripe* stripes;
  size_t count;
  std::atomic<size_t> next{0};
  std::atomic<bool> failed{false};
};

// One compressing thread: the stripes it takes are compressed in its arena.
struct Worker {
  Shared* shared;
  unsigned char* arena;
};

void* compress_stripes(void* worker) {
  const Worker& w = *static_cast<const Worker*>(worker);
  Shared& shared = *w.shared;
  for (size_t i; (i = shared.next.fetch_add(1)) < shared.count;) {
    shared.stripes[i].arena = w.arena;
    if (!compress_stripe(shared.surface, shared.stripes[i], i + 1 == shared.count)) shared.failed = true;
  }
  return nullptr;
}

}  // namespace

// Packs and compresses the surface into stripes_; false if zlib failed.
bool PngWriter::compress(const Surface& surface) {
  const size_t row_bytes = (static_cast<size_t>(surface.width) + 1) / 2 + 1;
  const size_t rows = static_cast<size_t>(surface.height);
  const size_t n = std::min({kMostStripes, std::max<size_t>(1, row_bytes * rows / kStripeBytes), rows});
  stripes_.resize(n);
  // The threads: this one and up to n - 1 others, an arena each, one for
  // each share of the rows that cost more than a thread's start.
  const size_t cores = static_cast<size_t>(std::max(1, platform::usable_cpus()));
  const size_t workers = std::clamp<size_t>(busy_rows(surface) / kBusyRowsPerThread, 1, std::min(n, cores));
  size_t need = workers * kArenaBytes;
  for (size_t i = 0; i < n; ++i) {
    Stripe& st = stripes_[i];
    st.first = static_cast<int>(rows * i / n);
    st.end = static_cast<int>(rows * (i + 1) / n);
    // zlib's own bound for any level and memory level; only the bytes
    // written become memory.
    const size_t raw = row_bytes * static_cast<size_t>(st.end - st.first);
    st.out_room = (raw + (raw + 7) / 8 + (raw + 63) / 64 + 64 + 63) & ~size_t{63};
    need += st.out_room;
  }
  if (need > block_size_) {
    if (block_ != nullptr) munmap(block_, block_size_);
    // Pages are made as they are first touched: only what zlib uses of its
    // room becomes memory.
    void* p = mmap(nullptr, need, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) {
      block_ = nullptr;
      block_size_ = 0;
      return false;
    }
    block_ = static_cast<unsigned char*>(p);
    block_size_ = need;
  }
  unsigned char* place = block_;
  Worker worker[kMostStripes];
  Shared shared{surface, stripes_.data(), n};
  for (size_t k = 0; k < workers; ++k, place += kArenaBytes) worker[k] = {&shared, place};
  for (Stripe& st : stripes_) {
    st.out = place;
    place += st.out_room;
  }
  // The stripes are taken in turn by this thread and up to n - 1 others.
  // Those threads call no malloc or free (zlib's memory is the block), so
  // none of them gets an allocator arena of its own, and a small stack will
  // do. Their stacks, each over a guard page, are one mapping kept between
  // writes: stacks of their own would be mapped and protected as each thread
  // is made and given back as it ends, and every such change stops all the
  // other processors running this program.
  const size_t helpers = workers - 1;
  if (helpers > 0 && stacks_ == nullptr) {
    void* p = mmap(nullptr, kMostStripes * (kStack + kGuard), PROT_READ | PROT_WRITE,
                   MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
    if (p != MAP_FAILED) {
      stacks_ = static_cast<unsigned char*>(p);
      for (size_t k = 0; k < kMostStripes; ++k) mprotect(stacks_ + k * (kStack + kGuard), kGuard, PROT_NONE);
    }
  }
  pthread_t threads[kMostStripes];
  size_t started = 0;
  // Made with every signal blocked, so that a signal always reaches the
  // interpreter's thread, whose waits it must cut short.
  sigset_t all, old;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &old);
  for (; stacks_ != nullptr && started < helpers; ++started) {
    pthread_attr_t attr;
    if (pthread_attr_init(&attr) != 0) break;
    const bool made = pthread_attr_setstack(&attr, stacks_ + started * (kStack + kGuard) + kGuard, kStack) == 0 &&
                      pthread_create(&threads[started], &attr, compress_stripes, &worker[started + 1]) == 0;
    pthread_attr_destroy(&attr);
    if (!made) break;
  }
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  compress_stripes(&worker[0]);  // with no thread to be had, all of them here
  for (size_t k = 0; k < started; ++k) pthread_join(threads[k], nullptr);
  return !shared.failed;
}

namespace {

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
  png_set_IHDR(png, info, static_cast<png_uint_32>(job.width), static_cast<png_uint_32>(job.height), 4,
               PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
  png_set_PLTE(png, info, job.palette, kColors);
  png_write_info(png, info);
  // One IDAT: the zlib header (deflate, 32K window, fastest), the stripes,
  // and the checksum of all the rows. At most 4096 rows of 2049 bytes, far
  // below a chunk's limit.
  uLong adler = 1;
  size_t length = 2 + 4;
  for (const PngWriter::Stripe& s : *job.stripes) {
    adler = adler32_combine(adler, s.adler, static_cast<z_off_t>(s.size));
    length += s.out_size;
  }
  static const png_byte kIdat[5] = "IDAT", kIend[5] = "IEND";
  const png_byte header[2] = {0x78, 0x01};
  const png_byte check[4] = {static_cast<png_byte>(adler >> 24), static_cast<png_byte>(adler >> 16),
                             static_cast<png_byte>(adler >> 8), static_cast<png_byte>(adler)};
  png_write_chunk_start(png, kIdat, static_cast<png_uint_32>(length));
  png_write_chunk_data(png, header, sizeof header);
  for (const PngWriter::Stripe& s : *job.stripes) png_write_chunk_data(png, s.out, s.out_size);
  png_write_chunk_data(png, check, sizeof check);
  png_write_chunk_end(png);
  png_write_chunk(png, kIend, nullptr, 0);
  on_flush(png);  // what is gathered (png_write_flush flushes only between rows)
  png_destroy_write_struct(&png, &info);
  return true;
}

// The blocks of a file of more than a few, taken at once for the bytes
// encode() will write: the file system then need not put them aside for
// later, nor force them out when the file is renamed over the one it
// replaces. Only a help: where it cannot be done, the writes take their
// blocks as usual.
void reserve_room(int fd, const std::vector<PngWriter::Stripe>& stripes) {
  size_t idat = 2 + 4;  // the zlib header and checksum
  for (const PngWriter::Stripe& s : stripes) idat += s.out_size;
  const size_t chunk = 4 + 4 + 4;  // length, type, CRC
  const size_t bytes = 8 + (chunk + 13) + (chunk + 3 * kColors) + (chunk + idat) + chunk;
  if (bytes > kFewBlocks) (void)fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(bytes));
}

}  // namespace

// The umask is read while the program is still one thread.
PngWriter::PngWriter() { platform::new_file_mode(); }

PngWriter::~PngWriter() {
  if (block_ != nullptr) munmap(block_, block_size_);
  if (stacks_ != nullptr) munmap(stacks_, kMostStripes * (kStack + kGuard));
}

bool PngWriter::write(const Surface& s, const std::string& path, std::string& error) {
  if (!compress(s)) {
    error = path + ": cannot compress the picture";
    return false;
  }
  Job job{};
  job.width = s.width;
  job.height = s.height;
  job.stripes = &stripes_;
  for (int i = 0; i < kColors; ++i) {
    job.palette[i].red = level_from_thousandths(s.palette[i].r);
    job.palette[i].green = level_from_thousandths(s.palette[i].g);
    job.palette[i].blue = level_from_thousandths(s.palette[i].b);
  }
  platform::ReplacingFile file;
  if (!file.open(path, error)) {
    error = path + ": " + error;
    return false;
  }
  if (!file.in_place()) reserve_room(file.fd(), stripes_);
  job.fd = file.fd();
  if (!encode(job)) {
    error = path + ": " + (job.write_errno != 0 ? std::strerror(job.write_errno) : job.message);
    return false;
  }
  if (!file.commit(error)) {
    error = path + ": " + error;
    return false;
  }
  return true;
}

}  // namespace vel::driver::raster
