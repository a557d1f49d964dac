// The terminal source on a scripted terminal: moving and ending the locator,
// typing strings and numbers, and leaving raw mode whatever happens.
#include "driver/input/terminal_source.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <string>

namespace vel::driver::input {
namespace {

// Each read hands over the next chunk. A chunk "" stands for a pause: a
// timed read gets nothing. With no chunks left the terminal is gone.
class FakeTerminal final : public TerminalIo {
 public:
  // With exists false there is no terminal to open: begin_raw fails and counts nothing.
  explicit FakeTerminal(std::deque<std::string> chunks, bool exists = true)
      : chunks_(std::move(chunks)), exists_(exists) {}
  bool begin_raw() override {
    if (!exists_) return false;
    // The depth goes back to 0 when each begin has its end; the sessions are counted separately
    // and do not go down.
    ++raw_depth;
    ++raw_sessions;
    return true;
  }
  void end_raw() override { --raw_depth; }
  long read(unsigned char* bytes, size_t capacity, int timeout_ms) override {
    // Reading at depth 0 would mean line-wise input, and at depth 2 a nested begin, so both are
    // failures.
    EXPECT_EQ(raw_depth, 1) << "read outside raw mode";
    if (chunks_.empty()) return -1;
    if (chunks_.front().empty()) {
      chunks_.pop_front();
      // A negative timeout waits without limit, so a pause is skipped and the next chunk is read.
      // A timed read returns 0 once, and the pause is then used up.
      return timeout_ms < 0 ? read(bytes, capacity, timeout_ms) : 0;
    }
    std::string& c = chunks_.front();
    // A chunk longer than the buffer is handed out in pieces; the rest stays at the front.
    const size_t n = std::min(capacity, c.size());
    std::memcpy(bytes, c.data(), n);
    c.erase(0, n);
    // A chunk read to its end must go at once: left behind as "", it would look like a pause.
    if (c.empty()) chunks_.pop_front();
    return static_cast<long>(n);
  }
  void write(const char* text, size_t length) override { shown.append(text, length); }

  int raw_depth = 0;
  int raw_sessions = 0;
  std::string shown;

 private:
  std::deque<std::string> chunks_;
  bool exists_;
};

constexpr const char* kUp = "\x1b[A";
constexpr const char* kDown = "\x1b[B";
constexpr const char* kRight = "\x1b[C";
constexpr const char* kLeft = "\x1b[D";
constexpr const char* kShiftUp = "\x1b[1;2A";
constexpr const char* kShiftRight = "\x1b[1;2C";

struct LocatorResult {
  bool answered;
  int16_t x, y, key;
};

// Takes the starting point by value and returns what the source made of it, so a test can see a
// changed position even if the request was declined. The key starts at -999 as a mark.
LocatorResult locate(FakeTerminal& t, int16_t x, int16_t y) {
  TerminalSource s(t);
  int16_t key = -999;
  const bool ok = s.locator(x, y, key);
  EXPECT_EQ(t.raw_depth, 0) << "raw mode left on";
  return {ok, x, y, key};
}

TEST(TerminalSource, CursorKeysMoveTheLocatorAndAnyOtherKeyEndsIt) {
  struct Case {
    std::deque<std::string> chunks;
    int16_t x0, y0;
    int16_t x, y, key;
  };
  // A cursor key moves by 1000 and with Shift by 100, and up raises y. In the first case two ups
  // and a shifted right take 16000,16000 to 16100,18000. Both "\n" and "\r" end the request as key
  // 13.
  const Case cases[] = {
      {{kUp, kUp, kShiftRight, "\n"}, 16000, 16000, 16100, 18000, 13},
      {{std::string(kLeft) + kDown + kShiftUp + "x"}, 16000, 16000, 15000, 15100, 'x'},
      {{" "}, 5, 6, 5, 6, 32},
      {{"Q"}, 5, 6, 5, 6, 'Q'},
      {{"\r"}, 5, 6, 5, 6, 13},
      {{"\x1b", ""}, 5, 6, 5, 6, 27},                          // a lone ESC is the Escape key
      {{"\x1b", "[A", "q"}, 16000, 16000, 16000, 17000, 'q'},  // a sequence split across reads
      {{"\x1bOP"}, 5, 6, 5, 6, 0x105},                         // a function key ends it too
      // The position stays within 0..32767.
      {{kRight, kRight, kUp, "c"}, 32000, 32500, 32767, 32767, 'c'},
      {{kLeft, kDown, kDown, "c"}, 500, 999, 0, 0, 'c'},
  };
  for (const auto& c : cases) {
    FakeTerminal t(c.chunks);
    const LocatorResult r = locate(t, c.x0, c.y0);
    // Names the typed input in any failure that follows.
    SCOPED_TRACE(::testing::PrintToString(c.chunks));
    ASSERT_TRUE(r.answered);
    EXPECT_EQ(r.x, c.x);
    EXPECT_EQ(r.y, c.y);
    EXPECT_EQ(r.key, c.key);
    EXPECT_EQ(t.raw_sessions, 1);
  }
}

TEST(TerminalSource, LocatorShowsItsPositionOnTheTerminalAndErasesItAfter) {
  FakeTerminal t({kUp, "\n"});
  locate(t, 100, 200);
  EXPECT_NE(t.shown.find("locator 100,200"), std::string::npos) << t.shown;
  EXPECT_NE(t.shown.find("locator 100,1200"), std::string::npos) << t.shown;
  // ESC 8 puts the cursor back where it was saved and ESC [K clears to the end of the line. The
  // literal is split because the 8 would otherwise be read as part of the hex escape.
  const std::string erase =
      "\x1b"
      "8\x1b[K";
  EXPECT_EQ(t.shown.compare(t.shown.size() - erase.size(), erase.size(), erase), 0) << t.shown;
}

TEST(TerminalSource, NoTerminalOrAGoneOneDeclinesAndLeavesRawMode) {
  FakeTerminal none({"\n"}, false);
  EXPECT_FALSE(locate(none, 1, 2).answered);
  EXPECT_EQ(none.shown, "");

  FakeTerminal gone({kUp});  // hangs up after a move
  const LocatorResult r = locate(gone, 1, 2);
  EXPECT_FALSE(r.answered);
  EXPECT_EQ(r.x, 1) << "a declined request leaves the position";

  // The line has no end before the terminal goes, so the two characters typed are not an answer.
  FakeTerminal gone_typing({"ab"});
  TerminalSource s(gone_typing);
  unsigned char text[10];
  size_t length = 0;
  EXPECT_FALSE(s.string(text, true, length));
  int16_t v = 4;
  // A further request on the same source declines too and must again leave raw mode.
  EXPECT_FALSE(s.number(DeviceClass::valuator, v));
  EXPECT_EQ(gone_typing.raw_depth, 0);
}

TEST(TerminalSource, KeysTypedAheadAnswerLaterRequests) {
  // Both keys come in one chunk. Whatever the source read beyond "a" has to be kept for the second
  // request, which is why one source serves both.
  FakeTerminal t({"ab"});
  TerminalSource s(t);
  int16_t x = 0, y = 0, key = 0;
  ASSERT_TRUE(s.locator(x, y, key));
  EXPECT_EQ(key, 'a');
  ASSERT_TRUE(s.locator(x, y, key));
  EXPECT_EQ(key, 'b');
}

// An answer of the terminal's that came late, whole or in pieces, is no key:
// it neither ends the locator nor goes into a string.
TEST(TerminalSource, TheTerminalsLateAnswersAreNoKeys) {
  // Two answers of the terminal surround the one real move, the second split over two chunks. The
  // locator has to go up once, to 17000, and end at "q".
  FakeTerminal t({"\x1b[?62;4;6c", kUp, "\x1b[8;24", ";80t", "q"});
  const LocatorResult r = locate(t, 16000, 16000);
  ASSERT_TRUE(r.answered);
  EXPECT_EQ(r.key, 'q');
  EXPECT_EQ(r.y, 17000);
  FakeTerminal typing({"ab\x1b[>41;354;0cc\x1b_Gi=1;OK\x1b\\\n"});
  TerminalSource s(typing);
  unsigned char text[16];
  size_t length = 0;
  ASSERT_TRUE(s.string(text, false, length));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(text), length), "abc");
}

struct StringResult {
  bool answered;
  std::string text, shown;
};

StringResult type_string(std::deque<std::string> chunks, size_t max, bool echo) {
  FakeTerminal t(std::move(chunks));
  TerminalSource s(t);
  unsigned char text[kLongestString];
  size_t length = 0;
  // max has to be at most kLongestString, since the span is laid over the local buffer.
  const bool ok = s.string(std::span<unsigned char>(text, max), echo, length);
  EXPECT_EQ(t.raw_depth, 0);
  // The buffer is turned into text just for an answered request; after a declined one the text is
  // empty.
  return {ok, std::string(reinterpret_cast<char*>(text), ok ? length : 0), t.shown};
}

TEST(TerminalSource, StringLinesAreEditedAndCutToTheLength) {
  struct Case {
    std::string typed;
    // Limits the line as it stands at each key, not the count of keys typed: with 3, "ab", an
    // erase and "cdef" give "acd", because the erase made room for one more.
    size_t max;
    std::string text;
  };
  // clang-format off
  const Case cases[] = {
      {"hello\n", 20, "hello"},
      {"\n", 20, ""},
      {"abc\x7f\x7f" "d\n", 20, "ad"},
      {"\x7f\x7f" "a\n", 20, "a"},
      {"abc\x15xy\n", 20, "xy"},             // Ctrl-U
      {"abcdef\n", 3, "abc"},
      {"ab\x7f" "cdef\n", 3, "acd"},
      {"a\x1b[Ab\x1b[1;2Dc\n", 20, "abc"},   // cursor keys do nothing here
      {"a\tb\x01" "c\n", 20, "abc"},         // nor do control keys
      {"a\xc3\xa9\x7f\n", 20, "a"},          // a UTF-8 character is erased whole
      {"caf\xc3\xa9\n", 20, "caf\xc3\xa9"},
      {"end\x04", 20, "end"},                // Ctrl-D ends the line
  };
  // clang-format on
  for (const auto& c : cases) {
    // The whole line arrives as one chunk, editing keys included, so they must be picked out of
    // the middle of what was read.
    const StringResult r = type_string({c.typed}, c.max, false);
    SCOPED_TRACE(::testing::PrintToString(c.typed));
    ASSERT_TRUE(r.answered);
    EXPECT_EQ(r.text, c.text);
    EXPECT_EQ(r.shown, "") << "nothing shown without echo";
  }
}

TEST(TerminalSource, StringEchoShowsTheLineAsEdited) {
  StringResult r = type_string({"hi\x7fo\n"}, 20, true);
  EXPECT_EQ(r.text, "ho");
  // Erasing steps back, writes a blank over the character and steps back again. The line end is
  // shown as "\r\n" because raw mode may not add the return.
  EXPECT_EQ(r.shown, "hi\b \bo\r\n");
  r = type_string({"abcd\n"}, 2, true);
  EXPECT_EQ(r.text, "ab");
  // One bell each for "c" and "d"; neither is shown or stored.
  EXPECT_EQ(r.shown, "ab\a\a\r\n") << "refused keys ring the bell";
}

TEST(TerminalSource, NumbersAreTypedAtAPrompt) {
  struct Case {
    std::string typed;
    int16_t initial, value;
    // One prompt for each line typed until one is accepted. After "abc" the second prompt takes
    // 12; after "1 2" an empty line keeps the initial 5.
    int prompts;
  };
  const Case cases[] = {
      {"42\n", 0, 42, 1},   {"-7\n", 0, -7, 1},       {"\n", 7, 7, 1},          // Return keeps the initial value
      {"  \n", 7, 7, 1},    {"99999\n", 0, 32767, 1}, {"abc\n12\n", 5, 12, 2},  // not a number: asked again
      {"1 2\n\n", 5, 5, 2},
  };
  for (const auto& c : cases) {
    // Both lines of a case come in one chunk, so the second must survive the refusal of the first.
    FakeTerminal t({c.typed});
    TerminalSource s(t);
    int16_t v = c.initial;
    SCOPED_TRACE(::testing::PrintToString(c.typed));
    ASSERT_TRUE(s.number(DeviceClass::choice, v));
    EXPECT_EQ(v, c.value);
    size_t prompts = 0;
    // Counts the prompts by searching on from one place after each find; without the step the same
    // prompt would be found for ever.
    for (size_t at = 0; (at = t.shown.find("choice (Return keeps", at)) != std::string::npos; ++at) ++prompts;
    EXPECT_EQ(prompts, static_cast<size_t>(c.prompts)) << t.shown;
    EXPECT_EQ(t.raw_depth, 0);
  }
}

}  // namespace
}  // namespace vel::driver::input
