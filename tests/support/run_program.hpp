#pragma once
// Runs the built program as a user would: in a fresh directory, with the
// given standard input, arguments, files and environment, with the trace on.

#include <cstddef>
#include <map>
#include <string>
#include <vector>

namespace vel::testing {

struct TraceLine {
  int op = 0;
  std::vector<int> contrl, intin, ptsin, intout, ptsout;
  int result = 0;
  int sub() const { return contrl.size() > 5 ? contrl[5] : 0; }
};

struct ProgramRun {
  std::string out, err;
  int status = -1;  // exit status; 128 + signal when killed
  std::string dir;  // the directory it ran in (kept until the test ends)
  std::vector<TraceLine> trace;
  std::vector<std::string> trace_lines;  // raw
  bool trace_ok = true;                  // every line matched the format

  std::string file(const std::string& name) const;  // "" when missing
  bool has_file(const std::string& name) const;
  std::vector<TraceLine> ops(int op, int sub = -1) const;
  std::string body() const;  // stdout without the banner
};

struct ProgramOptions {
  std::string input;                         // standard input
  std::string input_file;                    // a file of files instead, as "< file"
  std::vector<std::string> args;             // after the program name
  std::map<std::string, std::string> files;  // written into the directory first
  std::map<std::string, std::string> env;    // VEL_* settings (VEL_TRACE is set)
  std::string input_script;                  // VEL_INPUT contents, when not empty
  bool use_input_script = false;
  int timeout_seconds = 20;
  // The limit on the size of each file the program writes (RLIMIT_FSIZE),
  // in bytes; 0 for none.
  size_t file_size_limit = 0;
  // The limit on the program's address space (RLIMIT_AS), in bytes; 0 for none.
  size_t address_space_limit = 0;
};

// The program runs with the signal dispositions a user's shell gives it (every
// signal at its default, none blocked), whatever the test process set for
// itself, so that the test cannot hide a signal that would kill the program.
ProgramRun run_program(const ProgramOptions& options);

// For a child about to exec the program: every signal back to its default,
// the mask emptied, and the file size and address space limits lowered to
// so many bytes (0: left).
void prepare_child(size_t file_size_limit = 0, size_t address_space_limit = 0);

// Parses one trace line; false when it does not match the format.
bool parse_trace_line(const std::string& line, TraceLine& out);

inline const char* kBanner = "Veltria Graphics Interpreter V2.2 August 18, 1983\n";

}  // namespace vel::testing
