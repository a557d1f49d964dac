#pragma once

namespace vel {

// Thrown to end the program from anywhere below the main loop (qui, ESC, an
// input request nobody can answer); the main loop turns it into the exit status
// after the open files are closed by their owners.
struct ProgramExit {
  int status;
};

// The program's status when it ran out of memory, wherever that was.
inline constexpr int kOutOfMemoryStatus = 2;

}  // namespace vel
