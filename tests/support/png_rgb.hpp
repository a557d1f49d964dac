/*
 * Decodes through libpng's simplified API, which converts palette, grey and other layouts to three
 * bytes per pixel.
 */
#pragma once
// Reads a PNG file of any kind as 8-bit RGB.

#include <png.h>

#include <cstdint>
#include <string>
#include <vector>

namespace vel::testing {

struct RgbImage {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;  // width * height * 3
  // Rows are packed without padding: in an image 10 wide, pixel (2,1) starts at byte (10 + 2) * 3
  // = 36. Coordinates are not checked.
  const uint8_t* at(int x, int y) const { return &rgb[(static_cast<size_t>(y) * width + x) * 3]; }
};

inline bool read_png_rgb(const std::string& path, RgbImage& out) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
  image.format = PNG_FORMAT_RGB;
  out.width = static_cast<int>(image.width);
  out.height = static_cast<int>(image.height);
  // The zero fill counts: with no background given, libpng composites transparent pixels onto the
  // buffer's contents, here black.
  out.rgb.assign(PNG_IMAGE_SIZE(image), 0);
  return png_image_finish_read(&image, nullptr, out.rgb.data(), 0, nullptr) != 0;
}

}  // namespace vel::testing
