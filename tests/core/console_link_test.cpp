// A view's console beside the program's: what the console writes, its
// prompts and the lines it reads are shown there byte for byte, and a line
// typed there is read as if typed here, in turn with the lines of the pipe
// or the terminal as they arrive; with the line editor, the line goes
// through the editor, which shows it and keeps it in its history.
#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "core/console.hpp"
#include "core/edited_console.hpp"
#include "support/fake_session_link.hpp"
#include "support/wait_until.hpp"

namespace vel {
namespace {

using testing::FakeSessionLink;

// The wait hook as a view runs it: at given calls a line arrives on the
// pipe, or is typed in the page (the link takes it in as the hook runs).
struct Arrivals {
  struct Arrival {
    int call;
    bool page;
    std::string text;
  };
  std::vector<Arrival> script;
  FakeSessionLink* link = nullptr;
  int fd = -1;
  int calls = 0;
  static bool run(void* self) {
    Arrivals& a = *static_cast<Arrivals*>(self);
    ++a.calls;
    for (const Arrival& e : a.script) {
      if (e.call != a.calls) continue;
      if (e.page) a.link->lines.push_back(e.text);
      else (void)!write(a.fd, e.text.data(), e.text.size());
    }
    return a.calls < 10000;  // a read that waits for ever fails the test
  }
};

struct PipeIn {
  PipeIn() {
    if (pipe(fds) != 0) ADD_FAILURE() << "no pipe";
    in = fdopen(fds[0], "r");
    out = std::tmpfile();
  }
  ~PipeIn() {
    std::fclose(in);
    std::fclose(out);
    close(fds[1]);
  }
  std::string written() {
    std::fflush(out);
    std::rewind(out);
    std::string s;
    for (int c; (c = std::fgetc(out)) != EOF;) s += static_cast<char>(c);
    return s;
  }
  int fds[2] = {-1, -1};
  std::FILE* in = nullptr;
  std::FILE* out = nullptr;
};

TEST(ConsoleLink, APageLineAnswersThePromptAndEverythingIsShownThere) {
  for (const bool terminal : {false, true}) {
    PipeIn p;
    Console console(p.in, p.out, p.out, terminal);
    FakeSessionLink link;
    console.set_link(&link);
    Arrivals arrivals{.script = {{3, true, "lin 1,1 2,2"}}, .link = &link, .fd = p.fds[1]};
    console.set_wait_hook(Arrivals::run, &arrivals);
    char buffer[64];
    ASSERT_TRUE(console.read_command_line("* ", buffer, sizeof buffer));
    EXPECT_STREQ(buffer, "lin 1,1 2,2\n");
    EXPECT_EQ(arrivals.calls, 3) << "the wait ends as the line comes";
    console.write("X = 1");
    console.put('\n');
    console.print("Height = %d,Width = %d\n", 7, 8);
    console.write("ab\0cd", 5);
    const std::string output("X = 1\nHeight = 7,Width = 8\nab\0cd", 32);
    EXPECT_EQ(link.shown, "* lin 1,1 2,2\n" + output) << terminal;
    // A terminal shows the line as if typed on it; a pipe or a file only
    // what was written.
    EXPECT_EQ(p.written(), std::string("* ") + (terminal ? "lin 1,1 2,2\n" : "") + output) << terminal;
  }
}

TEST(ConsoleLink, LinesFromThePipeAndThePageComeInTheOrderTheyArrive) {
  PipeIn p;
  Console console(p.in, p.out, p.out, false);
  FakeSessionLink link;
  console.set_link(&link);
  Arrivals arrivals{.script = {{1, false, "a 1\n"}, {3, true, "b 2"}, {5, false, "c 3\n"}, {7, true, "d 4"}},
                    .link = &link,
                    .fd = p.fds[1]};
  console.set_wait_hook(Arrivals::run, &arrivals);
  std::vector<std::string> read;
  char buffer[64];
  for (int i = 0; i < 4; ++i) {
    ASSERT_TRUE(console.read_command_line("* ", buffer, sizeof buffer));
    read.emplace_back(buffer);
  }
  EXPECT_EQ(read, (std::vector<std::string>{"a 1\n", "b 2\n", "c 3\n", "d 4\n"}));
  EXPECT_EQ(link.shown, "* a 1\n* b 2\n* c 3\n* d 4\n") << "the pipe's lines are echoed too";
  // Two page lines at once are two lines, and the second is read without a wait.
  link.lines = {"e", "f"};
  const int calls = arrivals.calls;
  ASSERT_TRUE(console.read_line(buffer, sizeof buffer));
  ASSERT_TRUE(console.read_line(buffer, sizeof buffer));
  EXPECT_STREQ(buffer, "f\n");
  EXPECT_EQ(arrivals.calls, calls);
}

// A page line longer than the reader's buffer is handed out as a read from
// a pipe would be, in pieces with the line end on the last; a control
// character, which the line editor would take as a command, is left out.
TEST(ConsoleLink, APageLineIsHandedOutInPiecesWithoutControlCharacters) {
  PipeIn p;
  Console console(p.in, p.out, p.out, false);
  FakeSessionLink link;
  console.set_link(&link);
  link.lines = {std::string(20, 'x') + "\t\x04\x7f" + std::string(5, 'y'), "\r\x1b"};
  char buffer[16];
  std::string pieces;
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(console.read_line(buffer, sizeof buffer));
    pieces += buffer;
    pieces += '|';
  }
  EXPECT_EQ(pieces, std::string(15, 'x') + "|" + std::string(5, 'x') + "yyyyy\n|\n|");
  EXPECT_EQ(link.shown, std::string(20, 'x') + "yyyyy\n\n");
}

TEST(ConsoleLink, AFormattedTextLongerThanItsBufferIsShownWhole) {
  PipeIn p;
  Console console(p.in, p.out, p.out, false);
  FakeSessionLink link;
  console.set_link(&link);
  const std::string name(5000, 'n');
  console.print("can't open file %s", name.c_str());
  EXPECT_EQ(link.shown, "can't open file " + name);
  EXPECT_EQ(p.written(), link.shown);
}

// Read on a pty as at the prompt on a terminal: the page's line is typed
// into the editor, which echoes it on the terminal and keeps it, so that Up
// typed on the terminal brings it back.
TEST(ConsoleLink, TheLineEditorTakesThePageLineAsTyped) {
  int master = -1, slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  setenv("VEL_HISTORY", "", 1);
  std::FILE* in = fdopen(slave, "r");
  std::FILE* out = fdopen(dup(slave), "w");
  std::FILE* err = std::tmpfile();
  {
    const std::unique_ptr<Console> console = make_console(in, out, err);
    if (dynamic_cast<EditedConsole*>(console.get()) == nullptr) GTEST_SKIP() << "no line editing in this build";
    FakeSessionLink link;
    console->set_link(&link);
    Arrivals arrivals{.script = {{2, true, "ver 1"}}, .link = &link};
    console->set_wait_hook(Arrivals::run, &arrivals);
    char buffer[64];
    ASSERT_TRUE(console->read_command_line("* ", buffer, sizeof buffer));
    EXPECT_STREQ(buffer, "ver 1\n");
    EXPECT_EQ(link.shown, "* ver 1\n");
    std::string echoed;
    const auto take = [&] {
      struct pollfd pf = {master, POLLIN, 0};
      char bytes[512];
      if (poll(&pf, 1, 10) == 1) {
        const ssize_t n = read(master, bytes, sizeof bytes);
        if (n > 0) echoed.append(bytes, static_cast<size_t>(n));
      }
    };
    EXPECT_TRUE(
        testing::wait_until([&] { return echoed.find("ver 1") != std::string::npos; }, testing::kWaitLimit, take))
        << "the editor shows it: " << echoed;

    ASSERT_EQ(write(master, "\x1b[A\r", 4), 4);  // Up, Return
    ASSERT_TRUE(console->read_command_line("* ", buffer, sizeof buffer));
    EXPECT_STREQ(buffer, "ver 1\n") << "kept in the history";
    EXPECT_EQ(link.shown, "* ver 1\n* ver 1\n") << "a line typed on the terminal is shown there too";

    // Half a line typed on the terminal when the page's line comes goes, and
    // the page's line runs as it was typed there.
    ASSERT_EQ(write(master, "lin 1", 5), 5);
    arrivals.script = {{arrivals.calls + 20, true, "ver 2"}};
    ASSERT_TRUE(console->read_command_line("* ", buffer, sizeof buffer));
    EXPECT_STREQ(buffer, "ver 2\n");
  }
  std::fclose(in);
  std::fclose(out);
  std::fclose(err);
  close(master);
}

}  // namespace
}  // namespace vel
