#pragma once
// The program's input devices: the input script named by VEL_INPUT, when it
// opens, then the controlling terminal. A window, when there is one, goes in
// front with add_first.

#include <cstdio>
#include <memory>

#include "driver/input/controlling_terminal_io.hpp"
#include "driver/input/input_device_set.hpp"
#include "driver/input/script_source.hpp"
#include "driver/input/terminal_source.hpp"

namespace vel::driver::input {

class StandardInput final : public InputDeviceSet {
 public:
  // script_path: null or empty for no script.
  StandardInput(const char* script_path, std::FILE* err);

 private:
  std::unique_ptr<ScriptSource> script_;
  ControllingTerminalIo terminal_io_;
  TerminalSource terminal_{terminal_io_};
};

}  // namespace vel::driver::input
