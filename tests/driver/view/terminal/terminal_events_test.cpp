// The terminal's bytes as the view's events: keys through the terminal key
// decoder, SGR mouse reports, and sequences cut off.
#include "driver/view/terminal/terminal_events.hpp"

#include <gtest/gtest.h>

#include <string>

namespace vel::driver::terminal {
namespace {

using Kind = ViewEvent::Kind;

struct Case {
  std::string bytes;
  bool complete;
  size_t taken;
  bool wanted;
  bool mouse;
  Kind kind;
  uint16_t code;
  NamedKey named;
  bool shift;
  int button;
  int x, y;  // a mouse event's cell
};

TEST(TerminalEvents, Decoding) {
  const Case cases[] = {
      // Keys: codes, Return as 13 however it comes, Backspace as 8.
      {"a", false, 1, true, false, Kind::key, 'a', NamedKey::none, false, 0, 0, 0},
      {"\r", false, 1, true, false, Kind::key, 13, NamedKey::none, false, 0, 0, 0},
      {"\n", false, 1, true, false, Kind::key, 13, NamedKey::none, false, 0, 0, 0},
      {"\x7f", false, 1, true, false, Kind::key, 8, NamedKey::none, false, 0, 0, 0},
      {"\x1b", true, 1, true, false, Kind::key, 27, NamedKey::none, false, 0, 0, 0},
      {"\x1bq", false, 1, true, false, Kind::key, 27, NamedKey::none, false, 0, 0, 0},
      // Cursor keys, with a modifier the fine step.
      {"\x1b[A", false, 3, true, false, Kind::key, 0, NamedKey::up, false, 0, 0, 0},
      {"\x1bOB", false, 3, true, false, Kind::key, 0, NamedKey::down, false, 0, 0, 0},
      {"\x1b[C", false, 3, true, false, Kind::key, 0, NamedKey::right, false, 0, 0, 0},
      {"\x1b[1;2D", false, 6, true, false, Kind::key, 0, NamedKey::left, true, 0, 0, 0},
      {"\x1b[1;5A", false, 6, true, false, Kind::key, 0, NamedKey::up, true, 0, 0, 0},
      // Function keys in their xterm, VT220 and Linux console forms.
      {"\x1bOP", false, 3, true, false, Kind::key, 0, NamedKey::f1, false, 0, 0, 0},
      {"\x1b[11~", false, 5, true, false, Kind::key, 0, NamedKey::f1, false, 0, 0, 0},
      {"\x1b[[E", false, 4, true, false, Kind::key, 0, NamedKey::f5, false, 0, 0, 0},
      {"\x1b[21~", false, 5, true, false, Kind::key, 0, NamedKey::f10, false, 0, 0, 0},
      // Keys the view has no use for.
      {"\x1b[23~", false, 5, false, false, Kind::key, 0, NamedKey::none, false, 0, 0, 0},  // F11
      {"\x1b[2~", false, 4, false, false, Kind::key, 0, NamedKey::none, false, 0, 0, 0},   // Insert
      // The mouse: presses of the three buttons, a drag, with Shift.
      {"\x1b[<0;10;5M", false, 10, true, true, Kind::press, 0, NamedKey::none, false, 1, 9, 4},
      {"\x1b[<1;1;1M", false, 9, true, true, Kind::press, 0, NamedKey::none, false, 2, 0, 0},
      {"\x1b[<2;80;24Mx", false, 11, true, true, Kind::press, 0, NamedKey::none, false, 3, 79, 23},
      {"\x1b[<32;3;4M", false, 10, true, true, Kind::move, 0, NamedKey::none, false, 0, 2, 3},
      {"\x1b[<4;7;8M", false, 9, true, true, Kind::press, 0, NamedKey::none, true, 1, 6, 7},
      // Releases, the wheel and motion without a button are passed over.
      {"\x1b[<0;10;5m", false, 10, false, true, Kind::key, 0, NamedKey::none, false, 0, 9, 4},
      {"\x1b[<64;10;5M", false, 11, false, true, Kind::key, 0, NamedKey::none, false, 0, 9, 4},
      {"\x1b[<3;10;5M", false, 10, false, true, Kind::key, 0, NamedKey::none, false, 0, 9, 4},
      // Cut off: wait for the rest, or take the ESC alone when no more is coming.
      {"\x1b[<0;10", false, 0, false, false, Kind::key, 0, NamedKey::none, false, 0, 0, 0},
      {"\x1b[<", false, 0, false, false, Kind::key, 0, NamedKey::none, false, 0, 0, 0},
      {"\x1b[", false, 0, false, false, Kind::key, 0, NamedKey::none, false, 0, 0, 0},
      {"\x1b[<0;10", true, 1, true, false, Kind::key, 27, NamedKey::none, false, 0, 0, 0},
      // The terminal's answers to the program's queries are passed over whole.
      {"\x1b[?62;4;6cq", false, 10, false, false, Kind::key, 0, NamedKey::none, false, 0, 0, 0},
      {"\x1b_Gi=1;OK\x1b\\", false, 11, false, false, Kind::key, 0, NamedKey::none, false, 0, 0, 0},
      {"\x1b[?62;4", false, 0, false, false, Kind::key, 0, NamedKey::none, false, 0, 0, 0},
      // Garbled reports are sequences without a meaning, not a mouse.
      {"\x1b[<0;10;5;6M", false, 12, false, false, Kind::key, 0, NamedKey::none, false, 0, 0, 0},
      {"\x1b[<999999;1;1M", false, 14, false, false, Kind::key, 0, NamedKey::none, false, 0, 0, 0},
  };
  for (const Case& c : cases) {
    TerminalEvent t;
    const auto* bytes = reinterpret_cast<const unsigned char*>(c.bytes.data());
    const std::string name = c.bytes[0] == '\x1b' ? "ESC" + c.bytes.substr(1) : c.bytes;
    ASSERT_EQ(next_terminal_event(bytes, c.bytes.size(), c.complete, t), c.taken) << name;
    if (c.taken == 0) continue;
    EXPECT_EQ(t.wanted, c.wanted) << name;
    EXPECT_EQ(t.mouse, c.mouse) << name;
    if (!c.wanted) continue;
    EXPECT_EQ(t.event.kind, c.kind) << name;
    EXPECT_EQ(t.event.code, c.code) << name;
    EXPECT_EQ(t.event.named, c.named) << name;
    EXPECT_EQ(t.event.shift, c.shift) << name;
    EXPECT_EQ(t.event.button, c.button) << name;
    if (c.mouse) {
      EXPECT_EQ(t.event.at.x, c.x) << name;
      EXPECT_EQ(t.event.at.y, c.y) << name;
    }
  }
}

}  // namespace
}  // namespace vel::driver::terminal
