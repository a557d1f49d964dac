// Ends of the program a user brings about from outside: signals, ESC on the
// terminal. The save file must be complete and the terminal as it was.
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "support/temp_dir.hpp"
#include "support/wait_until.hpp"

namespace vel::testing {
namespace {

// vel with its standard input and output on pipes.
struct Vel {
  pid_t pid = -1;
  int in = -1;   // the write end of its standard input
  int out = -1;  // the read end of its standard output
  std::string said;
  ~Vel() {
    if (in >= 0) close(in);
    if (out >= 0) close(out);
  }
};

// Starts vel in dir.
void start(Vel& vel, const std::string& dir) {
  int in[2], out[2];
  if (pipe(in) != 0 || pipe(out) != 0) return;
  const pid_t pid = fork();
  if (pid == 0) {
    setsid();
    dup2(in[0], 0);
    dup2(out[1], 1);
    closefrom(3);
    if (chdir(dir.c_str()) != 0) _exit(126);
    setenv("VEL_DISPLAY", "none", 1);
    unsetenv("VEL_TRACE");
    unsetenv("VEL_INPUT");
    execl(VEL_BINARY, VEL_BINARY, static_cast<char*>(nullptr));
    _exit(127);
  }
  close(in[0]);
  close(out[1]);
  vel.pid = pid;
  vel.in = in[1];
  vel.out = out[0];
}

// Reads what vel says until it has prompted for count lines in all: every
// line typed before the last prompt has run, and been recorded when it is
// recording. False after 10 s or at the end of its output.
bool wait_for_prompts(Vel& vel, size_t count) {
  const auto prompts = [&] {
    size_t n = 0;
    for (size_t at = vel.said.find("* "); at != std::string::npos; at = vel.said.find("* ", at + 2)) ++n;
    return n;
  };
  bool open = true;
  const auto read_some = [&] {
    struct pollfd p = {vel.out, POLLIN, 0};
    if (poll(&p, 1, 100) <= 0) return;
    char bytes[4096];
    const ssize_t n = read(vel.out, bytes, sizeof bytes);
    if (n > 0) vel.said.append(bytes, static_cast<size_t>(n));
    open = n > 0;
  };
  return wait_until([&] { return prompts() >= count || !open; }, kWaitLimit, read_some) && prompts() >= count;
}

// The program is asleep (in a pause, or waiting for input), as /proc tells.
bool asleep(pid_t pid) {
  const std::string stat = TempDir::read("/proc/" + std::to_string(pid) + "/stat");
  const size_t paren = stat.rfind(')');
  return paren != std::string::npos && paren + 2 < stat.size() && stat[paren + 2] == 'S';
}

// Blocks until the child has ended. Death by a signal is mapped as shells do it, so 143 stands
// both for an exit with 143 and for a death by SIGTERM (128 + 15).
int wait_status(pid_t pid) {
  int st = 0;
  waitpid(pid, &st, 0);
  return WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
}

TEST(SignalsE2E, InterruptAndTerminateEndWithTheirStatusTheSaveFileAndThePicture) {
  for (const auto& [sig, status] : {std::pair{SIGINT, 130}, std::pair{SIGTERM, 143}}) {
    TempDir dir;
    Vel vel;
    start(vel, dir.path());
    ASSERT_GT(vel.pid, 0);
    const std::string lines = "sav s.txt\nver\nfoo\nope 1\nbar 0,0 9999,9999\n";
    ASSERT_EQ(write(vel.in, lines.data(), lines.size()), static_cast<ssize_t>(lines.size()));
    // At the prompt after the last line: the signal comes while it waits for more.
    EXPECT_TRUE(wait_for_prompts(vel, 6)) << vel.said;
    kill(vel.pid, sig);
    EXPECT_EQ(wait_status(vel.pid), status);
    EXPECT_EQ(TempDir::read("s.txt"), "ver\nfoo\nope 1\nbar 0,0 9999,9999\n");
    EXPECT_EQ(TempDir::read("vel.png").substr(1, 3), "PNG") << "the picture is written on the way out";
  }
}

TEST(SignalsE2E, ASignalDuringAPauseEndsItAtOnce) {
  TempDir dir;
  Vel vel;
  start(vel, dir.path());
  ASSERT_GT(vel.pid, 0);
  const std::string lines = "sle 600\n";
  ASSERT_EQ(write(vel.in, lines.data(), lines.size()), static_cast<ssize_t>(lines.size()));
  // The line is there to read at the first prompt: the next sleep is the pause.
  EXPECT_TRUE(wait_for_prompts(vel, 1)) << vel.said;
  EXPECT_TRUE(wait_until([&] { return asleep(vel.pid); }));
  const auto t0 = std::chrono::steady_clock::now();
  kill(vel.pid, SIGTERM);
  EXPECT_EQ(wait_status(vel.pid), 143);
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(2));
}

TEST(SignalsE2E, KilledProgramLosesNoRecordedLine) {
  TempDir dir;
  Vel vel;
  start(vel, dir.path());
  ASSERT_GT(vel.pid, 0);
  const std::string lines = "sav s.txt\nver\nfoo\n";
  ASSERT_EQ(write(vel.in, lines.data(), lines.size()), static_cast<ssize_t>(lines.size()));
  // foo has been answered and the next line asked for.
  EXPECT_TRUE(wait_for_prompts(vel, 4)) << vel.said;
  kill(vel.pid, SIGKILL);
  wait_status(vel.pid);
  EXPECT_EQ(TempDir::read("s.txt"), "ver\nfoo\n");
}

// ESC typed on the controlling terminal ends a command file that loads itself,
// and the terminal is left in the mode it had.
TEST(SignalsE2E, EscapeOnTheTerminalEndsACommandFile) {
  TempDir dir;
  TempDir::write("loop.vel", "ver\nloa loop.vel\n");
  int master = -1, slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  struct termios before;
  tcgetattr(slave, &before);
  const pid_t pid = fork();
  if (pid == 0) {
    setsid();
    ioctl(slave, TIOCSCTTY, 0);
    dup2(slave, 0);
    dup2(slave, 1);
    dup2(slave, 2);
    close(master);
    if (chdir(dir.path().c_str()) != 0) _exit(126);
    setenv("VEL_DISPLAY", "none", 1);
    unsetenv("VEL_TRACE");
    execl(VEL_BINARY, VEL_BINARY, "loop.vel", static_cast<char*>(nullptr));
    _exit(127);
  }
  std::string screen;
  const auto read_screen = [&] {
    char bytes[4096];
    struct pollfd p = {master, POLLIN, 0};
    if (poll(&p, 1, 50) <= 0) return;
    const ssize_t n = read(master, bytes, sizeof bytes);
    if (n > 0) screen.append(bytes, static_cast<size_t>(n));
  };
  // The banner is out: the command file runs, looking at the keyboard between lines.
  EXPECT_TRUE(wait_until([&] { return screen.find('\n') != std::string::npos; }, kWaitLimit, read_screen)) << screen;
  ASSERT_EQ(write(master, "\x1b", 1), 1);
  int status = -1;
  const auto ended = [&] {
    int st = 0;
    if (waitpid(pid, &st, WNOHANG) == pid) status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    return status >= 0;
  };
  if (!wait_until(ended, std::chrono::seconds(5), read_screen)) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
  EXPECT_EQ(status, 0) << "ESC ends the program with status 0 within 5 s";
  struct termios after;
  tcgetattr(slave, &after);
  EXPECT_EQ(after.c_lflag & (ICANON | ECHO), before.c_lflag & (ICANON | ECHO));
  close(master);
  close(slave);
}

}  // namespace
}  // namespace vel::testing
