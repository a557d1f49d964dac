#pragma once
// The drawing attributes of the open workstation, as selected (never as
// requested): every setter stores the value the reply reports.

#include <cstdint>

#include "driver/looks/palette.hpp"
#include "driver/looks/patterns.hpp"
#include "driver/looks/writing_mode.hpp"

namespace vel::driver::looks {

struct Attributes {
  int line_type = 1;
  int line_width = 1;  // pixels; odd where the device's widths are
  int line_color = 1;
  int marker_type = 3;
  int64_t marker_height = 9;  // pixels
  int marker_color = 1;
  int font = 1;
  int text_color = 1;
  int16_t height_request = 0;     // y units, as last asked; 0: the smallest
  int16_t direction_request = 0;  // tenths of a degree, as last asked
  int interior = 0;
  int style = 1;
  int fill_color = 1;
  WritingMode mode = WritingMode::kReplace;
};

// The conventional fallbacks for values out of range.
inline int select_color(int c) { return c >= 0 && c < kColors ? c : 1; }
inline int select_line_type(int t) { return t >= 1 && t <= kLineTypes ? t : 1; }
inline int select_marker_type(int t) { return t >= 1 && t <= 6 ? t : 3; }
inline int select_interior(int i) { return i >= 0 && i <= 3 ? i : 0; }
inline int select_style(int interior, int s) {
  const int most = interior == 3 ? kHatchStyles : kPatternStyles;
  return s >= 1 && s <= most ? s : 1;
}
inline WritingMode select_mode(int m) { return m >= 1 && m <= 4 ? static_cast<WritingMode>(m) : WritingMode::kReplace; }

}  // namespace vel::driver::looks
