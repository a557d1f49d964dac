#pragma once
// The keyboard poll while a view is open: keys typed in the view first, then
// the terminal's. Between the lines of a command file this is where the
// view's events are read, so a click asking which line drew a pixel is
// answered here too.

#include <cstdint>

#include "driver/view/view.hpp"
#include "platform/firmware.hpp"

namespace vel::driver {

// What answers a click that asks something of the picture between the lines
// (which line drew a pixel): the probe of driver/origins/.
class AskingClicks {
 public:
  virtual ~AskingClicks() = default;
  virtual bool asks(const ViewEvent& e) const = 0;
  virtual void answer(PicturePoint at) = 0;
};

class ViewKeyboard final : public platform::KeyboardFirmware {
 public:
  // probe: answers the clicks that ask; nullptr for none.
  ViewKeyboard(platform::KeyboardFirmware& terminal, View* view, AskingClicks* probe = nullptr)
      : terminal_(terminal), view_(view), probe_(probe) {}
  platform::FirmwareRegisters call(int function) override;

 private:
  platform::KeyboardFirmware& terminal_;
  View* view_;
  AskingClicks* probe_;
  int64_t last_look_ns_ = 0;
  bool terminal_answered_ = false;  // the terminal's last answer was not "nothing waiting"
};

}  // namespace vel::driver
