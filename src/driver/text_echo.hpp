#pragma once
// The echo of a string being typed, drawn by the workstation the way it would
// draw that text now (its font, height, direction, colour and writing mode),
// over a copy of its picture so that the picture itself is never touched.

#include <cstdint>
#include <span>

#include "driver/picture_display.hpp"

namespace vel::driver {

class TextEcho {
 public:
  virtual ~TextEcho() = default;
  // The picture with text drawn at x,y (device coordinates); valid until the
  // next call. A workstation that is not open gives a picture without pixels.
  virtual Picture echo(std::span<const unsigned char> text, int16_t x, int16_t y) = 0;
};

}  // namespace vel::driver
