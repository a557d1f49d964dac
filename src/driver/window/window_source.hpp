#pragma once
// The window as the first source of input, while it is open.

#include "driver/input/input_source.hpp"
#include "driver/window/window.hpp"

namespace vel::driver::window {

class WindowSource final : public input::InputSource {
 public:
  explicit WindowSource(Window& window) : window_(window) {}
  bool locator(int16_t& x, int16_t& y, int16_t& key) override;
  bool number(input::DeviceClass device, int16_t& value) override;
  bool string(std::span<unsigned char> text, bool echo, size_t& length) override;
  bool sample_locator(int16_t& x, int16_t& y, int16_t& key, bool& has_key) override;

 private:
  Window& window_;
};

}  // namespace vel::driver::window
