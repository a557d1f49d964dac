#pragma once
// The terminal as an input source, when a terminal exists.
//   locator:  the cursor keys move the position the coarse step a press, the
//             fine step with Shift, Ctrl or Alt held (base/input_keys.hpp),
//             always within 0..32767; any other key ends the request with
//             that key. The position stands on the terminal's current line
//             while the request waits and is erased when it ends.
//   string:   a line, echoed when the echo flag is set; Backspace and Ctrl-U
//             edit it, Return or Ctrl-D ends it, and keys beyond the maximum
//             length are refused.
//   valuator, choice: a number typed at a prompt; Return on an empty line
//             keeps the initial value, text that is not a number asks again.
// The terminal's answers to the program's own queries are never keys here.
// When the terminal goes away the request goes to the next source.

#include <cstdint>

#include "driver/input/input_source.hpp"
#include "driver/input/terminal_io.hpp"
#include "platform/terminal_keys.hpp"

namespace vel::driver::input {

class TerminalSource final : public InputSource {
 public:
  explicit TerminalSource(TerminalIo& io) : io_(io) {}

  bool locator(int16_t& x, int16_t& y, int16_t& key) override;
  bool number(DeviceClass device, int16_t& value) override;
  bool string(std::span<unsigned char> text, bool echo, size_t& length) override;

 private:
  bool next_key(platform::TerminalKey& key);  // false when the terminal is gone
  bool read_line(std::span<unsigned char> text, bool echo, size_t& length);
  void put(const char* text);

  TerminalIo& io_;
  // Bytes read but not yet decoded: the rest of a burst, or the start of an
  // escape sequence waiting for its end.
  unsigned char pending_[256] = {};
  size_t pending_length_ = 0;
};

}  // namespace vel::driver::input
