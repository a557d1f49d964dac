#pragma once
// The logical input devices (locator, valuator, choice, string) as the request
// decoder sees them.

#include "base/request.hpp"

namespace vel::driver {

class InputDevices {
 public:
  virtual ~InputDevices() = default;
  virtual void locator(const Request&, Reply&) = 0;           // opcode 28
  virtual void valuator(const Request&, Reply&) = 0;          // opcode 29
  virtual void choice(const Request&, Reply&) = 0;            // opcode 30
  virtual void string(const Request&, Reply&) = 0;            // opcode 31
  virtual void set_input_mode(const Request&, Reply&) = 0;    // opcode 33
  virtual void set_locator_echo(const Request&, Reply&) = 0;  // escape 100
};

}  // namespace vel::driver
