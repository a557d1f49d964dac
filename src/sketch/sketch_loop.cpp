#include "core/interpreter.hpp"
#include "sketch/sketch.hpp"

namespace vel {

void run_sketch(Interpreter&) {}

void scr_command(Interpreter& in) {
  run_sketch(in);
  in.main.line_buffer[0] = '\0';
}

}  // namespace vel
