#pragma once
// The built program run on a real terminal (a pty) as a shell with job
// control runs it: a session with the terminal as its controlling one, the
// program in a process group of its own in front. The test sits on the other
// side of the terminal: it types, reads the screen and looks at the mode.

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "support/wait_until.hpp"

namespace vel::testing {

class TerminalJob {
 public:
  // Starts the program in dir with env (NAME=value) added; standard output
  // is the terminal, or a pipe the test reads when output_to_terminal is false.
  TerminalJob(const std::string& dir, bool output_to_terminal, const std::vector<std::string>& env = {}) {
    struct winsize size = {24, 80, 0, 0};
    if (openpty(&master_, &slave_, nullptr, nullptr, &size) != 0) return;
    tcgetattr(slave_, &found);
    int out[2] = {-1, -1}, report[2];
    if (!output_to_terminal && pipe(out) != 0) return;
    if (pipe(report) != 0) return;
    shell_ = fork();
    if (shell_ == 0) {
      setsid();
      ioctl(slave_, TIOCSCTTY, 0);
      const pid_t vel = fork();
      if (vel == 0) {
        // In front before it starts, as a shell puts a job there.
        setpgid(0, 0);
        signal(SIGTTOU, SIG_IGN);
        tcsetpgrp(slave_, getpid());
        signal(SIGTTOU, SIG_DFL);
        dup2(slave_, 0);
        dup2(output_to_terminal ? slave_ : out[1], 1);
        dup2(slave_, 2);
        if (chdir(dir.c_str()) != 0) _exit(126);
        setenv("VEL_DISPLAY", "none", 1);
        unsetenv("VEL_TRACE");
        unsetenv("VEL_INPUT");
        for (const std::string& e : env) putenv(const_cast<char*>(e.c_str()));
        closefrom(3);
        execl(VEL_BINARY, VEL_BINARY, static_cast<char*>(nullptr));
        _exit(127);
      }
      setpgid(vel, vel);
      (void)!write(report[1], &vel, sizeof vel);
      int st = 0;
      while (waitpid(vel, &st, 0) < 0) {
      }
      _exit(WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st));
    }
    close(report[1]);
    if (read(report[0], &vel_, sizeof vel_) != sizeof vel_) vel_ = -1;
    close(report[0]);
    if (out[1] >= 0) close(out[1]);
    out_ = out[0];
  }

  ~TerminalJob() {
    if (shell_ > 0 && status_ < 0) {
      if (vel_ > 0) kill(vel_, SIGKILL);
      kill(shell_, SIGKILL);
      waitpid(shell_, nullptr, 0);
    }
    for (int fd : {master_, slave_, out_}) {
      if (fd >= 0) close(fd);
    }
  }
  TerminalJob(const TerminalJob&) = delete;
  TerminalJob& operator=(const TerminalJob&) = delete;

  bool started() const { return vel_ > 0; }
  pid_t pid() const { return vel_; }

  void type(const std::string& keys) { (void)!write(master_, keys.data(), keys.size()); }
  // The program reads the terminal key by key (its line editor has set its
  // mode): an end of input typed now reaches it as the key. The editor shows
  // its prompt just before it sets that mode, and a Ctrl-D the terminal took
  // as the end of a line in between would reach it as a NUL byte instead.
  bool reading_keys() const {
    struct termios mode;
    return tcgetattr(slave_, &mode) == 0 && (mode.c_lflag & ICANON) == 0;
  }
  // Ctrl-D at the prompt, once the line editor reads key by key (or after 2 s
  // without it, for a prompt with no editor).
  void type_end_of_input() {
    testing::wait_until([&] { return reading_keys(); }, std::chrono::seconds(2), [&] { pump(10); });
    type("\x04");
  }

  // Reads the screen and the output until done() holds; false after 5 s.
  template <typename Done>
  bool wait_until(Done&& done) {
    return testing::wait_until(done, std::chrono::seconds(5), [&] { pump(10); });
  }

  // Waits until the program has sent query to the terminal and shown its
  // prompt after it: it has stopped waiting for the answer. False after 5 s.
  bool wait_past_query(const std::string& query) {
    return wait_until([&] {
      const size_t asked = screen.find(query);
      return asked != std::string::npos && screen.find("* ", asked) != std::string::npos;
    });
  }

  tcflag_t local_modes() const {
    struct termios now;
    tcgetattr(slave_, &now);
    return now.c_lflag;
  }
  bool raw() const { return (local_modes() & (ICANON | ECHO)) == 0; }
  bool as_found() const { return (local_modes() & (ICANON | ECHO)) == (found.c_lflag & (ICANON | ECHO)); }
  // What a shell does with the terminal while the job is stopped.
  void put_mode_back() { tcsetattr(slave_, TCSANOW, &found); }

  bool stopped() const {
    std::ifstream f("/proc/" + std::to_string(vel_) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    const size_t paren = stat.rfind(')');
    return paren != std::string::npos && paren + 2 < stat.size() && stat[paren + 2] == 'T';
  }

  // Waits up to 5 s for the end; its exit status (128 + signal when killed),
  // -1 when it did not end.
  int finish() {
    wait_until([&] {
      int st = 0;
      if (waitpid(shell_, &st, WNOHANG) == shell_) status_ = WEXITSTATUS(st);
      return status_ >= 0;
    });
    pump(0);
    return status_;
  }

  std::string screen;         // everything the terminal was sent
  std::string output;         // standard output, when it is not the terminal
  struct termios found = {};  // the terminal's mode before the program started

 private:
  void pump(int timeout_ms) {
    struct pollfd p[2] = {{master_, POLLIN, 0}, {out_, POLLIN, 0}};
    if (poll(p, 2, timeout_ms) <= 0) return;
    char bytes[4096];
    if ((p[0].revents & POLLIN) != 0) {
      const ssize_t n = read(master_, bytes, sizeof bytes);
      if (n > 0) screen.append(bytes, static_cast<size_t>(n));
    }
    if ((p[1].revents & (POLLIN | POLLHUP)) != 0) {
      const ssize_t n = read(out_, bytes, sizeof bytes);
      if (n > 0) output.append(bytes, static_cast<size_t>(n));
      if (n <= 0) {
        close(out_);
        out_ = -1;
      }
    }
  }

  int master_ = -1, slave_ = -1, out_ = -1;
  pid_t shell_ = -1, vel_ = -1;
  int status_ = -1;
};

}  // namespace vel::testing
