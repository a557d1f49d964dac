#pragma once
// vel --step FILE: the command file one line at a time. Before each line of
// a command file (the one named, and any it loads) its file, number and text
// are shown on the terminal, which then answers:
//   Return    run the line, stop at the next
//   n LINE    run on through line LINE of this file, stopping sooner at the
//             first line of a file it loads
//   c         run on without stopping
//   q         end the program, as ESC does (status 0, the picture written)
// At each stop every output is up to date, as the view is. ESC keeps its meaning; after the file comes the prompt, as
// after vel FILE.

#include <string_view>

#include "cli/options.hpp"

namespace vel::cli {

struct StepAnswer {
  enum class Kind { next, through, to_end, quit, unknown };
  Kind kind = Kind::unknown;
  long line = 0;  // through: the last line to run
};

// One typed answer, its line end gone.
StepAnswer parse_step_answer(std::string_view typed);

// 2 when there is no terminal to ask on, said on standard error.
int run_step(const Settings& settings, const char* command_file);

}  // namespace vel::cli
