#pragma once
// X servers of the tests' own (Xvfb) and the tools the tests drive them with.
//
// Each server is its test's own, so that the tests that use one can run side
// by side, with each other and with other test runs on the machine:
//   - on a display number it picks itself (-displayfd), by binding its
//     sockets, so no two servers race for a number or a lock file;
//   - it lets in only the clients that hold this test process's cookie
//     (-auth), so no client of another test's, which thinks that number is
//     still its own server's, lands on it, and none of this test's lands on
//     another's;
//   - it never resets when its last client leaves (-noreset): a reset drops
//     the clients still connecting, and a program started just as a short
//     client (xdotool) left found no display ("x11 not available").

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/random.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "support/shell_output.hpp"

namespace vel::testing {

inline bool have(const char* tool) {
  return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
}

// What cmd writes on standard output, without its trailing blanks.
inline std::string run_output(const std::string& cmd) {
  std::string out = shell_output(cmd);
  while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
  return out;
}

// The authority file of this process's X servers, made the first time: one
// entry with a cookie made at random, for any address and any display
// number (FamilyWild, no number), so that it is written before a server has
// said its number. From then on XAUTHORITY names it, so that every X client
// the tests start, and the tests' own, holds the cookie. Removed when the
// process ends; empty when it could not be made.
inline const std::string& authority_file() {
  static const struct File {
    std::string path;
    File() {
      char name[] = "/tmp/vel-xauth-XXXXXX";
      const int fd = mkstemp(name);
      if (fd < 0) return;
      unsigned char cookie[16];
      std::string entry;
      auto u16 = [&entry](size_t n) {
        entry += static_cast<char>((n >> 8) & 0xFF);
        entry += static_cast<char>(n & 0xFF);
      };
      auto field = [&](std::string_view s) {
        u16(s.size());
        entry.append(s);
      };
      u16(0xFFFF);  // FamilyWild
      field("");    // the address: any
      field("");    // the display number: any
      field("MIT-MAGIC-COOKIE-1");
      const bool made = getrandom(cookie, sizeof cookie, 0) == static_cast<ssize_t>(sizeof cookie);
      field(std::string_view(reinterpret_cast<const char*>(cookie), sizeof cookie));
      const bool written = made && write(fd, entry.data(), entry.size()) == static_cast<ssize_t>(entry.size());
      close(fd);
      if (!written) {
        unlink(name);
        return;
      }
      path = name;
      setenv("XAUTHORITY", name, 1);
    }
    ~File() {
      if (!path.empty()) unlink(path.c_str());
    }
  } file;
  return file.path;
}

// Starts an X server of its own (see above); its pid, or -1 when none
// started. display is then its name (":N").
inline pid_t start_xvfb(std::string& display) {
  const std::string& authority = authority_file();
  if (authority.empty()) return -1;
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return -1;
  const pid_t test = getpid();
  const pid_t pid = fork();
  if (pid == 0) {
    // Ended with the test, should the test itself be killed (a timeout).
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != test) _exit(127);
    // The write end alone is the server's.
    const int out = dup(fds[1]);
    const std::string fd = std::to_string(out);
    // Quiet: it says so for each display number it finds taken on its way.
    if (const int null = open("/dev/null", O_WRONLY | O_CLOEXEC); null >= 0) dup2(null, 2);
    execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-auth", authority.c_str(), "-noreset", "-screen", "0",
           "800x600x24", "-nolisten", "tcp", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(fds[1]);
  std::string number;
  struct pollfd p = {fds[0], POLLIN, 0};
  // The server writes its display number and a line end once it listens;
  // the pipe ends without them when it fails to start.
  while (number.find('\n') == std::string::npos && poll(&p, 1, 30000) > 0) {
    char buf[16];
    const ssize_t n = read(fds[0], buf, sizeof buf);
    if (n <= 0) break;
    number.append(buf, static_cast<size_t>(n));
  }
  close(fds[0]);
  if (pid < 0 || number.find('\n') == std::string::npos) {
    if (pid > 0) {
      kill(pid, SIGTERM);
      waitpid(pid, nullptr, 0);
    }
    return -1;
  }
  // Edited in place: GCC 12 warns wrongly (-Wrestrict) of a string added up
  // from these parts here.
  number.erase(number.find('\n'));
  number.insert(number.begin(), ':');
  // Listening, the server may still be setting up its screen; a client
  // that connects meanwhile waits for it. One client let in with the cookie
  // says that it answers, and since the server does not reset, the client's
  // leaving costs the next one nothing.
  bool ready = !have("xdotool");
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!ready && std::chrono::steady_clock::now() < deadline) {
    ready = !run_output("DISPLAY=" + number + " xdotool getdisplaygeometry 2>/dev/null").empty();
    if (!ready) usleep(10000);
  }
  if (!ready) {
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    return -1;
  }
  display.swap(number);
  return pid;
}

inline void stop_xvfb(pid_t pid) {
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
}

// An X server of one test's own, stopped at the latest when the test ends;
// display is empty when none started.
struct OwnServer {
  OwnServer() : pid(start_xvfb(display)) {}
  OwnServer(const OwnServer&) = delete;
  OwnServer& operator=(const OwnServer&) = delete;
  ~OwnServer() { end(); }
  void end() {
    if (pid > 0) stop_xvfb(pid);
    pid = -1;
  }
  // What cmd writes, run with this server as its display.
  std::string x(const std::string& cmd) const { return run_output("DISPLAY=" + display + " " + cmd + " 2>/dev/null"); }
  std::string display;
  pid_t pid;
};

}  // namespace vel::testing
