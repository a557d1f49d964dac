#pragma once
// The keyboard poll made between the lines of a command file.

#include <array>
#include <cstdint>

#include "platform/firmware.hpp"

namespace vel {

// Renumbers the firmware's function-key codes 00h to 65h; FFh for a code
// without a number.
extern const std::array<uint8_t, 102> function_key_map;

// Polls once (function 6); stores the key word, a function key already
// renumbered, when the status is negative. Returns the status.
int poll_firmware_key(platform::KeyboardFirmware& firmware, uint16_t& key_word);

// Takes the waiting item off (function 2); stores the key word unchanged when
// the status is negative. Returns the status.
int take_firmware_key(platform::KeyboardFirmware& firmware, uint16_t& key_word);

// 0 when no key is waiting, 1 to 255 for a character key, 100h to 13Fh for a
// function key. Never waits.
int read_key(platform::KeyboardFirmware& firmware);

}  // namespace vel
