#pragma once
// The numbers a view's own input gives its keys, shared by the window module
// and the browser's page, and the one reading of them as a key event: a
// character code 1 to 127 as the input devices know it, or a key with a name.

#include "driver/view/view.hpp"

namespace vel::driver {

// Keys without a character; F1 to F10 are kViewKeyF1 + 0 to 9.
inline constexpr int kViewKeyLeft = 0x100;
inline constexpr int kViewKeyRight = 0x101;
inline constexpr int kViewKeyUp = 0x102;
inline constexpr int kViewKeyDown = 0x103;
inline constexpr int kViewKeyF1 = 0x110;

// The modifiers, as bits.
inline constexpr int kViewShift = 1;
inline constexpr int kViewCtrl = 2;

inline NamedKey named_key(int key) {
  switch (key) {
    case kViewKeyLeft: return NamedKey::left;
    case kViewKeyRight: return NamedKey::right;
    case kViewKeyUp: return NamedKey::up;
    case kViewKeyDown: return NamedKey::down;
    default: break;
  }
  if (key >= kViewKeyF1 && key < kViewKeyF1 + 10) {
    return static_cast<NamedKey>(static_cast<int>(NamedKey::f1) + key - kViewKeyF1);
  }
  return NamedKey::none;
}

// The key into e: its name, or else its character code (0 for a number that
// is neither).
inline void set_key(ViewEvent& e, int key, int modifiers) {
  e.kind = ViewEvent::Kind::key;
  e.named = named_key(key);
  e.code = e.named == NamedKey::none && key > 0 && key < 0x80 ? static_cast<uint16_t>(key) : 0;
  e.shift = (modifiers & kViewShift) != 0;
  e.ctrl = (modifiers & kViewCtrl) != 0;
}

}  // namespace vel::driver
