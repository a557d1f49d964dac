// The page's messages, read as the protocol writes them, and everything else
// refused.
#include "driver/view/browser/page_message.hpp"

#include <gtest/gtest.h>

#include <string>

#include "base/input_keys.hpp"

namespace vel::driver::browser {
namespace {

using Kind = ViewEvent::Kind;

// One message and every event field expected from it; fields that the message's kind does not use
// are expected to be zero, none or false.
struct Good {
  const char* message;
  Kind kind;
  uint16_t code;
  NamedKey named;
  int button;
  int x, y;
  bool shift, ctrl;
};

// The last number of a press or key message holds the modifiers: 1 is shift, 2 is ctrl, so "p 3 -5
// 7 3" has both. Key numbers up to 127 come through as the code, with no named key. From 256 they
// become a named key and the code stays 0: 256 is left, 272 is f1 and 281 is f10.
TEST(PageMessageEvents, AreTheEventsTheWindowWouldGive) {
  const NamedKey none = NamedKey::none;
  const Good good[] = {
      {"m 0 0", Kind::move, 0, none, 0, 0, 0, false, false},
      {"m 639 479", Kind::move, 0, none, 0, 639, 479, false, false},
      {"m -1 -32768", Kind::move, 0, none, 0, -1, -32768, false, false},
      {"m 32767 5", Kind::move, 0, none, 0, 32767, 5, false, false},
      {"p 1 10 20 0", Kind::press, 0, none, 1, 10, 20, false, false},
      {"p 2 3 4 2", Kind::press, 0, none, 2, 3, 4, false, true},
      {"p 3 -5 7 3", Kind::press, 0, none, 3, -5, 7, true, true},
      {"k 97 0", Kind::key, 'a', none, 0, 0, 0, false, false},
      {"k 65 1", Kind::key, 'A', none, 0, 0, 0, true, false},
      {"k 3 2", Kind::key, 3, none, 0, 0, 0, false, true},
      {"k 1 0", Kind::key, 1, none, 0, 0, 0, false, false},
      {"k 8 0", Kind::key, kKeyBackspace, none, 0, 0, 0, false, false},
      {"k 9 0", Kind::key, kKeyTab, none, 0, 0, 0, false, false},
      {"k 13 0", Kind::key, kKeyReturn, none, 0, 0, 0, false, false},
      {"k 27 0", Kind::key, kKeyEscape, none, 0, 0, 0, false, false},
      {"k 127 0", Kind::key, kKeyDelete, none, 0, 0, 0, false, false},
      {"k 256 0", Kind::key, 0, NamedKey::left, 0, 0, 0, false, false},
      {"k 257 1", Kind::key, 0, NamedKey::right, 0, 0, 0, true, false},
      {"k 258 0", Kind::key, 0, NamedKey::up, 0, 0, 0, false, false},
      {"k 259 0", Kind::key, 0, NamedKey::down, 0, 0, 0, false, false},
      {"k 272 0", Kind::key, 0, NamedKey::f1, 0, 0, 0, false, false},
      {"k 281 0", Kind::key, 0, NamedKey::f10, 0, 0, 0, false, false},
  };
  for (const Good& g : good) {
    SCOPED_TRACE(g.message);
    const PageMessage m = read_page_message(g.message);
    const auto* e = std::get_if<ViewEvent>(&m);
    // get_if gives null when the message was read as another type, so the test must stop here
    // before e is used.
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->kind, g.kind);
    EXPECT_EQ(e->code, g.code);
    EXPECT_EQ(e->named, g.named);
    EXPECT_EQ(e->button, g.button);
    EXPECT_EQ(e->at.x, g.x);
    EXPECT_EQ(e->at.y, g.y);
    EXPECT_EQ(e->shift, g.shift);
    EXPECT_EQ(e->ctrl, g.ctrl);
  }
}

// Exactly one space after the l is dropped and the rest is kept untouched, so "l  two  spaces "
// still begins and ends with a space. An empty line is valid, tabs and UTF-8 bytes pass, and text
// that looks like a move stays text.
TEST(PageMessageLines, AreTheTextAfterTheKind) {
  // The limit counts the text without its two-byte prefix, so this message is kPageLineMax + 2
  // bytes long and still accepted.
  const std::string longest = "l " + std::string(kPageLineMax, 'x');
  const struct {
    std::string message;
    std::string text;
  } lines[] = {
      {"l lin 0,0 100,100", "lin 0,0 100,100"},  {"l ", ""},
      {"l  two  spaces ", " two  spaces "},      {"l a\tb", "a\tb"},
      {"l caf\xc3\xa9", "caf\xc3\xa9"},          {"l m 1 2", "m 1 2"},
      {longest, std::string(kPageLineMax, 'x')},
  };
  for (const auto& l : lines) {
    SCOPED_TRACE(l.message);
    const PageMessage m = read_page_message(l.message);
    const auto* line = std::get_if<PageLine>(&m);
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->text, l.text);
  }
}

// Numbers have one spelling, with no plus sign, leading zero or -0, and fields are parted by
// exactly one space. Other cases sit just outside a range: 32768 and -32769 for coordinates,
// buttons 0 and 4, modifiers 4, and keys 0, 128, 260, 271 and 282. Lines may not hold control
// characters other than tab.
TEST(PageMessageMalformed, IsAnythingElse) {
  const std::string too_long = "l " + std::string(kPageLineMax + 1, 'x');
  // The explicit length keeps the zero byte and the b after it; built from the bare literal, the
  // string would end at "l a", which is a valid line.
  const std::string with_nul("l a\0b", 5);
  const std::string bad[] = {
      "",           "m",          "m ",       "m 1",         "m 1 2 3", "m 1  2",    "m  1 2",     "m 1 2 ",
      " m 1 2",     "m +1 2",     "m 01 2",   "m -0 2",      "m 1.5 2", "m 32768 0", "m 0 -32769", "m 1000000 0",
      "m a b",      "m 1\t2",     "M 1 2",    "mm 1 2",      "x 1 2",   "p 0 1 1 0", "p 4 1 1 0",  "p 1 1 1 4",
      "p 1 1 1 -1", "p -1 1 1 0", "p 1 1 1",  "p 1 1 1 0 0", "k 0 0",   "k 128 0",   "k 255 0",    "k 260 0",
      "k 271 0",    "k 282 0",    "k -97 0",  "k 97",        "k 97 4",  "k 97 0 0",  "l",          "la",
      "l a\nb",     "l a\r",      "l \x1b[A", "l \x7f",      with_nul,  too_long,
  };
  for (const std::string& b : bad) {
    SCOPED_TRACE(b);
    EXPECT_TRUE(std::holds_alternative<PageMalformed>(read_page_message(b)));
  }
}

}  // namespace
}  // namespace vel::driver::browser
