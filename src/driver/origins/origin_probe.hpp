#pragma once
// A middle click, or a click with Ctrl, in the view outside any input request
// asks which command line last painted the pixel under the pointer. The
// answer goes to the error stream and into the view's title:
//   vel: drawn by g.vel:7: bar 100,100 2000,2000
//   vel: drawn by a line typed at the prompt: bar 1,1 2,2
//   vel: nothing drawn here since the workstation was opened or cleared
// Input requests read their own events, so there a click keeps its meaning.

#include <cstdio>
#include <string>

#include "driver/origins/origin_table.hpp"
#include "driver/view/view.hpp"
#include "driver/view/view_keyboard.hpp"

namespace vel::driver {

class OriginProbe final : public AskingClicks {
 public:
  OriginProbe(View& view, const PixelOrigins& pixels, const OriginTable& table, std::FILE* out)
      : view_(view), pixels_(pixels), table_(table), out_(out) {}

  // A click that asks.
  static bool wanted(const ViewEvent& e) { return e.kind == ViewEvent::Kind::press && (e.button == 2 || e.ctrl); }

  // The answer for the pixel at, after "vel: ".
  std::string describe(PicturePoint at) const;
  bool asks(const ViewEvent& e) const override { return wanted(e); }
  // Says it on the error stream and in the title.
  void answer(PicturePoint at) override;
  // The view's idle(), then an answer to each asking click waiting in it: the
  // prompt's wait hook, so nothing here throws.
  bool idle();

 private:
  View& view_;
  const PixelOrigins& pixels_;
  const OriginTable& table_;
  std::FILE* out_;
};

}  // namespace vel::driver
