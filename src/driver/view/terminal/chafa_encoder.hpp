#pragma once
// RGBA pixels as what a terminal draws, through libchafa: one inline image
// (sixel, kitty, iTerm2), or rows of block symbols in the 16 colours of the
// terminal's palette (SGR 30-37, 90-97 and their backgrounds), one row a line.
// Nothing is smoothed or dithered, and the pixels come at the size the canvas
// draws, so the encoder never resamples them.
//
// The library is loaded when the first terminal view is made, not when the
// program starts: a run without one never pays for loading it and glib.

#include <cstdint>
#include <memory>
#include <string>

#include "driver/view/terminal/terminal_format.hpp"

namespace vel::driver::terminal {

// Loads the library once; false, with the loader's reason, when it cannot be.
bool load_chafa(std::string& why);

// What the library's terminal database knows of the environment's terminal.
// Only after load_chafa succeeded.
void known_formats(char** environment, FormatClues& clues);

class ChafaEncoder {
 public:
  // basic_blocks: only the half blocks, for fonts without the finer ones.
  // Only after load_chafa succeeded.
  ChafaEncoder(Format format, bool basic_blocks);
  ~ChafaEncoder();
  ChafaEncoder(const ChafaEncoder&) = delete;
  ChafaEncoder& operator=(const ChafaEncoder&) = delete;

  // rgba: width * height pixels for a canvas of columns by rows cells of
  // cell_width by cell_height pixels. The bytes stay valid until the next call.
  const std::string& encode(const uint8_t* rgba, int width, int height, int columns, int rows, int cell_width,
                            int cell_height);

 private:
  struct Canvas;
  Format format_;
  bool basic_blocks_;
  std::unique_ptr<Canvas> canvas_;
  int columns_ = 0, rows_ = 0, cell_width_ = 0, cell_height_ = 0;
  std::string bytes_;
};

}  // namespace vel::driver::terminal
