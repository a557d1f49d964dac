// The terminal's answers told apart from typed keys: the answer forms whole,
// cut off and run on; the keys that must stay keys; the cursor's place only
// while an inquiry is awaited; and the three ways readers use it: a line,
// bytes one at a time, and a query reading its own answer on a socket.
#include "platform/terminal_answers.hpp"

#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>

namespace vel::platform {
namespace {

std::string shown(const std::string& bytes) {
  std::string s;
  for (const char c : bytes) s += c == '\x1b' ? std::string("ESC") : std::string(1, c);
  return s;
}

AnswerMatch match(const std::string& bytes, size_t& length) {
  length = 0;
  return match_terminal_answer(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), length);
}

// Awaits a cursor answer for one test, whatever it ends with.
struct CursorAwaited {
  explicit CursorAwaited(bool awaited) { set_cursor_answer_awaited(awaited); }
  ~CursorAwaited() { set_cursor_answer_awaited(false); }
};

TEST(TerminalAnswers, AnswerFormsAreTakenWholeAndNothingAfterThem) {
  const CursorAwaited none(false);
  // clang-format off
  const char* answers[] = {
      "\x1b[?62;4;6c",                              // primary device attributes, with sixel
      "\x1b[?1;2c",                                 // as tmux answers
      "\x1b[?64;1;2;6;9;15;16;17;18;21;22;28c",     // a long one
      "\x1b[>41;354;0c",                            // secondary device attributes
      "\x1b[4;600;800t",                            // window size in pixels
      "\x1b[6;20;10t",                              // cell size
      "\x1b[8;24;80t",                              // window size in cells
      "\x1b[?2026;2$y",                             // a mode's report
      "\x1b[?1u",                                   // keyboard flags
      "\x1bP>|XTerm(388)\x1b\\",                    // version
      "\x1bP1+r544e=787465726d\x1b\\",              // a capability
      "\x1b_Gi=31;OK\x1b\\",                        // graphics
      "\x1b_Gi=31;ENOENT:file not found\x1b\\",
      "\x1b]11;rgb:ffff/ffff/ffff\x1b\\",           // a colour, ended by ST
      "\x1b]10;rgb:0000/0000/0000\x07",             // ended by BEL
  };
  // clang-format on
  for (const std::string a : answers) {
    SCOPED_TRACE(shown(a));
    size_t length = 0;
    EXPECT_EQ(match(a, length), AnswerMatch::whole);
    EXPECT_EQ(length, a.size());
    EXPECT_EQ(match(a + "ver\r", length), AnswerMatch::whole);
    EXPECT_EQ(length, a.size());
    // Every cut-off start of one waits for the rest.
    for (size_t n = 1; n < a.size(); ++n) EXPECT_EQ(match(a.substr(0, n), length), AnswerMatch::partial) << n;
  }
}

TEST(TerminalAnswers, KeysAndTypedTextStayKeys) {
  const CursorAwaited none(false);
  const struct {
    const char* what;
    std::string bytes;
  } keys[] = {
      {"a letter", "a"},
      {"Return", "\r"},
      {"cursor up", "\x1b[A"},
      {"cursor up, application form", "\x1bOA"},
      {"Ctrl and a cursor key", "\x1b[1;5A"},
      {"F3 with Ctrl, no inquiry awaited", "\x1b[1;5R"},
      {"a cursor place, no inquiry awaited", "\x1b[12;40R"},
      {"Insert", "\x1b[2~"},
      {"F5 with Shift", "\x1b[15;2~"},
      {"Shift-Tab", "\x1b[Z"},
      {"the Linux console's F1", "\x1b[[A"},
      {"a mouse press", "\x1b[<0;10;5M"},
      {"a paste begins", "\x1b[200~"},
      {"Alt-x", "\x1bx"},
      {"ESC twice", "\x1b\x1b"},
      {"Alt-P, then Return", "\x1bP\r"},
      {"Alt-], then Backspace", "\x1b]1\x7f"},
      {"Alt-_ then ESC x", "\x1b_G\x1bx"},
      {"a string run on past any answer", "\x1bP" + std::string(300, 'a')},
  };
  for (const auto& k : keys) {
    size_t length = 0;
    EXPECT_EQ(match(k.bytes, length), AnswerMatch::none) << k.what;
  }
  size_t length = 0;
  EXPECT_EQ(match("", length), AnswerMatch::none);
}

TEST(TerminalAnswers, TheCursorsPlaceIsAnAnswerOnlyWhileAnInquiryIsAwaited) {
  size_t length = 0;
  {
    const CursorAwaited awaited(true);
    EXPECT_TRUE(cursor_answer_awaited());
    EXPECT_EQ(match("\x1b[12;40Rx", length), AnswerMatch::whole);
    EXPECT_EQ(length, 8u);
    EXPECT_EQ(match("\x1b[1;5R", length), AnswerMatch::whole);  // the same bytes as Ctrl-F3: taken as the answer
    EXPECT_EQ(match("\x1b[12;40", length), AnswerMatch::partial);
    EXPECT_EQ(match("\x1b[12R", length), AnswerMatch::none);
    EXPECT_EQ(match("\x1b[;40R", length), AnswerMatch::none);
    EXPECT_EQ(match("\x1b[12;R", length), AnswerMatch::none);
    EXPECT_EQ(match("\x1b[1;5A", length), AnswerMatch::none);
  }
  EXPECT_FALSE(cursor_answer_awaited());
  EXPECT_EQ(match("\x1b[12;40R", length), AnswerMatch::none);
}

TEST(TerminalAnswers, LinesLoseTheirAnswersAndKeepTheRest) {
  const CursorAwaited none(false);
  const struct {
    std::string line, left;
  } cases[] = {
      {"\x1b[?62;4;6cver\n", "ver\n"},
      {"lin 1,2\x1b[8;24;80t 3,4\n", "lin 1,2 3,4\n"},
      {"\x1b[?1;2c\x1b_Gi=1;OK\x1b\\\x1b[>0;95;0cqui\n", "qui\n"},
      {"\x1b[Aup\n", "\x1b[Aup\n"},
      {"ends in ESC\x1b", "ends in ESC\x1b"},
      {"cut \x1b[?62;4\n", "cut \x1b[?62;4\n"},
      {"", ""},
  };
  for (const auto& c : cases) {
    std::string line = c.line;
    line.resize(strip_terminal_answers(line.data(), line.size()));
    EXPECT_EQ(shown(line), shown(c.left)) << shown(c.line);
  }
}

// Bytes taken one at a time as a reader gets them, the typed ones taken out
// as soon as they are ready; at the end a sequence still undecided is given
// up as typed, as a reader does when no more bytes come.
std::string sifted(const std::string& bytes, bool& was_undecided) {
  AnswerSieve sieve;
  std::string typed;
  unsigned char c;
  for (const char b : bytes) {
    sieve.take(static_cast<unsigned char>(b));
    while (sieve.typed(c)) typed += static_cast<char>(c);
  }
  was_undecided = sieve.undecided();
  sieve.give_up();
  while (sieve.typed(c)) typed += static_cast<char>(c);
  EXPECT_FALSE(sieve.undecided());
  return typed;
}

TEST(TerminalAnswers, TheSieveHandsOnTypedBytesAndDropsAnswers) {
  const CursorAwaited none(false);
  const struct {
    std::string bytes, typed;
    bool undecided_at_end;
  } cases[] = {
      {"\x1b[?62;4;6cver\r", "ver\r", false},
      {"ab\x1b[Acd", "ab\x1b[Acd", false},
      {"x\x1b[8;24;80ty", "xy", false},
      {"\x1b\x1b[?1;2c", "\x1b", false},
      {"\x1b[1;5R", "\x1b[1;5R", false},
      {"\x1b", "\x1b", true},
      {"q\x1bP", "q\x1bP", true},
      {"\x1b[1;5", "\x1b[1;5", true},
  };
  for (const auto& c : cases) {
    bool undecided = false;
    EXPECT_EQ(shown(sifted(c.bytes, undecided)), shown(c.typed)) << shown(c.bytes);
    EXPECT_EQ(undecided, c.undecided_at_end) << shown(c.bytes);
  }
}

// A socket stands for the terminal: what the test writes on its end is what
// the terminal sends.
struct FakeTerminal {
  FakeTerminal() {
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) ADD_FAILURE() << "no socket pair";
  }
  ~FakeTerminal() {
    close(fds[0]);
    close(fds[1]);
  }
  void send(const std::string& bytes) const { (void)!write(fds[1], bytes.data(), bytes.size()); }
  // What is waiting on the given end, without waiting.
  std::string waiting(int end) const {
    std::string got;
    char bytes[256];
    ssize_t n;
    while ((n = recv(fds[end], bytes, sizeof bytes, MSG_DONTWAIT)) > 0) got.append(bytes, static_cast<size_t>(n));
    return got;
  }
  int program() const { return fds[0]; }
  int fds[2] = {-1, -1};
};

TEST(TerminalAnswers, AQueryFindsItsAnswerAmongOthersAndLeavesWhatFollows) {
  const CursorAwaited none(false);
  {
    FakeTerminal t;
    t.send(
        "typed\x1b[4;600;800t\x1b[?62;4c"
        "after");
    char answer[64];
    ASSERT_EQ(ask_terminal(t.program(), TerminalQuery::device_attributes, 1000, answer, sizeof answer), 8u);
    EXPECT_STREQ(answer, "\x1b[?62;4c");
    EXPECT_EQ(t.waiting(1), "\x1b[c");
    EXPECT_EQ(t.waiting(0), "after");
  }
  {
    FakeTerminal t;
    t.send("\x1b[?1;2c\x1b[12;40Rafter");
    char answer[64];
    ASSERT_EQ(ask_terminal(t.program(), TerminalQuery::cursor_position, 1000, answer, sizeof answer), 8u);
    EXPECT_STREQ(answer, "\x1b[12;40R");
    EXPECT_EQ(t.waiting(1), "\x1b[6n");
    EXPECT_EQ(t.waiting(0), "after");
    EXPECT_FALSE(cursor_answer_awaited());
  }
}

TEST(TerminalAnswers, AnUnansweredCursorInquiryLeavesItsAnswerAwaited) {
  const CursorAwaited none(false);
  FakeTerminal t;
  t.send("x");
  char answer[64] = "stale";
  EXPECT_EQ(ask_terminal(t.program(), TerminalQuery::cursor_position, 20, answer, sizeof answer), 0u);
  EXPECT_STREQ(answer, "");
  EXPECT_TRUE(cursor_answer_awaited());
  size_t length = 0;
  EXPECT_EQ(match("\x1b[3;1R", length), AnswerMatch::whole);
}

// An answer begun before the wait is over gets the time its rest takes, so
// that no tail of it is left for a reader to take as typed. The rest comes
// 40 ms into a wait of 20 ms and the 50 ms more an answer begun gets; a try
// on which the machine kept the sender or the reader from running until past
// that (a loaded machine, a sanitizer) tells nothing, and is made again.
TEST(TerminalAnswers, AnAnswerBegunAtTheDeadlineIsReadToItsEnd) {
  using Clock = std::chrono::steady_clock;
  using std::chrono::milliseconds;
  for (int tries = 0;; ++tries) {
    ASSERT_LT(tries, 50) << "never the rest and the read in time";
    FakeTerminal t;
    t.send("\x1b[?62;");
    const Clock::time_point asked = Clock::now();
    Clock::time_point sent;
    std::thread rest([&] {
      std::this_thread::sleep_for(milliseconds(40));
      t.send("4c");
      sent = Clock::now();
    });
    char answer[64];
    const size_t n = ask_terminal(t.program(), TerminalQuery::device_attributes, 20, answer, sizeof answer);
    const Clock::time_point answered = Clock::now();
    rest.join();
    if (sent - asked > milliseconds(60) || answered - asked > milliseconds(90)) continue;
    EXPECT_EQ(n, 8u);
    EXPECT_STREQ(answer, "\x1b[?62;4c");
    break;
  }
}

}  // namespace
}  // namespace vel::platform
