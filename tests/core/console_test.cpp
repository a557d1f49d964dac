// The console's wait hook on a pipe: it runs while a read waits, a line that
// comes is read whole, and a hook that says the window was closed ends this
// read and every later one. A file never waits and never runs the hook. A
// line from a terminal loses the terminal's answers to the program's queries.
#include "core/console.hpp"

#include <pty.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace vel {
namespace {

// Counts its calls; writes `line` into the pipe at call `write_at` and asks
// for the reads to end at call `end_at` (0 for never).
struct Hook {
  int calls = 0;
  int write_at = 0, end_at = 0;
  int fd = -1;
  std::string line;
  static bool run(void* self) {
    Hook& h = *static_cast<Hook*>(self);
    ++h.calls;
    if (h.calls == h.write_at) (void)!write(h.fd, h.line.data(), h.line.size());
    return h.calls != h.end_at;
  }
};

struct PipeConsole {
  PipeConsole() {
    if (pipe(fds) != 0) ADD_FAILURE() << "no pipe";
    in = fdopen(fds[0], "r");
    out = std::tmpfile();
  }
  ~PipeConsole() {
    std::fclose(in);
    std::fclose(out);
    if (fds[1] >= 0) close(fds[1]);
  }
  int fds[2] = {-1, -1};
  std::FILE* in = nullptr;
  std::FILE* out = nullptr;
};

TEST(Console, TheHookRunsWhileAPipeHasNothingAndTheLineComesWhole) {
  PipeConsole p;
  Console console(p.in, p.out, p.out, false);
  Hook hook{.write_at = 3, .fd = p.fds[1], .line = "lin 1,2 3,4\nfin 1\n"};
  console.set_wait_hook(Hook::run, &hook);
  char buffer[64];
  ASSERT_TRUE(console.read_line(buffer, sizeof buffer));
  EXPECT_STREQ(buffer, "lin 1,2 3,4\n");
  EXPECT_GE(hook.calls, 3);
  // Nothing of the next line was kept from poll in a buffer of the stream's.
  ASSERT_TRUE(console.read_command_line("* ", buffer, sizeof buffer));
  EXPECT_STREQ(buffer, "fin 1\n");
}

TEST(Console, AHookThatSaysStopEndsTheReadAndEveryLaterOne) {
  PipeConsole p;
  Console console(p.in, p.out, p.out, false);
  Hook hook{.end_at = 2};
  console.set_wait_hook(Hook::run, &hook);
  char buffer[64];
  EXPECT_FALSE(console.read_line(buffer, sizeof buffer));
  EXPECT_EQ(hook.calls, 2);
  (void)!write(p.fds[1], "upd\n", 4);
  EXPECT_FALSE(console.read_command_line("* ", buffer, sizeof buffer));
  EXPECT_FALSE(console.read_line(buffer, sizeof buffer));
  EXPECT_EQ(hook.calls, 2) << "not asked again";
}

TEST(Console, AFileIsReadWithoutTheHook) {
  std::FILE* in = std::tmpfile();
  std::fputs("cle\n", in);
  std::rewind(in);
  std::FILE* out = std::tmpfile();
  Console console(in, out, out, false);
  Hook hook{.end_at = 1};
  console.set_wait_hook(Hook::run, &hook);
  char buffer[64];
  ASSERT_TRUE(console.read_line(buffer, sizeof buffer));
  EXPECT_STREQ(buffer, "cle\n");
  EXPECT_FALSE(console.read_line(buffer, sizeof buffer)) << "the end of the file";
  EXPECT_EQ(hook.calls, 0);
  std::fclose(in);
  std::fclose(out);
}

// On a terminal in its own line mode a late answer of the terminal's arrives
// inside the line and is taken out; on a pipe the same bytes are the text.
TEST(Console, ALineFromATerminalLosesTheTerminalsAnswers) {
  int master = -1, slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  std::FILE* in = fdopen(slave, "r");
  std::FILE* out = std::tmpfile();
  Console console(in, out, out, false);
  const std::string typed = "\x1b[?62;4;6cver\x1b[8;24;80t\x1b[A\n";
  (void)!write(master, typed.data(), typed.size());
  char buffer[64];
  ASSERT_TRUE(console.read_line(buffer, sizeof buffer));
  EXPECT_STREQ(buffer, "ver\x1b[A\n") << "the cursor key stays";
  std::fclose(in);
  std::fclose(out);
  close(master);

  PipeConsole p;
  Console piped(p.in, p.out, p.out, false);
  (void)!write(p.fds[1], typed.data(), typed.size());
  ASSERT_TRUE(piped.read_line(buffer, sizeof buffer));
  EXPECT_EQ(std::string(buffer), typed);
}

}  // namespace
}  // namespace vel
