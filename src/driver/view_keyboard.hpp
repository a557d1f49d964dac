#pragma once
// The keyboard poll while a view is open: keys typed in the view first, then
// the terminal's. Between the lines of a command file this is where the
// view's events are read, so a click asking which line drew a pixel is
// answered here too.

#include <cstdint>

#include "driver/origin_probe.hpp"
#include "driver/view.hpp"
#include "platform/firmware.hpp"

namespace vel::driver {

class ViewKeyboard final : public platform::KeyboardFirmware {
 public:
  // probe: answers the clicks that ask; nullptr for none.
  ViewKeyboard(platform::KeyboardFirmware& terminal, View* view, OriginProbe* probe = nullptr)
      : terminal_(terminal), view_(view), probe_(probe) {}
  platform::FirmwareRegisters call(int function) override;

 private:
  platform::KeyboardFirmware& terminal_;
  View* view_;
  OriginProbe* probe_;
  int64_t last_look_ns_ = 0;
  bool terminal_answered_ = false;  // the terminal's last answer was not "nothing waiting"
};

}  // namespace vel::driver
