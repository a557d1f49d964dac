#pragma once
// Sketch mode: drawing with the locator, each shape recorded as the command
// line that redraws it.

#include <cstdint>

namespace vel {

struct Interpreter;

// The scr command: runs sketch mode, then empties line_buffer so that the
// main loop records nothing for the scr line itself.
void scr_command(Interpreter&);

// Locator requests from sketch_cursor, each key acted on through the key
// table, until "x" or "X".
void run_sketch(Interpreter&);

// The low 8 bits of a locator key word as a signed character, "A" to "Z"
// folded to lower case.
char fold_key(int16_t key_word);

}  // namespace vel
