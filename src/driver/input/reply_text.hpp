#pragma once
// The text form of an input reply, shared by the input script and the
// terminal's number prompt:
//   locator:           X,Y KEY   KEY one printable non-blank character, or #N
//                                for the key code N (#13 Return, #32 space)
//   valuator, choice:  a decimal number
// Numbers take an optional sign; blanks (spaces, tabs) may stand around the
// numbers, the comma and the key, and at least one separates Y from KEY. A
// number outside -32768..32767 is clamped to that range, as the command-line
// scanner does with typed arguments.

#include <cstdint>
#include <string_view>

namespace vel::driver::input {

// False when the text is not a locator reply; the outputs are then unchanged.
bool parse_locator_reply(std::string_view text, int16_t& x, int16_t& y, int16_t& key);

// False when the text is not exactly one number.
bool parse_number_reply(std::string_view text, int16_t& value);

// True when the text holds nothing but blanks.
bool is_blank(std::string_view text);

}  // namespace vel::driver::input
