#pragma once
// The machine firmware's keyboard interface: one call with a function number,
// answering in the AX and CX registers.

#include <cstdint>

namespace vel::platform {

struct FirmwareRegisters {
  uint16_t ax = 0;  // the key word, when the status says one came back
  uint16_t cx = 0;  // CL: the status, a signed 8-bit number
};

// The function numbers of the keyboard call.
enum KeyboardFunction : int {
  kTakeKey = 2,  // take off the waiting item
  kPollKey = 6,  // poll for a key, leaving it waiting
};

class KeyboardFirmware {
 public:
  virtual ~KeyboardFirmware() = default;
  // function: a KeyboardFunction; any other answers nothing.
  virtual FirmwareRegisters call(int function) = 0;
};

// Key words carry a function key as bit 8 plus its firmware code.
inline constexpr uint16_t kFunctionKeyBit = 0x100;

}  // namespace vel::platform
