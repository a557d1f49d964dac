#pragma once
// The argument rules of the command language, the point-list parser, the
// console prompt and the verbose report.
//
// Lines are read the way standard formatted input reads them with formats
// made of "%s", "%d", blanks and commas: "%s" takes a word, "%d" skips blanks
// and reads an optional sign and digits, a blank matches any run of blanks, a
// comma must stand exactly where the previous number ends, and reading stops
// at the first conversion that fails. A number beyond -32768..32767 is
// clamped to that range. Blanks are the C library's white space.

#include <cstddef>
#include <cstdint>
#include <initializer_list>

namespace vel {

struct Interpreter;

// Reads line by format, whose first conversion must be the "%s" that skips
// the command word and whose others are "%d". Each "%d" fills the next
// target; a target whose value is not read is left as it was. Returns the
// number of "%d" values read.
int scan_numbers(const char* line, const char* format, std::initializer_list<int16_t*> targets);

// "%s %s": copies the second word of line into word (capacity bytes, cut to
// fit). Returns false, leaving word unchanged, when the line holds none.
bool scan_second_word(const char* line, char* word, size_t capacity);

// The value of an answer line: blanks, an optional sign, digits; 0 without
// digits. Clamped to -32768..32767.
int16_t answer_value(const char* answer);

// Reads the points after the command word of line_buffer into point_buffer;
// returns how many, 0 to 50.
int parse_points(Interpreter& in);

// Prints "label : ", reads one answer of at most 39 characters from the
// console and returns its value (0 at end of input).
int16_t prompt_int(Interpreter& in, const char* label);

// While verbose is on, moves the alpha cursor up and 40 columns right, erases
// the rest of that line and prints "label value".
void report_value(Interpreter& in, const char* label, int16_t value);

bool is_blank(char c);

}  // namespace vel
