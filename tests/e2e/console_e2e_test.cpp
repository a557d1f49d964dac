// The prompt on a real terminal: line editing and history, driven through
// tmux as a user would type.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/temp_dir.hpp"
#include "support/terminal_job.hpp"
#include "support/wait_until.hpp"
#include "support/shell_output.hpp"

namespace vel::testing {
namespace {

bool have_tmux() { return std::system("command -v tmux >/dev/null 2>&1") == 0; }

void tmux(const std::string& args) {
  const std::string cmd = "tmux -L vel-test " + args + " >/dev/null 2>&1";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
}

// What the pane shows.
std::string pane(const std::string& session) {
  return shell_output("tmux -L vel-test capture-pane -p -t " + session + " 2>/dev/null");
}

// How many prompts the pane shows: lines that begin with one.
size_t prompts(const std::string& screen) {
  size_t n = screen.rfind("*", 0) == 0 ? 1 : 0;
  for (size_t at = screen.find("\n*"); at != std::string::npos; at = screen.find("\n*", at + 2)) ++n;
  return n;
}

TEST(ConsoleE2E, LinesAreEditedAndRecalledAtThePrompt) {
  if (!have_tmux()) GTEST_SKIP() << "tmux is not installed";
  TempDir dir;
  const std::string session = "vel" + std::to_string(getpid());
  tmux("new-session -d -x 100 -y 30 -s " + session + " 'cd " + dir.path() +
       " && VEL_DISPLAY=none VEL_TRACE= VEL_HISTORY= " + VEL_BINARY + "; echo $? > status.txt; sleep 2'");
  size_t asked = 1;
  ASSERT_TRUE(wait_until([&] { return prompts(pane(session)) == asked; })) << pane(session);
  // Each line typed once the editor prompts for it, and its run seen by the
  // prompt after it.
  auto line = [&](const std::string& k) {
    tmux("send-keys -t " + session + " " + k);
    ++asked;
    EXPECT_TRUE(wait_until([&] { return prompts(pane(session)) >= asked; })) << k << "\n" << pane(session);
  };
  line("'sav s.txt' Enter");
  // Typed "fxo", cursor left, rub out the x, type o: the line is "foo".
  line("f x o Left BSpace o Enter");
  // Up recalls the last line.
  line("Up Enter");
  line("'nos' Enter");
  tmux("send-keys -t " + session + " 'qui' Enter");
  EXPECT_TRUE(wait_until([&] { return !TempDir::read(dir.path() + "/status.txt").empty(); })) << pane(session);
  std::system(("tmux -L vel-test kill-session -t " + session + " >/dev/null 2>&1").c_str());
  EXPECT_EQ(TempDir::read("s.txt"), "foo\nfoo\n");
}

// The editor is loaded only for a prompt on a terminal; one that cannot be
// loaded is said once, and the prompt reads plain lines.
TEST(ConsoleE2E, APromptWithoutTheEditorSaysSoAndReadsPlainLines) {
  TempDir dir;
  TempDir::write("libedit.so.2", "not a library");
  TerminalJob job(dir.path(), true, {"LD_LIBRARY_PATH=" + dir.path()});
  ASSERT_TRUE(job.started());
  const std::string said = "vel: no line editing at the prompt: ";
  ASSERT_TRUE(job.wait_until([&] { return job.screen.find("* ") != std::string::npos; })) << job.screen;
  EXPECT_NE(job.screen.find(said), std::string::npos) << job.screen;
  job.type("sav s.txt\nfoo\nnos\nqui\n");
  EXPECT_EQ(job.finish(), 1) << job.screen;
  EXPECT_EQ(job.screen.find(said), job.screen.rfind(said));
  EXPECT_EQ(TempDir::read("s.txt"), "foo\n");
}

// The test is the terminal and answers the alpha screen's cursor inquiry
// only once the program has stopped waiting for it (the inquiry answers -1
// and the prompt is back): the late answer is passed over, and the line typed
// after it runs as typed. The cursor keys still edit the line.
TEST(ConsoleE2E, ALateAnswerToTheCursorInquiryIsNotTypedAtThePrompt) {
  TempDir dir;
  TerminalJob job(dir.path(), true);
  ASSERT_TRUE(job.started());
  ASSERT_TRUE(job.wait_until([&] { return job.screen.find("* ") != std::string::npos; })) << job.screen;
  job.type("sav s.txt\rope 1\resc 15\r");
  ASSERT_TRUE(job.wait_past_query("\x1b[6n")) << job.screen;
  job.type("\x1b[5;1R");
  // Typed "vr", cursor left, e: the line is "ver".
  job.type("vr\x1b[De\rnos\r");
  ASSERT_TRUE(job.wait_until([&] { return TempDir::read("s.txt") == "ope 1\nesc 15\nver\n"; }))
      << TempDir::read("s.txt") << job.screen;
  EXPECT_EQ(job.screen.find("Unknown command"), std::string::npos) << job.screen;
  job.type("qui\r");
  EXPECT_EQ(job.finish(), 1) << job.screen;
}


// Ctrl-D at the prompt ends the program with the prompt's line ended, so
// that the shell's prompt starts on a line of its own; with the line editor
// and without it.
TEST(ConsoleE2E, EndOfInputAtThePromptEndsThePromptsLine) {
  for (const bool editor : {true, false}) {
    SCOPED_TRACE(editor ? "with the line editor" : "without it");
    TempDir dir;
    if (!editor) TempDir::write("libedit.so.2", "not a library");
    TerminalJob job(dir.path(), true, {"LD_LIBRARY_PATH=" + dir.path(), "VEL_HISTORY="});
    ASSERT_TRUE(job.started());
    ASSERT_TRUE(job.wait_until([&] { return job.screen.find("* ") != std::string::npos; })) << job.screen;
    job.type("ver\r");
    ASSERT_TRUE(job.wait_until([&] { return job.screen.find("* ", job.screen.find("ver")) != std::string::npos; }))
        << job.screen;
    if (editor) {
      job.type_end_of_input();
    } else {
      job.type("\x04");
    }
    EXPECT_EQ(job.finish(), 0) << job.screen;
    const std::string after = job.screen.substr(job.screen.rfind("* ") + 2);
    EXPECT_NE(after.find('\n'), std::string::npos) << "the prompt's line is ended:\n" << job.screen;
  }
}


// How many times the screen shows what.
size_t count(const std::string& screen, const std::string& what) {
  size_t n = 0;
  for (size_t at = screen.find(what); at != std::string::npos; at = screen.find(what, at + 1)) ++n;
  return n;
}

// The prompt's history is kept across sessions, written as each line is
// entered: two sessions at once both keep their lines, and the next session
// recalls them.
TEST(ConsoleE2E, TheHistoryIsKeptAcrossSessionsAsLinesAreEntered) {
  TempDir dir;
  const std::string history = dir.path() + "/state/vel/history";
  const std::vector<std::string> env = {"XDG_STATE_HOME=" + dir.path() + "/state", "HOME=" + dir.path()};
  // For these sessions only: the tests' own history is none.
  struct DefaultHistory {
    DefaultHistory() { unsetenv("VEL_HISTORY"); }
    ~DefaultHistory() { setenv("VEL_HISTORY", "", 1); }
  } default_history;
  {
    TerminalJob one(dir.path(), true, env), two(dir.path(), true, env);
    ASSERT_TRUE(one.started() && two.started());
    for (TerminalJob* job : {&one, &two}) {
      ASSERT_TRUE(job->wait_until([&] { return job->screen.find("* ") != std::string::npos; })) << job->screen;
    }
    one.type("ver\r");
    ASSERT_TRUE(wait_until([&] { return TempDir::read(history) == "ver\n"; })) << TempDir::read(history);
    two.type("sav s.txt\r");
    ASSERT_TRUE(wait_until([&] { return TempDir::read(history) == "ver\nsav s.txt\n"; })) << TempDir::read(history);
    one.type("ver n\r");
    ASSERT_TRUE(wait_until([&] { return TempDir::read(history) == "ver\nsav s.txt\nver n\n"; }))
        << TempDir::read(history);
    two.type_end_of_input();
    one.type_end_of_input();
    EXPECT_EQ(one.finish(), 0) << one.screen;
    EXPECT_EQ(two.finish(), 0) << two.screen;
  }
  // Up twice, Return: the line before the last, from the history.
  TerminalJob three(dir.path(), true, env);
  ASSERT_TRUE(three.wait_until([&] { return three.screen.find("* ") != std::string::npos; })) << three.screen;
  three.type("\x1b[A\x1b[A\r");
  ASSERT_TRUE(wait_until([&] { return TempDir::read(history) == "ver\nsav s.txt\nver n\nsav s.txt\n"; }))
      << TempDir::read(history) << three.screen;
  three.type("foo\rqui\r");
  EXPECT_EQ(three.finish(), 1) << three.screen;
  EXPECT_EQ(TempDir::read("s.txt"), "foo\n") << "the recalled line ran";
}

// VEL_HISTORY names the file, or with nothing in it, none; a history that
// cannot be read or written is said once and the prompt works without it.
TEST(ConsoleE2E, VelHistoryNamesTheHistoryOrNone) {
  const struct {
    const char* what;
    std::string history;  // VEL_HISTORY
    std::string said;     // on the terminal, once; "" for nothing
    const char* file;     // where the lines are kept, nullptr for nowhere
  } cases[] = {
      {"another file", "mine.txt", "", "mine.txt"},
      {"none", "", "", nullptr},
      {"a folder", "folder", "vel: cannot read the history folder: Is a directory; the prompt goes on without it",
       nullptr},
      {"a file that cannot be made", "/proc/vel-history",
       "vel: cannot write the history /proc/vel-history: No such file or directory; the prompt goes on without it",
       nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    ASSERT_EQ(mkdir("folder", 0755), 0);
    TerminalJob job(dir.path(), true, {"VEL_HISTORY=" + c.history, "XDG_STATE_HOME=" + dir.path() + "/state"});
    ASSERT_TRUE(job.started());
    ASSERT_TRUE(job.wait_until([&] { return job.screen.find("* ") != std::string::npos; })) << job.screen;
    job.type("sav s.txt\rver\rnos\r\x1b[A\x1b[A\r");
    ASSERT_TRUE(job.wait_until([&] { return count(job.screen, "* ") >= 5; })) << job.screen;
    job.type("qui\r");
    EXPECT_EQ(job.finish(), 1) << job.screen;
    EXPECT_EQ(TempDir::read("s.txt"), "ver\n") << "Up recalls lines of the session either way";
    if (!c.said.empty()) {
      EXPECT_EQ(count(job.screen, c.said), 1u) << job.screen;
    }
    EXPECT_EQ(count(job.screen, "vel: "), c.said.empty() ? 0u : 1u) << job.screen;
    struct stat st;
    EXPECT_NE(stat("state", &st), 0) << "nothing in the state folder";
    if (c.file != nullptr) {
      EXPECT_EQ(TempDir::read(c.file), "sav s.txt\nver\nnos\nver\nqui\n");
    }
  }
}

}  // namespace
}  // namespace vel::testing
