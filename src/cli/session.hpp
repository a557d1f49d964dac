#pragma once
// One run of the interpreter with the driver behind it: the wiring of the
// program, made once for the session at the prompt and once for each file of
// a batch.

#include "cli/options.hpp"

namespace vel::cli {

struct SessionResult {
  int status = 0;
  bool picture_failed = false;  // the picture could not be written at the end
};

// command_file: nullptr for none. A batch session shows no banner or prompt,
// reads no console and shows no view unless the display is set.
SessionResult run_session(const Settings& settings, const char* command_file, bool batch);

}  // namespace vel::cli
