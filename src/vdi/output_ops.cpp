// Output primitives: polyline, polymarker, text, fill area, cell array and the
// generalized drawing primitives.
#include <algorithm>
#include <cstring>

#include "vdi/binding.hpp"

namespace vel::vdi {

// count is in points, so the span should hold twice as many words; nothing here compares the two.
// The points are not copied, and the caller's array must last until the call returns.
void Binding::polyline(int16_t count, Points points) {
  begin(Function::polyline, count);
  set_ptsin(points);
  vdi_call();
}

void Binding::polymarker(int16_t count, Points points) {
  begin(Function::polymarker, count);
  set_ptsin(points);
  vdi_call();
}

void Binding::text(int16_t x, int16_t y, const char* string) {
  // An empty string still makes a request, with length 0.
  const size_t length = std::min(std::strlen(string), static_cast<size_t>(kIntinWords));
  begin(Function::text, 1);
  contrl[3] = static_cast<int16_t>(length);
  // Bytes from 128 up travel as negative words: 233 becomes -23.
  for (size_t i = 0; i < length; ++i) intin[i] = widen_low_byte(static_cast<unsigned char>(string[i]));
  const int16_t point[2] = {x, y};
  set_ptsin(point);
  vdi_call();
}

void Binding::fill_area(int16_t count, Points points) {
  begin(Function::fill_area, count);
  set_ptsin(points);
  vdi_call();
}

// Counts go to the driver as given (here and in graphic_characters); only
// what the caller holds and INTIN takes is copied, so a wrong count never
// reads or writes out of bounds.
void Binding::cell_array(int16_t length, int16_t row_length, int16_t elements_per_row, int16_t rows,
                         int16_t pixel_operation, Points corners, std::span<const int16_t> color_indices) {
  begin(Function::cell_array, 2);
  contrl[3] = length;
  contrl[5] = row_length;
  contrl[6] = elements_per_row;
  contrl[7] = rows;
  contrl[8] = pixel_operation;
  const size_t n = std::min(
      {static_cast<size_t>(std::max<int16_t>(length, 0)), color_indices.size(), static_cast<size_t>(kIntinWords)});
  std::copy_n(color_indices.begin(), n, intin);
  set_ptsin(corners);
  vdi_call();
}

void Binding::draw_bar(Points corners) {
  begin(Gdp::bar, 2);
  set_ptsin(corners);
  vdi_call();
}

void Binding::draw_arc(int16_t start_angle, int16_t end_angle, Points points) {
  // Four points, so the span should hold eight words; the angles travel apart from them in INTIN.
  begin(Gdp::arc, 4);
  intin[0] = start_angle;
  intin[1] = end_angle;
  set_ptsin(points);
  vdi_call();
}

void Binding::draw_circle(int16_t x, int16_t y, int16_t radius) {
  begin(Gdp::circle, 3);
  // Three points: the centre, the point one radius to its right, and the radius itself as an x
  // with y 0. The sum is made in 32 bits and then wrapped: x 32000 with radius 1000 gives -32536.
  const int16_t points[6] = {x, y, wrap16(int32_t{x} + radius), y, radius, 0};
  set_ptsin(points);
  vdi_call();
}

void Binding::graphic_characters(int16_t count, std::span<const int16_t> codes, int16_t x, int16_t y) {
  const size_t n = std::min(
      {static_cast<size_t>(std::max<int16_t>(count, 0)), codes.size(), static_cast<size_t>(kIntinWords)});
  begin(Gdp::graphic_characters, 1);
  contrl[3] = count;
  std::copy_n(codes.begin(), n, intin);
  const int16_t point[2] = {x, y};
  set_ptsin(point);
  vdi_call();
}

}  // namespace vel::vdi
