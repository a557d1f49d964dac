#pragma once
// The 42 commands, recognised by their first three letters.

#include <cstddef>
#include <string_view>

namespace vel {

struct Interpreter;
using CommandHandler = void (*)(Interpreter&);

struct Command {
  const char* keyword;
  CommandHandler handler;
  const char* arguments;  // the argument form, as --help lists it
  const char* meaning;    // one line, as --help lists it
};

inline constexpr int kCommandCount = 42;

// The keywords one after the other in command-number order.
extern const char command_table[];
// Row k - 1 is command number k.
extern const Command commands[kCommandCount];

// The command number of the line in line_buffer, 1 to 42, or 0.
int lookup_command(const char* line_buffer);

// Recognises the line, removes its line end and runs its handler; prints
// "\nUnknown command\n" for a line it does not recognise. length is the
// line's length as read, with its line end, which is its last character when
// it has one.
void execute_line(Interpreter& in, size_t length);

}  // namespace vel
