#pragma once
// The built program left running while the test acts on it: started in a
// directory with arguments, its standard input a pipe and its standard error
// read by the test (or all three on a fresh terminal of its own, a pty), so a
// test can wait for what it says, change files, type, and then see it end.

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "support/wait_until.hpp"

namespace vel::testing {

class LiveProgram {
 public:
  enum class Streams { pipes, terminal };

  // env: NAME=value settings made after the defaults (no display, no view).
  LiveProgram(const std::string& dir, const std::vector<std::string>& args, Streams streams,
              const std::vector<std::string>& env = {}) {
    int in[2] = {-1, -1}, err[2] = {-1, -1}, slave = -1;
    if (streams == Streams::terminal) {
      struct winsize size = {24, 80, 0, 0};
      if (openpty(&read_fd_, &slave, nullptr, nullptr, &size) != 0) return;
      write_fd_ = read_fd_;
    } else if (pipe(in) != 0 || pipe(err) != 0) {
      return;
    }
    pid_ = fork();
    if (pid_ == 0) {
      setsid();
      if (streams == Streams::terminal) {
        ioctl(slave, TIOCSCTTY, 0);  // the controlling terminal, its session in front
        for (int fd = 0; fd <= 2; ++fd) dup2(slave, fd);
      } else {
        dup2(in[0], 0);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(err[1], 2);
      }
      closefrom(3);
      if (chdir(dir.c_str()) != 0) _exit(126);
      for (char** e = environ; *e != nullptr;) {
        if (std::strncmp(*e, "VEL_", 4) == 0) {
          unsetenv(std::string(*e, std::strchr(*e, '=') - *e).c_str());
        } else {
          ++e;
        }
      }
      unsetenv("DISPLAY");
      unsetenv("WAYLAND_DISPLAY");
      setenv("VEL_DISPLAY", "none", 1);
      setenv("VEL_HISTORY", "", 1);  // not the history of the user running the tests
      for (const std::string& e : env) putenv(const_cast<char*>(e.c_str()));
      std::vector<char*> argv{const_cast<char*>(VEL_BINARY)};
      for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      execv(VEL_BINARY, argv.data());
      _exit(127);
    }
    if (streams == Streams::terminal) {
      close(slave);
    } else {
      close(in[0]);
      close(err[1]);
      write_fd_ = in[1];
      read_fd_ = err[0];
    }
    signal(SIGPIPE, SIG_IGN);
  }

  ~LiveProgram() {
    if (pid_ > 0 && status_ < 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (write_fd_ >= 0 && write_fd_ != read_fd_) close(write_fd_);
    if (read_fd_ >= 0) close(read_fd_);
  }
  LiveProgram(const LiveProgram&) = delete;
  LiveProgram& operator=(const LiveProgram&) = delete;

  bool started() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }

  void type(const std::string& keys) { (void)!write(write_fd_, keys.data(), keys.size()); }
  // The program reads the terminal key by key (its line editor has set its
  // mode): an end of input typed now reaches it as the key. The editor shows
  // its prompt just before it sets that mode, and a Ctrl-D the terminal took
  // as the end of a line in between would reach it as a NUL byte instead.
  bool reading_keys() const {
    struct termios mode;
    return tcgetattr(read_fd_, &mode) == 0 && (mode.c_lflag & ICANON) == 0;
  }
  // Ctrl-D at the prompt, once the line editor reads key by key (or after 2 s
  // without it, for a prompt with no editor).
  void type_end_of_input() {
    wait_until([&] { return reading_keys(); }, 2);
    type("\x04");
  }

  // Reads what it says until done() holds; false after the deadline.
  template <typename Done>
  bool wait_until(Done&& done, int seconds = 10) {
    return testing::wait_until(done, std::chrono::seconds(seconds), [&] { pump(20); });
  }
  // How often it has said this so far.
  size_t count(const std::string& what) const {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
    return n;
  }
  bool wait_for_count(const std::string& what, size_t n) {
    return wait_until([&] { return count(what) >= n; });
  }

  // Its exit status (128 + signal when killed) once it ends; -1 when it has
  // not ended within the deadline.
  int finish(int seconds = 10) {
    wait_until(
        [&] {
          int st = 0;
          if (waitpid(pid_, &st, WNOHANG) == pid_) status_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
          return status_ >= 0;
        },
        seconds);
    pump(0);
    return status_;
  }

  // Takes in what has come, waiting up to timeout_ms for it.
  void pump(int timeout_ms) {
    if (read_fd_ < 0) {
      poll(nullptr, 0, timeout_ms);  // nothing more to read: only the end to wait for
      return;
    }
    struct pollfd p = {read_fd_, POLLIN, 0};
    if (poll(&p, 1, timeout_ms) <= 0) return;
    char bytes[4096];
    const ssize_t n = read(read_fd_, bytes, sizeof bytes);
    if (n > 0) {
      text.append(bytes, static_cast<size_t>(n));
    } else if (n == 0 || errno != EINTR) {
      close(read_fd_);  // its end (a pty says EIO when the program has gone)
      if (write_fd_ == read_fd_) write_fd_ = -1;
      read_fd_ = -1;
    }
  }

  std::string text;  // its standard error, or everything on its terminal

 private:
  pid_t pid_ = -1;
  int status_ = -1;
  int write_fd_ = -1, read_fd_ = -1;
};

}  // namespace vel::testing
