// Open, close, clear and update, and the escape functions.
#include <cstring>

#include "vdi/binding.hpp"

namespace vel::vdi {

// Opens with defaults: the device id comes first and the other nine words are 1. The request and
// the result table are the work of open_workstation_full.
const int16_t* Binding::open_workstation(int16_t device_id) {
  int16_t work_in[10];
  work_in[0] = device_id;
  for (int i = 1; i < 10; ++i) work_in[i] = 1;
  return open_workstation_full(work_in);
}

const int16_t* Binding::open_workstation_full(const int16_t (&work_in)[10]) {
  begin(Function::open_workstation, 0);
  contrl[3] = 10;
  for (int i = 0; i < 10; ++i) intin[i] = work_in[i];
  // Points the block at the member arrays again, so an open works even if the public block was
  // redirected. The PTSIN entry is left as the last operation set it.
  vdi_param_block.contrl = contrl;
  vdi_param_block.intin = intin;
  vdi_param_block.intout = intout;
  vdi_param_block.ptsout = ptsout;
  // The driver's result is kept apart because the table is returned and filled whatever the
  // result; callers learn it from get_open_result.
  open_result = vdi_call();
  capability_table[0] = contrl[2];
  capability_table[1] = contrl[4];
  // The table is 2 count words, 45 from INTOUT at 2 to 46, and 12 from PTSOUT at 47 to 58, 59 in
  // all. Changing one part moves the offsets after it.
  for (int k = 0; k < 45; ++k) capability_table[k + 2] = intout[k];
  for (int k = 0; k < 12; ++k) capability_table[k + 47] = ptsout[k];
  return capability_table;
}

void Binding::close_workstation() {
  begin(Function::close_workstation, 0);
  vdi_call();
}

void Binding::clear_workstation() {
  begin(Function::clear_workstation, 0);
  vdi_call();
}

void Binding::update_workstation() {
  begin(Function::update_workstation, 0);
  vdi_call();
}

void Binding::escape(int16_t escape_id) {
  begin(Function::escape, 0);
  contrl[5] = escape_id;
  vdi_call();
}

void Binding::escape(Escape id) {
  begin(id, 0);
  vdi_call();
}

// Leaves INTIN alone, so a caller with a parameter word must store it before calling, as the
// request is made here.
void Binding::escape_with_points(Escape id, Points points, int16_t count) {
  begin(id, count);
  set_ptsin(points);
  vdi_call();
}

void Binding::inquire_character_cells(int16_t& rows, int16_t& columns) {
  escape(Escape::inquire_character_cells);
  rows = intout[0];
  columns = intout[1];
}

void Binding::exit_alpha_mode() { escape(Escape::exit_alpha_mode); }
void Binding::enter_alpha_mode() { escape(Escape::enter_alpha_mode); }
void Binding::cursor_up() { escape(Escape::cursor_up); }
void Binding::cursor_down() { escape(Escape::cursor_down); }
void Binding::cursor_right() { escape(Escape::cursor_right); }
void Binding::cursor_left() { escape(Escape::cursor_left); }
void Binding::cursor_home() { escape(Escape::cursor_home); }
void Binding::erase_to_end_of_screen() { escape(Escape::erase_to_end_of_screen); }
void Binding::erase_to_end_of_line() { escape(Escape::erase_to_end_of_line); }

void Binding::set_cursor_address(int16_t row, int16_t column) {
  begin(Escape::set_cursor_address, 0);
  // Row comes before column, the reverse of the x,y order used for points.
  intin[0] = row;
  intin[1] = column;
  vdi_call();
}

// The characters travel in an array of the operation's own; INTIN is pointed
// back at the shared array afterwards. At most 80 characters are sent.
void Binding::cursor_text(const char* text) {
  constexpr size_t kMax = 80;
  int16_t characters[kMax];
  size_t length = 0;
  // The limit is tested first, so text[80] is never read; a text of 100 characters sends its first
  // 80.
  while (length < kMax && text[length] != '\0') {
    characters[length] = widen_low_byte(static_cast<unsigned char>(text[length]));
    ++length;
  }
  begin(Escape::cursor_text, 0);
  contrl[3] = static_cast<int16_t>(length);
  vdi_param_block.intin = std::span<const int16_t>(characters, length);
  vdi_call();
  // The local array dies on return. Without this, later operations would fill the shared INTIN
  // while the block still designated the dead array.
  vdi_param_block.intin = intin;
}

void Binding::reverse_video_on() { escape(Escape::reverse_video_on); }
void Binding::reverse_video_off() { escape(Escape::reverse_video_off); }

void Binding::inquire_cursor_address(int16_t& row, int16_t& column) {
  escape(Escape::inquire_cursor_address);
  row = intout[0];
  column = intout[1];
}

int16_t Binding::inquire_tablet_status() {
  escape(Escape::inquire_tablet_status);
  return intout[0];
}

void Binding::place_graphic_cursor(int16_t x, int16_t y) {
  const int16_t point[2] = {x, y};
  escape_with_points(Escape::place_graphic_cursor, point, 1);
}

void Binding::remove_graphic_cursor() { escape(Escape::remove_graphic_cursor); }

void Binding::set_locator_echo(LocatorEcho echo, Points picked) {
  intin[0] = word(echo);
  // Two words make a point: 6 words give a count of 3, and an odd last word is not counted. An
  // empty span sends a count of 0 and replaces the earlier PTSIN entry.
  escape_with_points(Escape::set_locator_echo, picked, static_cast<int16_t>(picked.size() / 2));
}

}  // namespace vel::vdi
