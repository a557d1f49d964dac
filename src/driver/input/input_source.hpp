#pragma once
// Where the input devices get a request-mode answer from: the input script,
// a view (the window or the terminal view), the terminal. The device set asks
// its sources in order and the first that answers wins.

#include <cstddef>
#include <cstdint>
#include <span>

#include "base/vdi_functions.hpp"

namespace vel::driver::input {

// The device classes as set_input_mode numbers them.
enum class DeviceClass : int16_t { locator = 1, valuator = 2, choice = 3, string = 4 };

// The name used in messages: "locator", "valuator", "choice", "string".
const char* device_name(DeviceClass device);

// The longest string the binding's buffer takes; no string reply is longer.
inline constexpr size_t kLongestString = 131;

class InputSource {
 public:
  virtual ~InputSource() = default;

  // Each returns false when this source has nothing to give (no script line
  // left, no terminal), so that the next source is asked.

  // x, y: the starting position in, the final position out; key: the key word
  // that ended the input.
  virtual bool locator(int16_t& x, int16_t& y, int16_t& key) = 0;
  // A valuator value or a choice number; value holds the initial one on entry.
  virtual bool number(DeviceClass device, int16_t& value) = 0;
  // At most text.size() bytes of one line into text; length is how many.
  virtual bool string(std::span<unsigned char> text, bool echo, size_t& length) = 0;
  // A locator in sample mode: the position now, and a key if one is waiting
  // (has_key). False for a source that cannot be sampled.
  virtual bool sample_locator(int16_t& /*x*/, int16_t& /*y*/, int16_t& /*key*/, bool& /*has_key*/) { return false; }
  // What the locator is wanted for from its next request on, with the points
  // picked so far (x, y pairs); a source without a picture to draw it over
  // ignores it.
  virtual void set_locator_echo(LocatorEcho /*echo*/, std::span<const int16_t> /*points*/) {}
};

}  // namespace vel::driver::input
