#include "platform/terminal.hpp"

#include "platform/program_exit.hpp"
#include "platform/terminal_answers.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace vel::platform {

namespace {
// The mode the terminal had before a RawModeScope changed it, for the signal
// handlers; saved_fd is -1 while no scope is active.
std::atomic<int> saved_fd{-1};
struct termios saved_mode;
int startup_fd = -1;
struct termios startup_mode;
// The mode the program holds the terminal in now (a raw scope, the line
// editor), set again when the program continues after a stop; held_fd is -1
// while the terminal is in the mode the program found it in.
std::atomic<int> held_fd{-1};
struct termios held_mode;
std::atomic<int> exit_signal{0};
std::FILE* watched_output = nullptr;
std::atomic<void (*)()> restore_hook{nullptr};

// How long the program has to reach a safe point after a signal.
constexpr unsigned kGraceSeconds = 3;

// A program in the background leaves the terminal's mode to the one in front
// (and a mode change from there would stop it with SIGTTOU).
bool in_foreground(int fd) {
  const pid_t group = tcgetpgrp(fd);
  return group < 0 || group == getpgrp();
}

void set_mode(int fd, const struct termios& mode) {
  if (fd >= 0 && in_foreground(fd)) tcsetattr(fd, TCSANOW, &mode);
}

void hold(int fd, const struct termios& mode) {
  held_fd.store(-1);
  held_mode = mode;
  held_fd.store(fd);
}

// A pipe's writing end reports an error once its reader has closed it.
bool reader_gone(int fd) {
  struct pollfd p = {fd, 0, 0};
  return fd >= 0 && poll(&p, 1, 0) > 0 && (p.revents & (POLLERR | POLLHUP)) != 0;
}

void restore_terminal() {
  set_mode(saved_fd.load(), saved_mode);
  set_mode(startup_fd, startup_mode);
  if (void (*hook)() = restore_hook.load()) hook();
}

extern "C" void on_exit_signal(int sig) {
  restore_terminal();
  int none = 0;
  if (!exit_signal.compare_exchange_strong(none, sig)) _exit(128 + exit_signal.load());
  alarm(kGraceSeconds);
}

extern "C" void on_grace_over(int) {
  restore_terminal();
  _exit(128 + exit_signal.load());
}

// Whoever continued the program (fg, kill -CONT after a stop it could not
// catch) had the terminal in its own mode meanwhile.
void set_held_mode() {
  const int fd = held_fd.load();
  if (fd >= 0) set_mode(fd, held_mode);
}

extern "C" void on_continue(int) {
  const int saved_errno = errno;
  set_held_mode();
  errno = saved_errno;
}

// Stops for real with the terminal as it was found: the default action, raised
// again with this handler out of the way. A group with no shell to continue
// it is not stopped at all, so the held mode is set here as well.
extern "C" void on_stop(int) {
  const int saved_errno = errno;
  restore_terminal();
  struct sigaction stop, mine;
  std::memset(&stop, 0, sizeof stop);
  stop.sa_handler = SIG_DFL;
  sigemptyset(&stop.sa_mask);
  sigaction(SIGTSTP, &stop, &mine);
  sigset_t only, before;
  sigemptyset(&only);
  sigaddset(&only, SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &only, &before);
  raise(SIGTSTP);
  sigprocmask(SIG_SETMASK, &before, nullptr);
  sigaction(SIGTSTP, &mine, nullptr);
  set_held_mode();
  errno = saved_errno;
}
}  // namespace

bool is_terminal(std::FILE* stream) { return stream != nullptr && isatty(fileno(stream)) == 1; }

bool terminal_size(std::FILE* stream, int& rows, int& columns) {
  struct winsize ws;
  if (stream == nullptr || ioctl(fileno(stream), TIOCGWINSZ, &ws) != 0 || ws.ws_row == 0) return false;
  rows = ws.ws_row;
  columns = ws.ws_col;
  return true;
}

int controlling_terminal() {
  static const int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  return fd;
}

RawModeScope::RawModeScope(int fd) : fd_(fd) {
  struct termios mode;
  if (fd_ < 0 || tcgetattr(fd_, &mode) != 0) return;
  saved_mode = mode;
  saved_fd.store(fd_);
  mode.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  mode.c_cc[VMIN] = 0;
  mode.c_cc[VTIME] = 0;
  // Held first: a stop that comes before the mode is set still gets it back.
  hold(fd_, mode);
  active_ = tcsetattr(fd_, TCSANOW, &mode) == 0;
  if (!active_) {
    held_fd.store(-1);
    saved_fd.store(-1);
  }
}

RawModeScope::~RawModeScope() {
  if (!active_) return;
  held_fd.store(-1);
  tcsetattr(fd_, TCSANOW, &saved_mode);
  saved_fd.store(-1);
}

bool query_cursor_position(int& row, int& column) {
  const int fd = controlling_terminal();
  if (fd < 0) return false;
  RawModeScope raw(fd);
  if (!raw.active()) return false;
  char answer[32];
  if (ask_terminal(fd, TerminalQuery::cursor_position, 200, answer, sizeof answer) == 0) return false;
  return std::sscanf(answer, "\x1b[%d;%dR", &row, &column) == 2;
}

void remember_terminal_mode(int fd) {
  if (tcgetattr(fd, &startup_mode) == 0) startup_fd = fd;
}

void hold_terminal_mode(int fd) {
  struct termios mode;
  if (tcgetattr(fd, &mode) == 0) hold(fd, mode);
}

void let_terminal_mode_go() { held_fd.store(-1); }

void set_terminal_restore_hook(void (*hook)()) { restore_hook.store(hook); }

// No SA_RESTART for the signals that end the program: a read that waits is
// interrupted, so the program notices. A stop and a continue leave it waiting.
void install_exit_signals() {
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sa_handler = on_exit_signal;
  sigemptyset(&sa.sa_mask);
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaction(sig, &sa, nullptr);
  sa.sa_handler = on_grace_over;
  sigaction(SIGALRM, &sa, nullptr);
  sa.sa_flags = SA_RESTART;
  sa.sa_handler = on_stop;
  sigaction(SIGTSTP, &sa, nullptr);
  sa.sa_handler = on_continue;
  sigaction(SIGCONT, &sa, nullptr);
  sa.sa_flags = 0;
  sa.sa_handler = SIG_IGN;
  sigaction(SIGPIPE, &sa, nullptr);
  // A write past the file size limit then fails with EFBIG, and each file
  // takes the road of any failed write instead of the program being killed.
  sigaction(SIGXFSZ, &sa, nullptr);
}

void watch_output(std::FILE* out) { watched_output = out; }

// The stream's error flag is all a turn pays; the reader is looked for only
// after a write failed.
int pending_exit_signal() {
  if (exit_signal.load() == 0 && watched_output != nullptr && ferror_unlocked(watched_output) != 0 &&
      reader_gone(fileno(watched_output))) {
    int none = 0;
    exit_signal.compare_exchange_strong(none, SIGPIPE);
  }
  return exit_signal.load();
}

const std::atomic<int>* exit_signal_flag() { return &exit_signal; }

void end_if_signalled() {
  if (const int sig = pending_exit_signal(); sig != 0) throw ProgramExit{128 + sig};
}

}  // namespace vel::platform
