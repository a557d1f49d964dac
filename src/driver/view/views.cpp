/*
 * Hands the display decision to the maker of the view it names and passes on the result, nullptr
 * included.
 */
#include "driver/view/views.hpp"

#include "driver/view/browser/browser_view.hpp"
#include "driver/view/terminal/terminal_view.hpp"
#include "driver/view/window/window_view.hpp"

namespace vel::driver {

std::unique_ptr<View> make_view(const DisplayDecision& decision, std::FILE* err) {
  switch (decision.view) {
    case ViewKind::window: return window::make_window_view(decision, err);
    // This maker takes no decision, so insisted is settled here: a null stream keeps it quiet.
    case ViewKind::terminal: return terminal::make_terminal_view(decision.insisted ? err : nullptr);
    case ViewKind::browser: return browser::make_browser_view(decision, err);
    case ViewKind::none: break;
  }
  return nullptr;
}

}  // namespace vel::driver
