#pragma once
// A PDF or SVG turned back into a picture of the screen's size, and its
// comparison with the screen's picture. The file is rendered (pdftoppm,
// rsvg-convert) five times larger and each pixel taken from the sample at
// its centre: the screen's own rule for which pixels a shape covers, so the
// viewers' smoothing of edges and of pattern tiles does not count, while a
// shape a pixel out of place does. Pixels within a pixel of a colour edge
// of the screen's picture are not compared.

#include <png.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "driver/vector/vector_harness.hpp"
#include "support/png_rgb.hpp"

namespace vel::testing {

inline constexpr int kSamples = 5;  // per pixel and axis, odd: one at the centre

// The tool that renders the file, by its extension.
inline const char* renderer_of(const std::string& file) {
  return file.size() > 4 && file.compare(file.size() - 4, 4, ".pdf") == 0 ? "pdftoppm" : "rsvg-convert";
}

// The file rendered at width x height pixels; false when it cannot be.
inline bool render_file(const std::string& file, int width, int height, RgbImage& out) {
  const std::string w = std::to_string(width), h = std::to_string(height);
  const std::string command = std::string(renderer_of(file)) == "pdftoppm"
                                  ? "pdftoppm -png -scale-to-x " + w + " -scale-to-y " + h + " -singlefile '" + file +
                                        "' rendered 2>&1"
                                  : "rsvg-convert -w " + w + " -h " + h + " -o rendered.png '" + file + "' 2>&1";
  command_output(command);
  return read_png_rgb("rendered.png", out) && out.width == width && out.height == height;
}

// The file as a width x height picture, each pixel the centre sample of
// the file rendered kSamples times larger; false when it cannot be rendered.
inline bool render_paper(const std::string& file, int width, int height, RgbImage& out) {
  RgbImage big;
  if (!render_file(file, width * kSamples, height * kSamples, big)) return false;
  out.width = width;
  out.height = height;
  out.rgb.resize(static_cast<size_t>(width) * height * 3);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      std::copy_n(big.at(x * kSamples + kSamples / 2, y * kSamples + kSamples / 2), 3,
                  &out.rgb[(static_cast<size_t>(y) * width + x) * 3]);
  return true;
}

// The screen's colour at (x, y) differs from a neighbour's.
inline bool near_edge(const RgbImage& img, int x, int y) {
  for (int dy = -1; dy <= 1; ++dy)
    for (int dx = -1; dx <= 1; ++dx) {
      const int nx = x + dx, ny = y + dy;
      if (nx < 0 || ny < 0 || nx >= img.width || ny >= img.height) continue;
      if (!std::equal(img.at(x, y), img.at(x, y) + 3, img.at(nx, ny))) return true;
    }
  return false;
}

// Colours agree within the rounding of a few 8-bit levels either way.
inline bool agree(const uint8_t* a, const uint8_t* b) {
  for (int k = 0; k < 3; ++k)
    if (std::abs(int{a[k]} - int{b[k]}) > 3) return false;
  return true;
}

// The pixels away from the screen's edges where paper differs, marked in
// red in diff over a faded copy of the screen's picture.
inline size_t differing(const RgbImage& screen, const RgbImage& paper, RgbImage& diff) {
  diff = screen;
  size_t n = 0;
  for (int y = 0; y < screen.height; ++y)
    for (int x = 0; x < screen.width; ++x) {
      uint8_t* d = &diff.rgb[(static_cast<size_t>(y) * diff.width + x) * 3];
      if (near_edge(screen, x, y) || agree(screen.at(x, y), paper.at(x, y))) {
        for (int k = 0; k < 3; ++k) d[k] = static_cast<uint8_t>(191 + d[k] / 4);
        continue;
      }
      ++n;
      d[0] = 255, d[1] = 0, d[2] = 0;
    }
  return n;
}

inline void write_png(const std::string& path, const RgbImage& img) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(img.width);
  image.height = static_cast<png_uint_32>(img.height);
  image.format = PNG_FORMAT_RGB;
  png_image_write_to_file(&image, path.c_str(), 0, img.rgb.data(), 0, nullptr);
}

}  // namespace vel::testing
