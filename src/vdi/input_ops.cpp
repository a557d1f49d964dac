// The logical input devices: locator, valuator, choice and string.
#include "vdi/binding.hpp"

namespace vel::vdi {

// Returns the reply's word count; at 0, key may still hold a word from an earlier request. x and y
// are copies, so request_locator can pass the same cursor as start and result.
int16_t Binding::input_locator(int16_t device, int16_t x, int16_t y, int16_t& key, int16_t& out_x, int16_t& out_y) {
  begin(Function::input_locator, 1);
  intin[0] = device;
  const int16_t point[2] = {x, y};
  set_ptsin(point);
  vdi_call();
  key = intout[0];
  out_x = ptsout[0];
  out_y = ptsout[1];
  return contrl[4];
}

// Makes a full locator request from 0,0 and keeps only the word count.
int16_t Binding::locator_status(int16_t device) {
  int16_t key, x, y;
  return input_locator(device, 0, 0, key, x, y);
}

int16_t Binding::input_valuator(int16_t device, int16_t initial, int16_t& value) {
  begin(Function::input_valuator, 0);
  intin[0] = device;
  intin[1] = initial;
  vdi_call();
  value = intout[0];
  return contrl[4];
}

// Like locator_status, a real request whose value is dropped.
int16_t Binding::valuator_status(int16_t device) {
  int16_t value;
  return input_valuator(device, 0, value);
}

int16_t Binding::input_choice(int16_t device, int16_t initial, int16_t& choice) {
  begin(Function::input_choice, 0);
  intin[0] = device;
  intin[1] = initial;
  vdi_call();
  choice = intout[0];
  return contrl[4];
}

int16_t Binding::choice_status(int16_t device) {
  int16_t choice;
  return input_choice(device, 0, choice);
}

// The reply count is bounded to what INTOUT and the buffer hold, whatever the
// driver says, so a negative or huge count can never write past either.
const char* Binding::input_string(int16_t device, int16_t max_length, int echo) {
  begin(Function::input_string, 0);
  intin[0] = device;
  intin[1] = max_length;
  intin[2] = widen_low_byte(echo);
  vdi_call();
  int n = returned_words();
  // Leaves room for the terminator: a count of 200 comes back from returned_words as 132 and is
  // cut to 131 here.
  if (n > static_cast<int>(sizeof string_input_buffer) - 1) n = sizeof string_input_buffer - 1;
  for (int i = 0; i < n; ++i) string_input_buffer[i] = static_cast<char>(intout[i] & 0xFF);
  string_input_buffer[n] = '\0';
  return string_input_buffer;
}

// Shares string_input_buffer with input_string, so either call overwrites the other's result.
const char* Binding::read_string(int16_t device, int16_t max_length, int echo) {
  return input_string(device, max_length, echo);
}

// Mode comes first here but device goes first in INTIN. Both are cut to a signed byte: 200 would
// be sent as -56.
int16_t Binding::set_input_mode(int mode, int device) {
  begin(Function::set_input_mode, 0);
  intin[0] = widen_low_byte(device);
  intin[1] = widen_low_byte(mode);
  vdi_call();
  return intout[0];
}

}  // namespace vel::vdi
