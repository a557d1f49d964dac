/*
 * Fills the device set in order: the script first, if it opened, then the terminal as the last
 * source.
 */
#include "driver/input/standard_input.hpp"

namespace vel::driver::input {

StandardInput::StandardInput(const char* script_path, std::FILE* err) : InputDeviceSet(err) {
  if (script_path != nullptr && *script_path != '\0') script_ = ScriptSource::open(script_path, err);
  if (script_) add_last(*script_);
  add_last(terminal_);
}

}  // namespace vel::driver::input
