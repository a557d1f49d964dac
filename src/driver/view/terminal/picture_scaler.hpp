#pragma once
// The picture at the size the terminal shows it, as RGBA bytes for the
// encoder. Every pixel of the result takes one colour of the picture, never a
// blend, so the 16 colours stay crisp. Shrinking, a pixel stands for a box of
// the picture's pixels and takes the colour with most of them there, each
// pixel weighed by how rare its colour is in the whole picture: lines, text
// and markers one pixel wide stay visible over the background and over large
// fills, and the edge between two fills stays where it was. The crosshairs
// invert what is under them, as in the window.

#include <cstdint>
#include <vector>

#include "driver/view/view.hpp"

namespace vel::driver::terminal {

struct CrosshairMark {
  bool shown = false;
  PicturePoint at;  // in the picture's pixels
};

struct ScaledSize {
  int width = 0, height = 0;
  int line = 1;  // how thick a crosshair's lines are, in scaled pixels
  // Block symbols draw a line only at the edge of a cell: with a cell size,
  // a crosshair's lines go along the left and the bottom edge of the cell
  // that holds its centre. 0: through the centre.
  int cell = 0;
};

// rgba: resized to size.width * size.height * 4 bytes; kept by the caller so
// that redrawing allocates nothing once warm.
void scale_picture(const Picture& picture, ScaledSize size, const CrosshairMark (&marks)[2],
                   std::vector<uint8_t>& rgba);

}  // namespace vel::driver::terminal
