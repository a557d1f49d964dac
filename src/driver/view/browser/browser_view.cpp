#include "driver/view/browser/browser_view.hpp"

namespace vel::driver::browser {

std::unique_ptr<View> make_browser_view(const DisplayDecision& decision, std::FILE* err) {
  if (decision.view != ViewKind::browser) return nullptr;
  std::fputs("vel: no browser view yet; carrying on without a display\n", err);
  return nullptr;
}

}  // namespace vel::driver::browser
