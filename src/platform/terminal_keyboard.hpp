#pragma once
// The keyboard firmware on a machine without it: the controlling terminal,
// read without waiting. Ordinary bytes become character keys, a lone ESC is
// key 27, and the usual function- and cursor-key sequences become function-key
// words. With no terminal no key is ever waiting.

#include <cstddef>
#include <cstdint>

#include "platform/firmware.hpp"

namespace vel::platform {

// Splits what the terminal delivered into key words; returns how many it
// stored (at most capacity).
size_t decode_terminal_keys(const unsigned char* bytes, size_t length, uint16_t* keys,
                            size_t capacity);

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
