#pragma once
// The view the display decision names, when it can be had.

#include <cstdio>
#include <memory>

#include "driver/view/display_choice.hpp"
#include "driver/view/view.hpp"

namespace vel::driver {

// nullptr for none, and when the view cannot be had: said on err when it was
// insisted on.
std::unique_ptr<View> make_view(const DisplayDecision& decision, std::FILE* err);

}  // namespace vel::driver
