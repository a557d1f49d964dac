#pragma once
// The input vocabulary every layer shares: the key codes the locator, the
// string device and the keyboard poll deliver, where the locator starts, and
// how far one cursor-key press moves the locator or the valuator.

#include <cstdint>

namespace vel {

// Key codes as the machine's keyboard delivers them.
inline constexpr uint16_t kKeyBackspace = 8;
inline constexpr uint16_t kKeyTab = 9;
inline constexpr uint16_t kKeyReturn = 13;
inline constexpr uint16_t kKeyEscape = 27;
inline constexpr uint16_t kKeySpace = 32;
inline constexpr uint16_t kKeyDelete = 127;

// The locator's position before the first request, on both axes.
inline constexpr int16_t kLocatorStart = 16000;

// One cursor-key press moves the locator this many device units; with a
// modifier held, the fine step.
inline constexpr int kLocatorCoarseStep = 1000;
inline constexpr int kLocatorFineStep = 100;

// The valuator's range and its steps.
inline constexpr int kValuatorLow = 1;
inline constexpr int kValuatorHigh = 100;
inline constexpr int kValuatorCoarseStep = 10;
inline constexpr int kValuatorFineStep = 1;

}  // namespace vel
