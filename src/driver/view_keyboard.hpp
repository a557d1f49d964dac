#pragma once
// The keyboard poll while a view is open: keys typed in the view first, then
// the terminal's.

#include <cstdint>

#include "driver/view.hpp"
#include "platform/firmware.hpp"

namespace vel::driver {

class ViewKeyboard final : public platform::KeyboardFirmware {
 public:
  ViewKeyboard(platform::KeyboardFirmware& terminal, View* view) : terminal_(terminal), view_(view) {}
  platform::FirmwareRegisters call(int function) override;

 private:
  platform::KeyboardFirmware& terminal_;
  View* view_;
  int64_t last_look_ns_ = 0;
  bool terminal_answered_ = false;  // the terminal's last answer was not "nothing waiting"
};

}  // namespace vel::driver
