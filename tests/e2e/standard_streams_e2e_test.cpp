// The standard streams as the program may find them: an output whose reader
// goes away, descriptors left closed by whoever started it, a terminal that
// must be sent only text to show.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "support/run_program.hpp"
#include "support/temp_dir.hpp"
#include "support/wait_until.hpp"

namespace vel::testing {
namespace {

// Starts vel in dir in a session of its own (no controlling terminal), with
// env added and its descriptors arranged by fds.
pid_t start(const std::string& dir, const std::vector<std::string>& env, const std::function<void()>& fds,
            const char* arg = nullptr) {
  const pid_t pid = fork();
  if (pid == 0) {
    setsid();
    fds();
    if (chdir(dir.c_str()) != 0) _exit(126);
    setenv("VEL_DISPLAY", "none", 1);
    unsetenv("VEL_TRACE");
    unsetenv("VEL_INPUT");
    for (const std::string& e : env) putenv(const_cast<char*>(e.c_str()));
    execl(VEL_BINARY, VEL_BINARY, arg, static_cast<char*>(nullptr));
    _exit(127);
  }
  return pid;
}

// The exit status (128 + signal when killed), -1 when it does not end in 10 s.
int finish(pid_t pid) {
  int status = -1;
  const bool ended = wait_until([&] {
    int st = 0;
    if (waitpid(pid, &st, WNOHANG) == pid) status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    return status >= 0;
  });
  if (!ended) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
  return status;
}

// Reads fd into got until done() holds; false after 5 s or at its end.
bool read_until(int fd, std::string& got, const std::function<bool()>& done) {
  bool open = true;
  const auto read_some = [&] {
    struct pollfd p = {fd, POLLIN, 0};
    if (poll(&p, 1, 100) <= 0) return;
    char bytes[4096];
    const ssize_t k = read(fd, bytes, sizeof bytes);
    if (k > 0) got.append(bytes, static_cast<size_t>(k));
    open = k > 0;
  };
  return wait_until([&] { return done() || !open; }, std::chrono::seconds(5), read_some) && done();
}

int count(const std::string& text, const std::string& part) {
  int n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
  return n;
}

// `vel | head`: once head has gone, the next write fails; the session ends
// there, with the save file complete and the picture written.
TEST(StandardStreamsE2E, AnOutputWhoseReaderWentAwayEndsTheSessionInOrder) {
  TempDir dir;
  int in[2], out[2];
  ASSERT_EQ(pipe(in), 0);
  ASSERT_EQ(pipe(out), 0);
  const pid_t pid = start(dir.path(), {}, [&] {
    dup2(in[0], 0);
    dup2(out[1], 1);
    closefrom(3);
  });
  close(in[0]);
  close(out[1]);
  const std::string first = "sav s.txt\nope 1\nlin 0,0 100,100\n";
  ASSERT_EQ(write(in[1], first.data(), first.size()), static_cast<ssize_t>(first.size()));
  // The prompt after the third line: the program waits for the next one.
  std::string got;
  EXPECT_TRUE(read_until(out[0], got, [&] { return count(got, "* ") == 4; })) << got;
  close(out[0]);
  const std::string rest = "hel\nlin 0,0 50,50\n";
  ASSERT_EQ(write(in[1], rest.data(), rest.size()), static_cast<ssize_t>(rest.size()));
  close(in[1]);
  EXPECT_EQ(finish(pid), 128 + SIGPIPE);
  EXPECT_EQ(TempDir::read("s.txt"), "ope 1\nlin 0,0 100,100\n") << "nothing after the lost output runs";
  EXPECT_EQ(TempDir::read("vel.png").substr(0, 4), "\x89PNG") << "the picture is written on the way out";
}

// A descriptor left closed is not handed to the first file the program opens:
// what would go to it (the banner, a diagnostic) stays out of the save file
// and the trace.
TEST(StandardStreamsE2E, ClosedStandardDescriptorsKeepTheFilesClean) {
  struct Case {
    int closed;
    bool trace;
  };
  for (const Case c : {Case{2, false}, Case{2, true}, Case{1, true}}) {
    SCOPED_TRACE("descriptor " + std::to_string(c.closed) + (c.trace ? " with the trace" : ""));
    TempDir dir;
    int in[2];
    ASSERT_EQ(pipe(in), 0);
    // No terminal and no input script: inl says so on standard error and ends.
    std::vector<std::string> env;
    if (c.trace) env.push_back("VEL_TRACE=t.txt");
    const pid_t pid = start(dir.path(), env, [&] {
      dup2(in[0], 0);
      const int null = open("/dev/null", O_WRONLY);
      dup2(null, 1);
      dup2(null, 2);
      closefrom(3);
      close(c.closed);
    });
    close(in[0]);
    const std::string lines = "sav s.txt\nver\nope 1\ninl\n";
    ASSERT_EQ(write(in[1], lines.data(), lines.size()), static_cast<ssize_t>(lines.size()));
    close(in[1]);
    EXPECT_EQ(finish(pid), 0);
    EXPECT_EQ(TempDir::read("s.txt"), "ver\nope 1\n");
    if (!c.trace) continue;
    std::istringstream trace(TempDir::read("t.txt"));
    int requests = 0;
    std::string stray;
    for (std::string line; std::getline(trace, line);) {
      TraceLine t;
      if (parse_trace_line(line, t)) ++requests;
      else stray += line + "\n";
    }
    EXPECT_EQ(stray, "") << "lines in the trace that are not requests";
    EXPECT_GT(requests, 0);
  }
}

// Cursor text sends what INTIN holds, here the text of the line before:
// the terminal is shown its escape and DEL bytes, not commanded by them.
TEST(StandardStreamsE2E, CursorTextSendsTheTerminalOnlyText) {
  TempDir dir;
  TempDir::write("c.vel", "ope 1\ntex 100,100 /A\x1b[31mB\x7f\xc3\xa9\nesc 12\n");
  int master = -1, slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  const pid_t pid = start(
      dir.path(), {},
      [&] {
        const int null = open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(slave, 1);
        dup2(null, 2);
        closefrom(3);
      },
      "c.vel");
  close(slave);
  std::string screen;
  read_until(master, screen, [] { return false; });  // to the end, when the slave's last holder closes it
  EXPECT_EQ(finish(pid), 0);
  close(master);
  EXPECT_NE(screen.find("A^[[31mB^?\\xC3\\xA9"), std::string::npos) << screen;
  EXPECT_EQ(screen.find("\x1b[31m"), std::string::npos);
}

}  // namespace
}  // namespace vel::testing
