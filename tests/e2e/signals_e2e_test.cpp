// Ends of the program a user brings about from outside: signals, ESC on the
// terminal. The save file must be complete and the terminal as it was.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "support/temp_dir.hpp"

namespace vel::testing {
namespace {

// Starts vel in dir with stdin from a pipe; returns its pid and the pipe.
pid_t start(const std::string& dir, int& stdin_fd, const char* arg = nullptr) {
  int p[2];
  if (pipe(p) != 0) return -1;
  const pid_t pid = fork();
  if (pid == 0) {
    // A new session has no controlling terminal, so keys and signals from the terminal running the
    // tests do not reach the program.
    setsid();
    dup2(p[0], 0);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    close(p[0]);
    // If the child kept this write end, its own standard input would never come to an end.
    close(p[1]);
    // _exit skips the exit handlers and buffered output that the fork copied from the test
    // process.
    if (chdir(dir.c_str()) != 0) _exit(126);
    setenv("VEL_DISPLAY", "none", 1);
    unsetenv("VEL_TRACE");
    unsetenv("VEL_INPUT");
    // A null arg ends the argument list early, so the same call serves with and without a file.
    execl(VEL_BINARY, VEL_BINARY, arg, static_cast<char*>(nullptr));
    _exit(127);
  }
  close(p[0]);
  // The caller owns this end and must close it; while it is open, the program sees no end of
  // input.
  stdin_fd = p[1];
  return pid;
}

// Blocks until the child has ended. Death by a signal is mapped as shells do it, so 143 stands
// both for an exit with 143 and for a death by SIGTERM (128 + 15).
int wait_status(pid_t pid) {
  int st = 0;
  waitpid(pid, &st, 0);
  return WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
}

// Standard output is thrown away and nothing tells when the lines have been executed, so the tests
// allow a fixed time for start-up and work.
void settle() { std::this_thread::sleep_for(std::chrono::milliseconds(400)); }

TEST(SignalsE2E, InterruptAndTerminateEndWithTheirStatusTheSaveFileAndThePicture) {
  for (const auto& [sig, status] : {std::pair{SIGINT, 130}, std::pair{SIGTERM, 143}}) {
    TempDir dir;
    int in = -1;
    const pid_t pid = start(dir.path(), in);
    // There is no upd among these lines, so the picture checked below has to come from the way
    // out.
    const std::string lines = "sav s.txt\nver\nfoo\nope 1\nbar 0,0 9999,9999\n";
    ASSERT_EQ(write(in, lines.data(), lines.size()), static_cast<ssize_t>(lines.size()));
    settle();
    kill(pid, sig);
    EXPECT_EQ(wait_status(pid), status);
    // Closed only after the program has ended; otherwise the end of input could have finished it
    // instead of the signal.
    close(in);
    EXPECT_EQ(TempDir::read("s.txt"), "ver\nfoo\nope 1\nbar 0,0 9999,9999\n");
    EXPECT_EQ(TempDir::read("vel.png").substr(1, 3), "PNG") << "the picture is written on the way out";
  }
}

TEST(SignalsE2E, ASignalDuringAPauseEndsItAtOnce) {
  TempDir dir;
  int in = -1;
  const pid_t pid = start(dir.path(), in);
  const std::string lines = "sle 600\n";
  ASSERT_EQ(write(in, lines.data(), lines.size()), static_cast<ssize_t>(lines.size()));
  settle();
  // Taken after settling, so that only the time from the signal to the end is measured.
  const auto t0 = std::chrono::steady_clock::now();
  kill(pid, SIGTERM);
  EXPECT_EQ(wait_status(pid), 143);
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(2));
  close(in);
}

TEST(SignalsE2E, KilledProgramLosesNoRecordedLine) {
  TempDir dir;
  int in = -1;
  const pid_t pid = start(dir.path(), in);
  const std::string lines = "sav s.txt\nver\nfoo\n";
  ASSERT_EQ(write(in, lines.data(), lines.size()), static_cast<ssize_t>(lines.size()));
  settle();
  // SIGKILL cannot be caught, so no closing code runs: the lines must already have been handed to
  // the system when they were executed.
  kill(pid, SIGKILL);
  wait_status(pid);
  close(in);
  EXPECT_EQ(TempDir::read("s.txt"), "ver\nfoo\n");
}

// ESC typed on the controlling terminal ends a command file that loads itself,
// and the terminal is left in the mode it had.
TEST(SignalsE2E, EscapeOnTheTerminalEndsACommandFile) {
  TempDir dir;
  // The file loads itself as its last step and would never finish on its own.
  TempDir::write("loop.vel", "ver\nloa loop.vel\n");
  int master = -1, slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  struct termios before;
  tcgetattr(slave, &before);
  const pid_t pid = fork();
  if (pid == 0) {
    // Only a session leader without a controlling terminal can take one, so setsid must come
    // before TIOCSCTTY.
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
  settle();
  // What is written to the master arrives at the slave as if typed.
  ASSERT_EQ(write(master, "\x1b", 1), 1);
  int status = -1;
  // At most 100 waits of 50 ms, 5 s in all. Each round also drains the output, since a full
  // terminal buffer would block the program in its own writing.
  for (int i = 0; i < 100 && status < 0; ++i) {
    char drain[4096];
    struct pollfd p = {master, POLLIN, 0};
    if (poll(&p, 1, 50) > 0) (void)!read(master, drain, sizeof drain);
    int st = 0;
    if (waitpid(pid, &st, WNOHANG) == pid) status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
  }
  // Leaves no child behind; status stays -1, so the expectation below fails.
  if (status < 0) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
  EXPECT_EQ(status, 0) << "ESC ends the program with status 0 within 5 s";
  struct termios after;
  // The test has kept its own slave descriptor open, so the terminal's settings can still be read
  // after the program has gone.
  tcgetattr(slave, &after);
  EXPECT_EQ(after.c_lflag & (ICANON | ECHO), before.c_lflag & (ICANON | ECHO));
  close(master);
  close(slave);
}

}  // namespace
}  // namespace vel::testing
