#pragma once
// The point-list parser, the console prompt and the verbose report; the
// argument rules themselves are the line scanner's (base/scan.hpp), which
// every command reads its line through.

#include "base/scan.hpp"

namespace vel {

struct Interpreter;

// Reads the points after the command word of line_buffer into point_buffer;
// returns how many, 0 to 50.
int parse_points(Interpreter& in);

// Prints "label : ", reads one answer of at most 39 characters from the
// console and returns its value (0 at end of input).
int16_t prompt_int(Interpreter& in, const char* label);

// While verbose is on, moves the alpha cursor up and 40 columns right, erases
// the rest of that line and prints "label value".
void report_value(Interpreter& in, const char* label, int16_t value);

}  // namespace vel
