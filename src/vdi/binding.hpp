#pragma once
// The VDI binding: the shared arrays and one operation per VDI function. Each
// operation writes CONTRL, INTIN and the PTSIN entry, makes one request and
// copies its results out at once. Nothing is cleared between requests.

#include <cstdint>
#include <span>

#include "base/vdi_functions.hpp"
#include "vdi/call_block.hpp"

namespace vel::vdi {

using Points = std::span<const int16_t>;  // x,y pairs, x first

class Binding {
 public:
  explicit Binding(Driver& driver);
  Binding(const Binding&) = delete;
  Binding& operator=(const Binding&) = delete;

  // Call block (the arrays are public so that tests can look at them).
  int16_t vdi_call();
  int16_t contrl[kContrlWords] = {};
  int16_t intin[kIntinWords] = {};
  int16_t intout[kIntoutWords] = {};
  int16_t ptsout[kPtsoutWords] = {};
  ParamBlock vdi_param_block;

  // Workstation operations.
  const int16_t* open_workstation(int16_t device_id);
  const int16_t* open_workstation_full(const int16_t (&work_in)[10]);
  void close_workstation();
  void clear_workstation();
  void update_workstation();
  int16_t get_open_result() const { return open_result; }

  // Escape operations; the first sends any id, named or not.
  void escape(int16_t escape_id);
  void escape(Escape id);
  void inquire_character_cells(int16_t& rows, int16_t& columns);
  void exit_alpha_mode();
  void enter_alpha_mode();
  void cursor_up();
  void cursor_down();
  void cursor_right();
  void cursor_left();
  void cursor_home();
  void erase_to_end_of_screen();
  void erase_to_end_of_line();
  void set_cursor_address(int16_t row, int16_t column);
  void cursor_text(const char* text);
  void reverse_video_on();
  void reverse_video_off();
  void inquire_cursor_address(int16_t& row, int16_t& column);
  int16_t inquire_tablet_status();
  void place_graphic_cursor(int16_t x, int16_t y);
  void remove_graphic_cursor();
  // This program's own escape: what the locator is wanted for from its next
  // request on, and the points picked so far (see LocatorEcho).
  void set_locator_echo(LocatorEcho echo, Points picked);

  // Output primitives.
  void polyline(int16_t count, Points points);
  void polymarker(int16_t count, Points points);
  void text(int16_t x, int16_t y, const char* string);
  void fill_area(int16_t count, Points points);
  void cell_array(int16_t length, int16_t row_length, int16_t elements_per_row, int16_t rows, int16_t pixel_operation,
                  Points corners, std::span<const int16_t> color_indices);
  void draw_bar(Points corners);
  void draw_arc(int16_t start_angle, int16_t end_angle, Points points);
  void draw_circle(int16_t x, int16_t y, int16_t radius);
  void graphic_characters(int16_t count, std::span<const int16_t> codes, int16_t x, int16_t y);

  // Attributes.
  const int16_t* set_character_height(int16_t height);
  int16_t set_character_direction(int16_t angle);
  void set_color_representation(int16_t index, int16_t red, int16_t green, int16_t blue);
  int16_t set_line_type(int16_t type);
  int16_t set_line_width(int16_t width);
  int16_t set_line_color(int16_t index);
  int16_t set_marker_type(int16_t type);
  int16_t set_marker_scale(int16_t height);
  int16_t set_marker_color(int16_t index);
  int16_t set_text_font(int16_t font);
  int16_t set_text_color(int16_t index);
  int16_t set_fill_interior(int16_t style);
  int16_t set_fill_style(int16_t index);
  int16_t set_fill_color(int16_t index);
  const int16_t* inquire_color_representation(int16_t index, int16_t flag);
  int16_t set_writing_mode(int mode);

  // Input.
  int16_t input_locator(int16_t device, int16_t x, int16_t y, int16_t& key, int16_t& out_x, int16_t& out_y);
  int16_t locator_status(int16_t device);
  int16_t input_valuator(int16_t device, int16_t initial, int16_t& value);
  int16_t valuator_status(int16_t device);
  int16_t input_choice(int16_t device, int16_t initial, int16_t& choice);
  int16_t choice_status(int16_t device);
  const char* input_string(int16_t device, int16_t max_length, int echo);
  const char* read_string(int16_t device, int16_t max_length, int echo);
  int16_t set_input_mode(int mode, int device);

  // Result records, valid until the next call of the operation that fills them.
  int16_t open_result = 0;
  int16_t capability_table[59] = {};
  int16_t character_size_result[4] = {};
  int16_t color_representation_result[4] = {};
  char string_input_buffer[132] = {};

 private:
  // CONTRL words 0 and 1; for an escape or a GDP also word 5.
  void begin(Function function, int16_t point_count);
  void begin(Escape id, int16_t point_count);
  void begin(Gdp id, int16_t point_count);
  void set_ptsin(Points points) { vdi_param_block.ptsin = points; }
  void escape_with_points(Escape id, Points points, int16_t count);
  int16_t returned_words() const;  // CONTRL word 4, bounded to INTOUT
  int16_t single_word_setting(Function function, int16_t value);

  Driver& driver_;
};

}  // namespace vel::vdi
