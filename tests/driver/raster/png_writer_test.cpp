// The picture file holds every index of the raster: the packing of two
// indices a byte (eight at a time where it can) at every width, odd ones and
// those that are no multiple of eight included, and the stripes compressed
// apart and joined, at sizes that make one stripe, several, and rows that do
// not divide evenly among them.
#include <gtest/gtest.h>
#include <png.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "driver/raster/png_writer.hpp"
#include "support/temp_dir.hpp"

namespace vel::testing {
namespace {

using namespace driver::raster;

// The indices of a 4-bit palette PNG, one byte each.
bool read_indices(const std::string& path, int& width, int& height, std::vector<uint8_t>& out) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return false;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  std::vector<std::vector<uint8_t>> image;  // made before the jump point, so an error skips no destructor
  std::vector<png_bytep> rows;
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(f);
    return false;
  }
  png_init_io(png, f);
  png_read_info(png, info);
  const bool four_bit_palette = png_get_bit_depth(png, info) == 4 &&
                                png_get_color_type(png, info) == PNG_COLOR_TYPE_PALETTE;
  png_set_packing(png);
  png_read_update_info(png, info);
  width = static_cast<int>(png_get_image_width(png, info));
  height = static_cast<int>(png_get_image_height(png, info));
  image.assign(static_cast<size_t>(height), std::vector<uint8_t>(png_get_rowbytes(png, info)));
  for (auto& row : image) rows.push_back(row.data());
  png_read_image(png, rows.data());
  png_read_end(png, nullptr);
  out.clear();
  for (const auto& row : image) out.insert(out.end(), row.begin(), row.begin() + width);
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(f);
  return four_bit_palette;
}

TEST(RasterPicture, EveryIndexComesBackFromEveryStripe) {
  TempDir dir;
  std::mt19937 g(11);
  PngWriter writer;
  struct Size {
    int width, height;
  };
  // Random indices compress hardly at all; 640x480 is mostly runs; 800x600
  // is rows of one colour, a hundred alike at a time, but for every 40th,
  // random (too few busy rows for every stripe to have a thread).
  for (Size size : {Size{1024, 768}, Size{4096, 8}, Size{1023, 401}, Size{97, 4096}, Size{640, 480}, Size{800, 600}}) {
    Surface s;
    s.reset(size.width, size.height);
    const bool runs = size.width == 640, flat = size.width == 800;
    for (size_t i = 0; i < s.pixels.size(); ++i) {
      const size_t y = i / static_cast<size_t>(size.width);
      s.pixels[i] = static_cast<uint8_t>(runs                  ? (i / 700) % 16
                                         : flat && y % 40 != 0 ? (y / 100) % 16
                                                               : std::uniform_int_distribution<int>(0, 15)(g));
    }
    std::string error;
    ASSERT_TRUE(writer.write(s, "pic.png", error)) << error;
    int w = 0, h = 0;
    std::vector<uint8_t> indices;
    ASSERT_TRUE(read_indices("pic.png", w, h, indices)) << size.width << "x" << size.height;
    EXPECT_EQ(w, size.width);
    EXPECT_EQ(h, size.height);
    EXPECT_EQ(indices, s.pixels) << size.width << "x" << size.height;
    // The blocks taken ahead are the file's own: none left past its end.
    struct stat st;
    ASSERT_EQ(stat("pic.png", &st), 0);
    EXPECT_LE(st.st_blocks * 512, (st.st_size + 4095) / 4096 * 4096) << size.width << "x" << size.height;
  }
}

// A signal sent while the stripes are compressed reaches the thread that
// writes the picture, never one of its helpers: the program's waits are cut
// short by signals on its own thread.
std::atomic<int> signals_elsewhere{0};
pthread_t writing_thread;
void note_signal(int) {
  if (!pthread_equal(pthread_self(), writing_thread)) ++signals_elsewhere;
}

TEST(RasterPicture, SignalsDuringAWriteReachTheWritingThread) {
  TempDir dir;
  writing_thread = pthread_self();
  struct sigaction action {
  }, saved{};
  action.sa_handler = note_signal;
  sigaction(SIGUSR1, &action, &saved);
  std::atomic<bool> done{false};
  std::thread sender([&] {
    sigset_t usr1;
    sigemptyset(&usr1);
    sigaddset(&usr1, SIGUSR1);
    pthread_sigmask(SIG_BLOCK, &usr1, nullptr);  // not this one either
    while (!done) kill(getpid(), SIGUSR1);
  });
  Surface s;
  s.reset(1024, 768);
  for (size_t i = 0; i < s.pixels.size(); ++i) s.pixels[i] = static_cast<uint8_t>(i * 7 % 13);
  PngWriter writer;
  std::string error;
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(writer.write(s, "pic.png", error)) << error;
  done = true;
  sender.join();
  sigaction(SIGUSR1, &saved, nullptr);
  EXPECT_EQ(signals_elsewhere.load(), 0);
}

TEST(RasterPicture, EveryIndexComesBackAtEveryWidth) {
  TempDir dir;
  std::mt19937 g(9);
  PngWriter writer;  // one writer for all, as the screen keeps it
  for (int width : {1, 2, 3, 7, 8, 9, 15, 16, 17, 31, 33, 1023, 1024}) {
    Surface s;
    s.reset(width, 5);
    for (uint8_t& px : s.pixels) px = static_cast<uint8_t>(std::uniform_int_distribution<int>(0, 15)(g));
    std::string error;
    ASSERT_TRUE(writer.write(s, "pic.png", error)) << error;
    int w = 0, h = 0;
    std::vector<uint8_t> indices;
    ASSERT_TRUE(read_indices("pic.png", w, h, indices)) << width;
    EXPECT_EQ(w, width);
    EXPECT_EQ(h, 5);
    EXPECT_EQ(indices, s.pixels) << "width " << width;
  }
}

TEST(RasterPicture, AFailedWriteSaysTheSystemsReason) {
  TempDir dir;
  ASSERT_EQ(mkfifo("pipe", 0600), 0);
  struct Case {
    const char* path;
    std::string said;
  };
  const Case cases[] = {
      {"/dev/full", std::string("/dev/full: ") + std::strerror(ENOSPC)},
      {"pipe", std::string("pipe: no reader on the pipe: ") + std::strerror(ENXIO)},
      {"no/such/dir/pic.png", std::string("no/such/dir/pic.png: ") + std::strerror(ENOENT)},
  };
  Surface s;
  s.reset(64, 64);
  PngWriter writer;
  for (const Case& c : cases) {
    std::string error;
    EXPECT_FALSE(writer.write(s, c.path, error));
    EXPECT_EQ(error, c.said);
  }
}

// VEL_OUTPUT=/dev/stdout with standard output in a file: renaming over the
// name would fail, or as root replace the link itself.
TEST(RasterPicture, StandardOutputInAFileIsWrittenWhereItIs) {
  TempDir dir;
  std::fflush(stdout);
  const int saved = dup(STDOUT_FILENO);
  const int file = open("out.png", O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(file, 0);
  dup2(file, STDOUT_FILENO);
  close(file);
  Surface s;
  s.reset(9, 4);
  s.pixels[5] = 7;
  std::string error;
  const bool written = PngWriter().write(s, "/proc/self/fd/1", error);
  dup2(saved, STDOUT_FILENO);
  close(saved);
  ASSERT_TRUE(written) << error;
  int w = 0, h = 0;
  std::vector<uint8_t> indices;
  ASSERT_TRUE(read_indices("out.png", w, h, indices));
  EXPECT_EQ(indices, s.pixels);
}

}  // namespace
}  // namespace vel::testing
