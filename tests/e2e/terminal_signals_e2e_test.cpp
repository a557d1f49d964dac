// Signals a user sends from the terminal: Ctrl-\ and a hang-up end the
// program in order, Ctrl-Z stops it with the terminal as it was found, and a
// continue (fg) gives the waiting request its terminal mode back.
#include <signal.h>

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "support/run_program.hpp"
#include "support/temp_dir.hpp"
#include "support/terminal_job.hpp"

namespace vel::testing {
namespace {

bool holds(const std::string& file, const std::string& text) { return TempDir::read(file) == text; }

// The reply of the last string request in the trace.
std::vector<int> string_reply() {
  std::istringstream trace(TempDir::read("t.txt"));
  std::string line;
  std::vector<int> reply;
  while (std::getline(trace, line)) {
    TraceLine t;
    if (parse_trace_line(line, t) && t.op == 31) reply = t.intout;
  }
  return reply;
}

// Where the request waits: the line editor's prompt on a terminal, or an
// input request on the controlling terminal with standard output a pipe (so
// the prompt itself leaves the terminal's mode alone).
struct Waiting {
  const char* name;
  bool output_to_terminal;
  std::string typed;     // the lines that bring the program to the request
  std::string recorded;  // the save file once they ran
  std::string shown;     // on the screen while the request waits
};

const Waiting kPrompt = {"the prompt", true, "sav s.txt\rope 1\rbar 0,0 9999,9999\r", "ope 1\nbar 0,0 9999,9999\n", ""};
const Waiting kLocator = {"inl", false, "sav s.txt\rope 1\rbar 0,0 9999,9999\rinl\r", "ope 1\nbar 0,0 9999,9999\n",
                          "locator 16000,16000"};

// Types the lines and waits until they ran and the request holds the
// terminal in its raw mode.
void bring_to(TerminalJob& job, const Waiting& w) {
  job.type(w.typed);
  ASSERT_TRUE(job.wait_until([&] {
    return holds("s.txt", w.recorded) && job.raw() && job.screen.find(w.shown) != std::string::npos;
  })) << w.name
      << ": the request never waited in raw mode; screen: " << job.screen;
}

TEST(TerminalSignalsE2E, QuitAndHangUpEndInOrderWithTheTerminalAsFound) {
  struct Case {
    const Waiting& waiting;
    const char* how;
    std::function<void(TerminalJob&)> send;
    int status;
  };
  const Case cases[] = {
      {kPrompt, "Ctrl-\\", [](TerminalJob& j) { j.type("\x1c"); }, 128 + SIGQUIT},
      {kLocator, "Ctrl-\\", [](TerminalJob& j) { j.type("\x1c"); }, 128 + SIGQUIT},
      {kPrompt, "SIGHUP", [](TerminalJob& j) { kill(j.pid(), SIGHUP); }, 128 + SIGHUP},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.how) + " at " + c.waiting.name);
    TempDir dir;
    TerminalJob job(dir.path(), c.waiting.output_to_terminal);
    ASSERT_TRUE(job.started());
    bring_to(job, c.waiting);
    if (::testing::Test::HasFatalFailure()) return;
    c.send(job);
    EXPECT_EQ(job.finish(), c.status);
    EXPECT_TRUE(job.as_found()) << "the terminal is left as it was found";
    EXPECT_EQ(TempDir::read("s.txt"), c.waiting.recorded);
    EXPECT_EQ(TempDir::read("vel.png").substr(0, 4), "\x89PNG") << "the picture is written on the way out";
  }
}

// Ctrl-Z, then the shell has the terminal in its own mode, then fg: the
// request goes on as if nothing happened.
TEST(TerminalSignalsE2E, StopAndContinueGiveTheWaitingRequestItsModeBack) {
  struct Case {
    Waiting waiting;
    // Answers the request after the continue and ends the program.
    std::function<void(TerminalJob&, size_t)> finish;
    std::string recorded;
  };
  const Case cases[] = {
      // The cursor keys are the line editor's again: Up recalls the line.
      {{"the prompt", true, "sav s.txt\rver\r", "ver\n", ""},
       [](TerminalJob& j, size_t) {
         j.type("foo\r");
         ASSERT_TRUE(j.wait_until([] { return holds("s.txt", "ver\nfoo\n"); }));
         j.type("\x1b[A\r");
         ASSERT_TRUE(j.wait_until([] { return holds("s.txt", "ver\nfoo\nfoo\n"); }))
             << "Up recalls the line; screen: " << j.screen;
         j.type("qui\r");
       },
       "ver\nfoo\nfoo\n"},
      // Echoed once, by the request, and edited by it.
      {{"ist", false, "sav s.txt\rope 1\rist 20 1\r", "ope 1\n", ""},
       [](TerminalJob& j, size_t mark) {
         j.type(
             "abx\x7f"
             "c\r");
         // The line is recorded when the request has ended; its echo may reach
         // the terminal a moment later.
         const std::string echoed = "abx\b \bc\r\r\n";  // "\r\n", its "\n" sent as "\r\n"
         ASSERT_TRUE(j.wait_until(
             [&] { return holds("s.txt", "ope 1\nist 20 1\n") && j.screen.size() >= mark + echoed.size(); }));
         EXPECT_EQ(j.screen.substr(mark), echoed);
         EXPECT_EQ(string_reply(), (std::vector<int>{'a', 'b', 'c'}));
         j.type("qui\r");
       },
       "ope 1\nist 20 1\n"},
      // The cursor keys move the locator.
      {{"inl", false, "sav s.txt\rope 1\rinl\r", "ope 1\n", "locator 16000,16000"},
       [](TerminalJob& j, size_t) {
         j.type("\x1b[A");
         ASSERT_TRUE(j.wait_until([&] { return j.screen.find("locator 16000,17000") != std::string::npos; }))
             << "screen: " << j.screen;
         j.type("x");
         ASSERT_TRUE(j.wait_until([&] { return j.output.ends_with("* X = 16000, Y = 17000\n* "); })) << j.output;
         j.type("qui\r");
       },
       "ope 1\ninl\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.waiting.name);
    TempDir dir;
    TerminalJob job(dir.path(), c.waiting.output_to_terminal, {"VEL_TRACE=t.txt"});
    ASSERT_TRUE(job.started());
    bring_to(job, c.waiting);
    if (::testing::Test::HasFatalFailure()) return;
    job.type("\x1a");
    ASSERT_TRUE(job.wait_until([&] { return job.stopped(); })) << "Ctrl-Z stops the program";
    EXPECT_TRUE(job.as_found()) << "stopped with the terminal as it was found";
    job.put_mode_back();
    kill(job.pid(), SIGCONT);
    ASSERT_TRUE(job.wait_until([&] { return job.raw(); })) << "the continued request has its mode back";
    c.finish(job, job.screen.size());
    if (::testing::Test::HasFatalFailure()) return;
    EXPECT_EQ(job.finish(), 1);
    EXPECT_TRUE(job.as_found());
    EXPECT_EQ(TempDir::read("s.txt"), c.recorded);
  }
}

}  // namespace
}  // namespace vel::testing
