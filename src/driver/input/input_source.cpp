/*
 * Maps a device class to the word used in messages, such as the one no_input prints before ending
 * the program.
 */
#include "driver/input/input_source.hpp"

namespace vel::driver::input {

const char* device_name(DeviceClass device) {
  switch (device) {
    case DeviceClass::locator: return "locator";
    case DeviceClass::valuator: return "valuator";
    case DeviceClass::choice: return "choice";
    case DeviceClass::string: return "string";
  }
  return "input";
}

}  // namespace vel::driver::input
