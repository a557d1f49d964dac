#include "platform/terminal.hpp"

#include "platform/program_exit.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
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
std::atomic<int> exit_signal{0};
std::atomic<void (*)()> restore_hook{nullptr};

// How long the program has to reach a safe point after a signal.
constexpr unsigned kGraceSeconds = 3;

void restore_terminal() {
  const int fd = saved_fd.load();
  if (fd >= 0) tcsetattr(fd, TCSANOW, &saved_mode);
  if (startup_fd >= 0) tcsetattr(startup_fd, TCSANOW, &startup_mode);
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
  active_ = tcsetattr(fd_, TCSANOW, &mode) == 0;
  if (!active_) saved_fd.store(-1);
}

RawModeScope::~RawModeScope() {
  if (!active_) return;
  tcsetattr(fd_, TCSANOW, &saved_mode);
  saved_fd.store(-1);
}

bool query_cursor_position(int& row, int& column) {
  const int fd = controlling_terminal();
  if (fd < 0) return false;
  RawModeScope raw(fd);
  if (!raw.active()) return false;
  if (write(fd, "\x1b[6n", 4) != 4) return false;
  char answer[32];
  size_t n = 0;
  while (n + 1 < sizeof answer) {
    struct pollfd p = {fd, POLLIN, 0};
    if (poll(&p, 1, 200) <= 0) return false;
    if (read(fd, answer + n, 1) != 1) return false;
    if (answer[n++] == 'R') break;
  }
  answer[n] = '\0';
  return std::sscanf(answer, "\x1b[%d;%dR", &row, &column) == 2;
}

void remember_terminal_mode(int fd) {
  if (tcgetattr(fd, &startup_mode) == 0) startup_fd = fd;
}

void set_terminal_restore_hook(void (*hook)()) { restore_hook.store(hook); }

// No SA_RESTART: a read that waits is interrupted, so the program notices.
void install_exit_signals() {
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sa_handler = on_exit_signal;
  sigemptyset(&sa.sa_mask);
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaction(sig, &sa, nullptr);
  sa.sa_handler = on_grace_over;
  sigaction(SIGALRM, &sa, nullptr);
}

int pending_exit_signal() { return exit_signal.load(); }

const std::atomic<int>* exit_signal_flag() { return &exit_signal; }

void end_if_signalled() {
  if (const int sig = exit_signal.load(); sig != 0) throw ProgramExit{128 + sig};
}

}  // namespace vel::platform
