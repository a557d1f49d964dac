#pragma once
// The keyboard firmware on a machine without it: the controlling terminal,
// read without waiting, its bytes decoded into the firmware's key words
// (platform/terminal_keys.hpp). With no terminal no key is ever waiting.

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
};

}  // namespace vel::platform
