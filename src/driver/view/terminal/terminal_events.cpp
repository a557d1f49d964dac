/*
 * Turns raw terminal bytes into one view event per call. The bytes are tried as a mouse report
 * first, and what is not one goes to the platform's key decoder, whose result is then mapped to a
 * named key or a plain code. No state is kept between calls: the caller holds the unread bytes,
 * drops as many as the returned count says, and calls again with more when it gets 0.
 */
#include "driver/view/terminal/terminal_events.hpp"

#include <array>

#include "platform/firmware.hpp"
#include "platform/terminal_keys.hpp"

namespace vel::driver::terminal {
namespace {

// The firmware codes the key decoder gives F1 to F10, in order.
constexpr std::array<uint8_t, 10> kFunctionKeyCodes = {0x05, 0x07, 0x09, 0x0B, 0x0D, 0x0F, 0x11, 0x13, 0x15, 0x17};

// The SGR button word: the low two bits the button (3: none), then Shift,
// Meta, Ctrl, motion, and the wheel and extra buttons above.
constexpr int kButtonBits = 3;
constexpr int kShiftBit = 4;
constexpr int kCtrlBit = 16;
constexpr int kMotionBit = 32;
constexpr int kWheelBits = 64 | 128;

enum class Parse { done, incomplete, not_mouse };

// CSI < b ; x ; y M|m. The numbers are read without bound checks beyond a
// sane digit count, so that a garbled report cannot overflow.
Parse mouse_report(const unsigned char* b, size_t n, size_t& taken, TerminalEvent& out) {
  static constexpr unsigned char kIntro[] = {0x1b, '[', '<'};
  for (size_t i = 0; i < 3; ++i) {
    if (i >= n) return Parse::incomplete;
    if (b[i] != kIntro[i]) return Parse::not_mouse;
  }
  int numbers[3] = {0, 0, 0};
  int count = 0, digits = 0;
  for (size_t i = 3; i < n; ++i) {
    const unsigned char c = b[i];
    if (c >= '0' && c <= '9') {
      // Five digits reach at most 99999, which fits an int; a sixth hands the bytes to the key
      // decoder instead.
      if (++digits > 5) return Parse::not_mouse;
      numbers[count] = numbers[count] * 10 + (c - '0');
    } else if (c == ';' && count < 2 && digits > 0) {
      ++count;
      digits = 0;
    } else if ((c == 'M' || c == 'm') && count == 2 && digits > 0) {
      // For ESC [ < 18 ; 10 ; 5 M this is 10 + 1 = 11 bytes; 18 is 16 + 2, so Ctrl with button 3,
      // at column 9, row 4 from 0.
      taken = i + 1;
      const int code = numbers[0];
      const bool release = c == 'm';
      ViewEvent& e = out.event;
      e.shift = (code & kShiftBit) != 0;
      e.ctrl = (code & kCtrlBit) != 0;
      e.at = {numbers[1] - 1, numbers[2] - 1};
      out.mouse = true;
      // Done with wanted still false: the report's bytes are consumed, so they are not read as
      // keys, but the view gets no event.
      if ((code & kWheelBits) != 0 || release) return Parse::done;
      if ((code & kMotionBit) != 0) {
        e.kind = ViewEvent::Kind::move;
      } else if ((code & kButtonBits) != kButtonBits) {
        e.kind = ViewEvent::Kind::press;
        e.button = (code & kButtonBits) + 1;
      } else {
        return Parse::done;
      }
      out.wanted = true;
      return Parse::done;
    } else {
      return Parse::not_mouse;
    }
  }
  return Parse::incomplete;
}

void key_event(const platform::TerminalKey& k, TerminalEvent& out) {
  ViewEvent& e = out.event;
  e.kind = ViewEvent::Kind::key;
  if (k.moves()) {
    e.named = k.dx < 0 ? NamedKey::left : k.dx > 0 ? NamedKey::right : k.dy > 0 ? NamedKey::up : NamedKey::down;
    e.shift = k.fine;
    out.wanted = true;
    return;
  }
  if ((k.word & platform::kFunctionKeyBit) == 0) {
    e.code = k.word;
    out.wanted = true;
    return;
  }
  for (size_t i = 0; i < kFunctionKeyCodes.size(); ++i) {
    if ((k.word & 0xFF) == kFunctionKeyCodes[i]) {
      // Relies on NamedKey listing f1 to f10 consecutively, in the order of the table.
      e.named = static_cast<NamedKey>(static_cast<size_t>(NamedKey::f1) + i);
      out.wanted = true;
      return;
    }
  }
}

}  // namespace

size_t next_terminal_event(const unsigned char* bytes, size_t length, bool complete, TerminalEvent& out) {
  out = TerminalEvent{};
  if (length == 0) return 0;
  size_t taken = 0;
  switch (mouse_report(bytes, length, taken, out)) {
    case Parse::done: return taken;
    case Parse::incomplete:
      // A lone ESC also begins a mouse report, so it waits here until the caller says nothing more
      // is coming.
      if (!complete) return 0;
      out = TerminalEvent{};
      break;
    case Parse::not_mouse: out = TerminalEvent{}; break;
  }
  platform::TerminalKey k;
  taken = platform::next_terminal_key(bytes, length, complete, k);
  if (taken > 0 && !k.answer) key_event(k, out);
  return taken;
}

}  // namespace vel::driver::terminal
