#include "driver/looks/stroke_font.hpp"

#include <cstdio>
#include <cstdlib>

#ifndef VEL_HERSHEY_DIR
#define VEL_HERSHEY_DIR ""
#endif

namespace vel::driver::looks {

bool StrokeFont::load(const std::string& path) {
  glyphs_.clear();
  vertices_.clear();
  if (path.empty()) return false;
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return false;
  std::string text;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0 && text.size() < (1u << 20)) text.append(buf, n);
  std::fclose(f);
  return parse(text);
}

// A .jhf record: a 5-column glyph number, a 3-column count of pairs (the
// bounds pair included), then the pairs as letters offset from 'R'; " R" lifts
// the pen. A long record continues on the next line.
bool StrokeFont::parse(const std::string& text) {
  glyphs_.clear();
  vertices_.clear();
  size_t i = 0;
  const size_t end = text.size();
  auto skip_line_ends = [&] {
    while (i < end && (text[i] == '\n' || text[i] == '\r')) ++i;
  };
  while (i < end && glyphs_.size() < 256) {
    skip_line_ends();
    if (i + 8 > end) break;
    const std::string count_field = text.substr(i + 5, 3);
    const int pairs = std::atoi(count_field.c_str());
    i += 8;
    if (pairs < 1) break;
    Glyph g;
    g.first = static_cast<uint32_t>(vertices_.size());
    bool pen_up = true;
    for (int p = 0; p < pairs; ++p) {
      skip_line_ends();
      if (i + 2 > end) break;
      const char a = text[i], b = text[i + 1];
      i += 2;
      if (p == 0) {
        g.left = static_cast<int8_t>(a - 'R');
        g.right = static_cast<int8_t>(b - 'R');
        continue;
      }
      if (a == ' ' && b == 'R') {
        pen_up = true;
        continue;
      }
      vertices_.push_back({static_cast<int8_t>(a - 'R'), static_cast<int8_t>(b - 'R'), pen_up});
      pen_up = false;
    }
    g.count = static_cast<uint32_t>(vertices_.size()) - g.first;
    glyphs_.push_back(g);
    while (i < end && text[i] != '\n') ++i;  // the rest of the line, if any
  }
  if (glyphs_.size() < 96) {
    glyphs_.clear();
    vertices_.clear();
    return false;
  }
  return true;
}

const StrokeFont::Glyph& StrokeFont::glyph(int code) const {
  code &= 0xFF;
  size_t i = code >= 32 ? static_cast<size_t>(code - 32) : glyphs_.size();
  if (i >= glyphs_.size() || i >= 95) i = '?' - 32;
  return glyphs_[i];
}

std::string default_stroke_font_path() {
  const std::string dir = VEL_HERSHEY_DIR;
  return dir.empty() ? std::string() : dir + "/rowmans.jhf";
}

}  // namespace vel::driver::looks
