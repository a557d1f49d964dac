#pragma once
// The keyboard firmware on a machine without it: the controlling terminal,
// read without waiting, its bytes decoded into the firmware's key words
// (platform/terminal_keys.hpp), the terminal's answers to the program's
// queries passed over. With no terminal no key is ever waiting.

#include <cstddef>
#include <cstdint>

#include "platform/firmware.hpp"

namespace vel::platform {

class TerminalKeyboard final : public KeyboardFirmware {
 public:
  FirmwareRegisters call(int function) override;

 private:
  void refill();
  bool pop(uint16_t& key);
  uint16_t queue_[64] = {};
  size_t head_ = 0, tail_ = 0;
  int64_t last_look_ns_ = 0;
  // Bytes read but not yet keys: a sequence cut off at the end of a read.
  unsigned char bytes_[64] = {};
  size_t held_ = 0;
  int64_t held_since_ns_ = 0;
};

}  // namespace vel::platform
