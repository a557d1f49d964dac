#pragma once
// X servers of the tests' own (Xvfb) and the tools the tests drive them with.

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace vel::testing {

inline bool have(const char* tool) {
  return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
}

// What cmd writes on standard output, without its trailing blanks.
inline std::string run_output(const std::string& cmd) {
  std::string out;
  if (FILE* p = popen(cmd.c_str(), "r")) {
    char buf[256];
    while (std::fgets(buf, sizeof buf, p) != nullptr) out += buf;
    pclose(p);
  }
  while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
  return out;
}

// Starts an X server on a display it picks itself (-displayfd), so servers
// started by other tests never race for a number; its pid, or -1 when none
// started.
inline pid_t start_xvfb(std::string& display) {
  int fds[2];
  if (pipe(fds) != 0) return -1;
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    const std::string fd = std::to_string(fds[1]);
    execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "800x600x24", "-nolisten", "tcp",
           static_cast<char*>(nullptr));
    _exit(127);
  }
  close(fds[1]);
  std::string number;
  struct pollfd p = {fds[0], POLLIN, 0};
  // The server writes its display number and a line end once it listens.
  while (number.find('\n') == std::string::npos && poll(&p, 1, 10000) > 0) {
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
  // Ready once a client has been let in, not only once it has said its
  // number: on a loaded machine a program started right after the number
  // once found no display, and carried on without one.
  bool ready = !have("xdotool");
  for (int i = 0; i < 1000 && !ready; ++i) {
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
