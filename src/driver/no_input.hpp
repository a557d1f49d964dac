/*
 * Stands in for the input devices when nothing can supply input: a request that needs an answer
 * prints a message naming the device and throws ProgramExit with status 0, so its reply is never
 * filled in.
 */
#pragma once
// Input devices with no source: a request that would wait ends the program.

#include <cstdio>

#include "driver/input_devices.hpp"
#include "platform/program_exit.hpp"

namespace vel::driver {

class NoInput final : public InputDevices {
 public:
  explicit NoInput(std::FILE* err) : err_(err) {}
  void locator(const Request&, Reply&) override { give_up("locator"); }
  void valuator(const Request&, Reply&) override { give_up("valuator"); }
  void choice(const Request&, Reply&) override { give_up("choice"); }
  void string(const Request&, Reply&) override { give_up("string"); }
  // Setting a mode waits for nothing, so it is answered with word 1 of the request.
  void set_input_mode(const Request& q, Reply& r) override { r.word(q.word(1)); }

 private:
  [[noreturn]] void give_up(const char* device) {
    std::fprintf(err_, "vel: no input source for the %s request; ending\n", device);
    throw ProgramExit{0};
  }
  std::FILE* err_;
};

}  // namespace vel::driver
