#pragma once
// Sketch mode: drawing with the locator, each shape recorded as the command
// line that redraws it.

namespace vel {

struct Interpreter;

void scr_command(Interpreter&);
void run_sketch(Interpreter&);

}  // namespace vel
