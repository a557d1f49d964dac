/*
 * Turns one text message into an event, a console line or PageMalformed. The first character picks
 * a parser; the numeric ones read their fields in order through a Fields cursor and then require
 * it to be at the end, so a missing, surplus or out-of-range field rejects the whole message.
 */
#include "driver/view/browser/page_message.hpp"

#include <algorithm>

#include "driver/view/browser/page_protocol.h"
#include "driver/view/view_keys.hpp"

namespace vel::driver::browser {
namespace {

// The page numbers its named keys as every view does.
static_assert(VEL_PAGE_KEY_LEFT == kViewKeyLeft && VEL_PAGE_KEY_RIGHT == kViewKeyRight &&
              VEL_PAGE_KEY_UP == kViewKeyUp && VEL_PAGE_KEY_DOWN == kViewKeyDown && VEL_PAGE_KEY_F1 == kViewKeyF1);

constexpr int kCoordinateLow = -32768, kCoordinateHigh = 32767;

// The fields after a message's kind, each after one space.
class Fields {
 public:
  explicit Fields(std::string_view rest) : s_(rest) {}

  // The next field, a decimal number from low to high.
  bool number(int low, int high, int& out) {
    if (at_ >= s_.size() || s_[at_] != ' ') return false;
    size_t i = at_ + 1;
    const bool minus = i < s_.size() && s_[i] == '-' && low < 0;
    if (minus) ++i;
    const size_t digits = i;
    // Six digits at most are taken, so v cannot overflow. A seventh stops the loop and then fails
    // the test for a space or the end.
    long v = 0;
    while (i < s_.size() && s_[i] >= '0' && s_[i] <= '9' && i - digits < 6) v = v * 10 + (s_[i++] - '0');
    const size_t n = i - digits;
    if (n == 0 || (i < s_.size() && s_[i] != ' ')) return false;
    if (s_[digits] == '0' && (n > 1 || minus)) return false;  // one way to write each number
    if (minus) v = -v;
    if (v < low || v > high) return false;
    out = static_cast<int>(v);
    at_ = i;
    return true;
  }
  bool ended() const { return at_ == s_.size(); }

 private:
  std::string_view s_;
  // Rests on the space before the next field, or on the end; a failed read leaves it where it was.
  size_t at_ = 0;
};

bool is_key(int k) {
  return (k >= 1 && k <= 127) || (k >= VEL_PAGE_KEY_LEFT && k <= VEL_PAGE_KEY_DOWN) ||
         (k >= VEL_PAGE_KEY_F1 && k < VEL_PAGE_KEY_F1 + 10);
}

PageMessage move(Fields f) {
  ViewEvent e;
  e.kind = ViewEvent::Kind::move;
  if (!f.number(kCoordinateLow, kCoordinateHigh, e.at.x) || !f.number(kCoordinateLow, kCoordinateHigh, e.at.y) ||
      !f.ended()) {
    return PageMalformed{};
  }
  return e;
}

PageMessage press(Fields f) {
  ViewEvent e;
  e.kind = ViewEvent::Kind::press;
  int modifiers = 0;
  if (!f.number(1, 3, e.button) || !f.number(kCoordinateLow, kCoordinateHigh, e.at.x) ||
      !f.number(kCoordinateLow, kCoordinateHigh, e.at.y) || !f.number(0, kViewShift | kViewCtrl, modifiers) ||
      !f.ended()) {
    return PageMalformed{};
  }
  e.shift = (modifiers & kViewShift) != 0;
  e.ctrl = (modifiers & kViewCtrl) != 0;
  return e;
}

PageMessage key(Fields f) {
  int k = 0, modifiers = 0;
  // The range alone would let through 128 to 255 and 260 to 271, which name no key; is_key()
  // closes those gaps.
  if (!f.number(1, VEL_PAGE_KEY_F1 + 9, k) || !is_key(k) || !f.number(0, kViewShift | kViewCtrl, modifiers) ||
      !f.ended()) {
    return PageMalformed{};
  }
  ViewEvent e;
  set_key(e, k, modifiers);
  return e;
}

PageMessage line(std::string_view text) {
  const bool plain = std::all_of(text.begin(), text.end(), [](char c) {
    // As a signed char, a byte from 0x80 up would be negative and fail the test below; unsigned,
    // UTF-8 text passes.
    const auto u = static_cast<unsigned char>(c);
    return (u >= 0x20 && u != 0x7F) || u == '\t';
  });
  if (!plain || text.size() > kPageLineMax) return PageMalformed{};
  return PageLine{text};
}

}  // namespace

PageMessage read_page_message(std::string_view message) {
  // The size test comes first because message[1] is read next. The space stays in rest, since
  // Fields expects one before every field; a line drops it, so "l " gives an empty line.
  if (message.size() < 2 || message[1] != ' ') return PageMalformed{};
  const std::string_view rest = message.substr(1);
  switch (message[0]) {
    case 'm': return move(Fields{rest});
    case 'p': return press(Fields{rest});
    case 'k': return key(Fields{rest});
    case 'l': return line(rest.substr(1));
    default: return PageMalformed{};
  }
}

}  // namespace vel::driver::browser
