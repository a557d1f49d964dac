// ope, clo, cle, upd, inl and ist.
#include "base/input_keys.hpp"
#include "commands/arguments.hpp"
#include "commands/commands.hpp"
#include "core/interpreter.hpp"

namespace vel {

void ope_command(Interpreter& in) {
  int16_t device = 0;
  // device starts at 0, so the open call below has a defined value even when the scan stores
  // nothing.
  scan_numbers(in.main.line_buffer, sizeof in.main.line_buffer, "%s %d", {&device});
  in.vdi.open_workstation(device);
  // The result is fetched after the open call, so it reports on this open.
  report_value(in, "Error code = ", in.vdi.get_open_result());
}

void clo_command(Interpreter& in) { in.vdi.close_workstation(); }
void cle_command(Interpreter& in) { in.vdi.clear_workstation(); }
void upd_command(Interpreter& in) { in.vdi.update_workstation(); }

// The graphics display is shown while the locator is read.
void inl_command(Interpreter& in) {
  int16_t key = 0, x = 0, y = 0;
  // Text still buffered goes out before the display leaves alpha mode.
  in.console.flush();
  in.vdi.exit_alpha_mode();
  in.vdi.input_locator(1, kLocatorStart, kLocatorStart, key, x, y);
  in.vdi.enter_alpha_mode();
  // Printed only once alpha mode is back, so the coordinates land on the text display; key is not
  // reported.
  in.console.print("X = %d, Y = %d\n", x, y);
}

void ist_command(Interpreter& in) {
  int16_t max_length = 0, echo = 0;
  scan_numbers(in.main.line_buffer, sizeof in.main.line_buffer, "%s %d %d", {&max_length, &echo});
  in.console.flush();
  in.vdi.input_string(1, max_length, echo);
}

}  // namespace vel
