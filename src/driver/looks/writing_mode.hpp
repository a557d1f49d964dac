#pragma once
// How a primitive's ink and gaps meet what is already drawn. Paper does
// replace and transparent; XOR and reverse transparent are the screen's.

#include <cstdint>

namespace vel::driver::looks {

enum class WritingMode : uint8_t { kReplace = 1, kTransparent = 2, kXor = 3, kReverseTransparent = 4 };

}  // namespace vel::driver::looks
