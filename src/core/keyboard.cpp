/*
 * Turns the firmware's key reports into one key value for the interpreter. A poll gives a status
 * and a key word, and function-key codes are renumbered through a table built at compile time.
 * read_key takes off and drops items of status 1 until a poll gives another status.
 */
#include "core/keyboard.hpp"

#include <array>

namespace vel {

namespace {
constexpr uint8_t kNone = 0xFF;

constexpr std::array<uint8_t, 102> build_function_key_map() {
  std::array<uint8_t, 102> m{};
  // Zero is itself a key number (code 02h has it), so a gap such as 04h must hold FFh.
  for (auto& e : m) e = kNone;
  m[0x00] = 0x0F;
  m[0x01] = 0x10;
  m[0x02] = 0x00;
  m[0x03] = 0x02;
  // The odd codes 05h to 2Fh, in order.
  constexpr uint8_t odd[22] = {0x04, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0E, 0x11, 0x12, 0x13, 0x14,
                               0x15, 0x16, 0x17, 0x18, 0x19, 0x1A, 0x1B, 0x1D, 0x1E, 0x1C, 0x1F};
  // For example, i = 1 gives code 07h the number 06h.
  for (int i = 0; i < 22; ++i) m[0x05 + 2 * i] = odd[i];
  // Every third code from 32h to 62h, in order.
  constexpr uint8_t third[17] = {0x20, 0x21, 0x22, 0x23, 0x24, 0x25, 0x26, 0x27, 0x28,
                                 0x2A, 0x29, 0x2B, 0x30, 0x2C, 0x2D, 0x2E, 0x2F};
  for (int i = 0; i < 17; ++i) m[0x32 + 3 * i] = third[i];
  m[0x65] = 0x05;
  return m;
}

// CL, taken as a signed 8-bit number.
int status_of(const platform::FirmwareRegisters& r) {
  const int cl = r.cx & 0xFF;
  // FFh becomes -1, the status read_key accepts as a key.
  return cl >= 128 ? cl - 256 : cl;
}
}  // namespace

constexpr std::array<uint8_t, 102> function_key_map = build_function_key_map();

int poll_firmware_key(platform::KeyboardFirmware& firmware, uint16_t& key_word) {
  const platform::FirmwareRegisters r = firmware.call(platform::kPollKey);
  const int status = status_of(r);
  if (status < 0) {
    uint16_t word = r.ax;
    if (word & platform::kFunctionKeyBit) {
      const unsigned code = word & 0xFF;
      // A code past 65h would index outside the table, so it gets FFh too.
      const uint8_t number = code < function_key_map.size() ? function_key_map[code] : kNone;
      word = static_cast<uint16_t>((word & 0xFF00) | number);
    }
    key_word = word;
  }
  return status;
}

int take_firmware_key(platform::KeyboardFirmware& firmware, uint16_t& key_word) {
  const platform::FirmwareRegisters r = firmware.call(platform::kTakeKey);
  const int status = status_of(r);
  if (status < 0) key_word = r.ax;
  return status;
}

int read_key(platform::KeyboardFirmware& firmware) {
  uint16_t key_word = 0;
  int status = poll_firmware_key(firmware, key_word);
  while (status == 1) {
    uint16_t scratch = 0;
    take_firmware_key(firmware, scratch);
    status = poll_firmware_key(firmware, key_word);
  }
  if (status != -1) return 0;
  if (key_word & platform::kFunctionKeyBit) return key_word & 0x13F;
  // The high byte is dropped, leaving the character alone.
  return key_word & 0xFF;
}

}  // namespace vel
