#pragma once
// The scalable font: Hershey's Roman simplex strokes, read at run time from
// Debian's hershey-fonts-data (rowmans.jhf, one glyph per character from
// space on). Without the file the font is absent and text falls back to the
// bitmap font.

#include <cstdint>
#include <string>
#include <vector>

namespace vel::driver::looks {

// Hershey units: y down, the baseline at +9 and the tops of the capitals at -12.
inline constexpr int kHersheyBaseline = 9;
inline constexpr int kHersheyCapHeight = 21;
// The smallest capital height text is drawn at, in pixels.
inline constexpr int kMinStrokeHeight = 4;

class StrokeFont {
 public:
  struct Vertex {
    int8_t x, y;
    bool pen_up;  // lift the pen before this vertex
  };
  struct Glyph {
    int8_t left = 0, right = 0;     // advance = right - left
    uint32_t first = 0, count = 0;  // into vertices()
  };

  // Reads the .jhf file; false (and an empty font) when it cannot.
  bool load(const std::string& path);
  // Parses .jhf text; false when it holds no glyph.
  bool parse(const std::string& text);
  bool loaded() const { return !glyphs_.empty(); }

  // The glyph of a character code (its low byte), '?' for codes without one.
  const Glyph& glyph(int code) const;
  const std::vector<Vertex>& vertices() const { return vertices_; }

 private:
  std::vector<Glyph> glyphs_;  // from code 32
  std::vector<Vertex> vertices_;
};

// The path of the font file in the directory CMake found, "" when none.
std::string default_stroke_font_path();

}  // namespace vel::driver::looks
