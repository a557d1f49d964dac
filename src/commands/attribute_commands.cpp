// The attribute commands: each issues one setting and reports what the
// workstation selected while verbose is on.
#include "commands/arguments.hpp"
#include "commands/commands.hpp"
#include "core/interpreter.hpp"

namespace vel {

namespace {

using Setting = int16_t (vdi::Binding::*)(int16_t);

// "%s %d", one setting, one report.
void set_and_report(Interpreter& in, Setting setting, const char* label) {
  int16_t value = 0;
  scan_numbers(in.main.line_buffer, sizeof in.main.line_buffer, "%s %d", {&value});
  // The setting is issued while the arguments are evaluated, so it takes effect whether or not
  // verbose is on. What is reported is the binding's return value, not the number typed.
  report_value(in, label, (in.vdi.*setting)(value));
}

}  // namespace

// The handlers from here to fco differ only in binding method and label. Another can join them
// only if its method takes and returns one int16_t, as Setting requires.
void cdi_command(Interpreter& in) { set_and_report(in, &vdi::Binding::set_character_direction, "Direction = "); }
void lty_command(Interpreter& in) { set_and_report(in, &vdi::Binding::set_line_type, "Linetype = "); }
void lwi_command(Interpreter& in) { set_and_report(in, &vdi::Binding::set_line_width, "Linewidth = "); }
void lco_command(Interpreter& in) { set_and_report(in, &vdi::Binding::set_line_color, "Linecolor = "); }
void mty_command(Interpreter& in) { set_and_report(in, &vdi::Binding::set_marker_type, "Marker = "); }
void msc_command(Interpreter& in) { set_and_report(in, &vdi::Binding::set_marker_scale, "Markerscale = "); }
void mco_command(Interpreter& in) { set_and_report(in, &vdi::Binding::set_marker_color, "Markercolor = "); }
void tfo_command(Interpreter& in) { set_and_report(in, &vdi::Binding::set_text_font, "Text Font = "); }
void tco_command(Interpreter& in) { set_and_report(in, &vdi::Binding::set_text_color, "Text Color = "); }
void fin_command(Interpreter& in) { set_and_report(in, &vdi::Binding::set_fill_interior, "Fill type = "); }
void fst_command(Interpreter& in) { set_and_report(in, &vdi::Binding::set_fill_style, "Fill Style = "); }
void fco_command(Interpreter& in) { set_and_report(in, &vdi::Binding::set_fill_color, "Fill color = "); }

void wmo_command(Interpreter& in) {
  int16_t mode = 0;
  scan_numbers(in.main.line_buffer, sizeof in.main.line_buffer, "%s %d", {&mode});
  report_value(in, "Write mode = ", in.vdi.set_writing_mode(mode));
}

void imo_command(Interpreter& in) {
  int16_t mode = 0, device = 0;
  scan_numbers(in.main.line_buffer, sizeof in.main.line_buffer, "%s %d %d", {&mode, &device});
  // Mode comes first on the line: "imo 2 1" passes mode 2 and device 1, and only the value
  // returned is reported.
  report_value(in, "Input Mode = ", in.vdi.set_input_mode(mode, device));
}

void col_command(Interpreter& in) {
  int16_t index = 0, red = 0, green = 0, blue = 0;
  scan_numbers(in.main.line_buffer, sizeof in.main.line_buffer, "%s %d %d %d %d", {&index, &red, &green, &blue});
  // Nothing is reported here, even while verbose is on.
  in.vdi.set_color_representation(index, red, green, blue);
}

// cht reports both sizes, 24 columns in.
void cht_command(Interpreter& in) {
  int16_t height = 0;
  scan_numbers(in.main.line_buffer, sizeof in.main.line_buffer, "%s %d", {&height});
  // The height is set before verbose is tested, so a quiet run still changes it. The result is
  // read as width in size[0] and height in size[1], the reverse of the printed order.
  const int16_t* size = in.vdi.set_character_height(height);
  if (in.control.verbose == 0) return;
  // Text still buffered in the console goes out first, so that it is not left waiting behind the
  // cursor moves issued through the binding.
  in.console.flush();
  in.vdi.cursor_up();
  for (int i = 0; i < 24; ++i) in.vdi.cursor_right();
  in.vdi.erase_to_end_of_line();
  in.console.print("Height = %d,Width = %d\n", size[1], size[0]);
}

}  // namespace vel
