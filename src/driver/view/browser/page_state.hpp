#pragma once
// What the page shows beside the picture, as the state message it is sent
// (page_protocol.h): the status line, the crosshairs and the overlay over the
// picture, the files it offers and whether the program has ended.

#include <array>
#include <string>

#include "driver/view/browser/browser_module.h"
#include "driver/view/view.hpp"

namespace vel::driver::browser {

struct PageState {
  std::string status = "vel";
  bool cross_shown[2] = {false, false};  // the locator's, the cursor's
  PicturePoint cross[2];
  bool overlay_shown = false;
  Overlay overlay;
  std::array<std::string, VEL_BROWSER_DOWNLOADS> downloads;  // by slot; empty for none
  bool ended = false;
};

// The state as JSON into out (its room kept). Text that is not UTF-8 is
// taken byte by byte as Latin-1, so that the message always is.
void write_state_json(const PageState& state, std::string& out);

}  // namespace vel::driver::browser
