#pragma once
// The workstation's input devices: locator, valuator, choice and string,
// device 1 of each, with the input mode of each class.
//   request mode: the sources are asked in order and the first that answers
//                 gives the reply; when none can, the program ends (status 0)
//                 after one line on the error stream, rather than wait for
//                 input that can never come.
//   sample mode:  the reply comes at once from what the device holds: the
//                 locator's position (no key word), the last valuator value
//                 (0 at first), the last choice (1 at first), and an empty
//                 string. No source is asked.
// Every class starts in request mode and the locator at kLocatorStart on both
// axes. A request for another device number gets no reply words and does not
// wait.

#include <cstdio>
#include <vector>

#include "base/input_keys.hpp"
#include "driver/input/input_source.hpp"
#include "driver/input_devices.hpp"

namespace vel::driver::input {

enum class InputMode : int16_t { request = 1, sample = 2 };

class InputDeviceSet : public InputDevices {
 public:
  explicit InputDeviceSet(std::FILE* err) : err_(err) {}

  // Sources are set up before the first request; add_first puts one ahead of
  // those already there.
  void add_first(InputSource& source) { sources_.insert(sources_.begin(), &source); }
  void add_last(InputSource& source) { sources_.push_back(&source); }

  void locator(const Request& q, Reply& r) override;
  void valuator(const Request& q, Reply& r) override;
  void choice(const Request& q, Reply& r) override;
  void string(const Request& q, Reply& r) override;
  // INTIN word 0 the class (1 to 4), word 1 the mode (1 request, 2 sample);
  // answers the mode the class is in afterwards. An unknown mode leaves the
  // class as it was; an unknown class changes nothing and answers 1, the mode
  // every class is in until it is set.
  void set_input_mode(const Request& q, Reply& r) override;
  // INTIN word 0 the echo (LocatorEcho; an unknown one is the crosshair),
  // PTSIN the points picked so far; handed to every source, answers nothing.
  void set_locator_echo(const Request& q, Reply& r) override;

  InputMode mode(DeviceClass device) const { return modes_[index(device)]; }

 private:
  static size_t index(DeviceClass device) { return static_cast<size_t>(device) - 1; }
  bool sampling(DeviceClass device) const { return mode(device) == InputMode::sample; }
  void read_number(DeviceClass device, const Request& q, Reply& r, int16_t& current);
  [[noreturn]] void no_input(DeviceClass device);

  std::FILE* err_;
  std::vector<InputSource*> sources_;
  InputMode modes_[4] = {InputMode::request, InputMode::request, InputMode::request, InputMode::request};
  int16_t x_ = kLocatorStart, y_ = kLocatorStart;
  int16_t value_ = 0;
  int16_t choice_ = 1;
  unsigned char text_[kLongestString] = {};
};

}  // namespace vel::driver::input
