#pragma once
// The keyboard poll while a window is open: keys typed in the window first,
// then the terminal's.

#include <cstdint>

#include "driver/window/window.hpp"
#include "platform/firmware.hpp"

namespace vel::driver::window {

class WindowKeyboard final : public platform::KeyboardFirmware {
 public:
  WindowKeyboard(platform::KeyboardFirmware& terminal, Window* window)
      : terminal_(terminal), window_(window) {}
  platform::FirmwareRegisters call(int function) override;

 private:
  platform::KeyboardFirmware& terminal_;
  Window* window_;
  int64_t last_look_ns_ = 0;
};

}  // namespace vel::driver::window
