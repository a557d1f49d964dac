#pragma once
// The parameter block and the one request through which the binding reaches
// the driver.

#include <cstdint>
#include <span>

#include "base/vdi_call.hpp"

namespace vel::vdi {

inline constexpr int kContrlWords = 10;
// Large enough for the longest text a 511-character command line can carry.
inline constexpr int kIntinWords = 512;
// Large enough for the open reply (45 words) and the longest string that
// string_input_buffer takes (131 characters).
inline constexpr int kIntoutWords = 132;
inline constexpr int kPtsoutWords = 20;

// Cuts a value to its low byte and widens that byte as a signed number, the
// way the binding passes its 8-bit arguments.
constexpr int16_t widen_low_byte(int value) {
  const int low = value & 0xFF;
  return static_cast<int16_t>(low >= 128 ? low - 256 : low);
}

// 16-bit wrap-around without relying on implementation-defined conversions.
constexpr int16_t wrap16(int32_t value) {
  const uint32_t u = static_cast<uint32_t>(value) & 0xFFFFu;
  return static_cast<int16_t>(u >= 0x8000u ? static_cast<int32_t>(u) - 0x10000 : static_cast<int32_t>(u));
}

}  // namespace vel::vdi
