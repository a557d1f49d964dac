/*
 * Answers input requests from the window while it is open. When it is not, each method returns
 * false and leaves its results untouched, so the caller can tell that nothing was answered.
 */
#include "driver/window/window_source.hpp"

namespace vel::driver::window {

bool WindowSource::locator(int16_t& x, int16_t& y, int16_t& key) {
  if (!window_.is_open()) return false;
  window_.request_locator(x, y, key);
  return true;
}

bool WindowSource::number(input::DeviceClass device, int16_t& value) {
  if (!window_.is_open()) return false;
  // Any class other than choice is answered as a valuator.
  if (device == input::DeviceClass::choice) {
    window_.request_choice(value);
  } else {
    window_.request_valuator(value);
  }
  return true;
}

bool WindowSource::string(std::span<unsigned char> text, bool echo, size_t& length) {
  if (!window_.is_open()) return false;
  length = window_.request_string(text, echo);
  return true;
}

bool WindowSource::sample_locator(int16_t& x, int16_t& y, int16_t& key, bool& has_key) {
  if (!window_.is_open()) return false;
  has_key = window_.sample_locator(x, y, key);
  return true;
}

}  // namespace vel::driver::window
