#pragma once
// Text files as the control commands open them.

#include "core/interpreter.hpp"

namespace vel {

// Opens a regular file (mode "r", "w" or "a"); a directory or any other
// failure gives an empty File.
File open_text_file(const char* name, const char* mode);

}  // namespace vel
