/*
 * Points are parsed from the interpreter's line buffer, prompted answers come through its console,
 * and reports overwrite part of a terminal line using the binding's cursor calls.
 */
#include "commands/arguments.hpp"

#include "core/interpreter.hpp"

namespace vel {

int parse_points(Interpreter& in) {
  // Two words a point.
  constexpr int kMaxPoints = sizeof(ArgumentState::point_buffer) / (2 * sizeof(int16_t));
  return scan_points(in.main.line_buffer, sizeof in.main.line_buffer, in.args.point_buffer, kMaxPoints);
}

int16_t prompt_int(Interpreter& in, const char* label) {
  in.console.print("%s : ", label);
  char answer[40] = {};
  // End of input gives the same 0 as an answer of 0, so callers cannot tell them apart.
  if (!in.console.read_line(answer, sizeof answer)) return 0;
  return answer_value(answer);
}

void report_value(Interpreter& in, const char* label, int16_t value) {
  if (in.control.verbose == 0) return;
  in.console.flush();
  in.vdi.cursor_up();
  for (int i = 0; i < 40; ++i) in.vdi.cursor_right();
  in.vdi.erase_to_end_of_line();
  in.console.print("%s %d\n", label, value);
}

}  // namespace vel
