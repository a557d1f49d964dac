// Attribute settings; each returns what the workstation selected.
#include <cmath>

#include "vdi/binding.hpp"

namespace vel::vdi {

namespace {
// The direction words are computed with this factor, not with pi, and
// truncated: the quarter turns therefore give 99, not 100.
constexpr double kHalfTurnFactor = 3.1412;

// Truncation is toward zero, so a negative component loses its fraction the same way as a positive
// one: -99.99 becomes -99.
int16_t truncate_to_word(double v) { return static_cast<int16_t>(std::trunc(v)); }
}  // namespace

// The height travels as the y of a single point whose x stays 0. The four reply words are copied
// from ptsout into a member array, so the returned pointer stays usable after the call, but the
// next call of this method overwrites what it points to.
const int16_t* Binding::set_character_height(int16_t height) {
  begin(Function::set_character_height, 1);
  const int16_t point[2] = {0, height};
  set_ptsin(point);
  vdi_call();
  for (int i = 0; i < 4; ++i) character_size_result[i] = ptsout[i];
  return character_size_result;
}

int16_t Binding::set_character_direction(int16_t angle) {
  // The angle counts tenths of a degree, 1800 to the half turn. For 900, theta is 1.5706, and the
  // words become 0 and 99; angle 0 still gives exactly 100 and 0.
  const double theta = angle * kHalfTurnFactor / 1800.0;
  begin(Function::set_character_direction, 0);
  // The request carries the angle itself as well as the two direction words derived from it.
  intin[0] = angle;
  intin[1] = truncate_to_word(100.0 * std::cos(theta));
  intin[2] = truncate_to_word(100.0 * std::sin(theta));
  vdi_call();
  return intout[0];
}

// Unlike the other settings here, this one hands no reply back to the caller.
void Binding::set_color_representation(int16_t index, int16_t red, int16_t green, int16_t blue) {
  begin(Function::set_color_representation, 0);
  intin[0] = index;
  intin[1] = red;
  intin[2] = green;
  intin[3] = blue;
  vdi_call();
}

// Most settings share one shape: one INTIN word in, INTOUT word 0 back.
int16_t Binding::single_word_setting(Function function, int16_t value) {
  begin(function, 0);
  intin[0] = value;
  vdi_call();
  return intout[0];
}

int16_t Binding::set_line_type(int16_t type) { return single_word_setting(Function::set_line_type, type); }
int16_t Binding::set_line_color(int16_t index) { return single_word_setting(Function::set_line_color, index); }
int16_t Binding::set_marker_type(int16_t type) { return single_word_setting(Function::set_marker_type, type); }
int16_t Binding::set_marker_color(int16_t index) { return single_word_setting(Function::set_marker_color, index); }
int16_t Binding::set_text_font(int16_t font) { return single_word_setting(Function::set_text_font, font); }
int16_t Binding::set_text_color(int16_t index) { return single_word_setting(Function::set_text_color, index); }
int16_t Binding::set_fill_interior(int16_t style) { return single_word_setting(Function::set_fill_interior, style); }
int16_t Binding::set_fill_style(int16_t index) { return single_word_setting(Function::set_fill_style, index); }
int16_t Binding::set_fill_color(int16_t index) { return single_word_setting(Function::set_fill_color, index); }

// Width is a horizontal measure: it goes out as the point's x, and the reply is read from the x
// word, ptsout[0].
int16_t Binding::set_line_width(int16_t width) {
  begin(Function::set_line_width, 1);
  const int16_t point[2] = {width, 0};
  set_ptsin(point);
  vdi_call();
  return ptsout[0];
}

// Height is a vertical measure, so both request and reply use the y word; reading ptsout[0] here
// would return the wrong coordinate.
int16_t Binding::set_marker_scale(int16_t height) {
  begin(Function::set_marker_scale, 1);
  const int16_t point[2] = {0, height};
  set_ptsin(point);
  vdi_call();
  return ptsout[1];
}

const int16_t* Binding::inquire_color_representation(int16_t index, int16_t flag) {
  begin(Function::inquire_color_representation, 0);
  intin[0] = index;
  intin[1] = flag;
  vdi_call();
  // Copied out of intout for the same reason as the character size: the result must outlast the
  // next request, though not the next inquiry.
  for (int i = 0; i < 4; ++i) color_representation_result[i] = intout[i];
  return color_representation_result;
}

int16_t Binding::set_writing_mode(int mode) {
  begin(Function::set_writing_mode, 0);
  // Only the low byte of mode counts, so 0x0103 is sent as 3.
  intin[0] = widen_low_byte(mode);
  vdi_call();
  return intout[0];
}

}  // namespace vel::vdi
