#include "driver/input/controlling_terminal_io.hpp"

#include "platform/terminal.hpp"

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

namespace vel::driver::input {

bool ControllingTerminalIo::begin_raw() {
  fd_ = platform::controlling_terminal();
  if (fd_ < 0) return false;
  raw_.emplace(fd_);
  if (raw_->active()) return true;
  raw_.reset();
  return false;
}

void ControllingTerminalIo::end_raw() { raw_.reset(); }

long ControllingTerminalIo::read(unsigned char* bytes, size_t capacity, int timeout_ms) {
  if (fd_ < 0 || capacity == 0) return -1;
  struct pollfd p = {fd_, POLLIN, 0};
  // A signal that ends the program ends the wait too (the terminal's mode is
  // put back as the request unwinds). Those signals are held off from the
  // look at what came to the wait, which lets them in at once: one that came
  // just before the wait would otherwise leave it waiting until the grace
  // after the signal ran out, and the picture unwritten.
  sigset_t ending, before;
  sigemptyset(&ending);
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&ending, sig);
  pthread_sigmask(SIG_BLOCK, &ending, &before);
  struct timespec limit = {timeout_ms / 1000, static_cast<long>(timeout_ms % 1000) * 1000000L};
  int ready;
  do {
    if (platform::pending_exit_signal() != 0) {
      pthread_sigmask(SIG_SETMASK, &before, nullptr);
      platform::end_if_signalled();
    }
    ready = ppoll(&p, 1, timeout_ms >= 0 ? &limit : nullptr, &before);
  } while (ready < 0 && errno == EINTR);
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  if (ready < 0) return -1;
  if (ready == 0) return 0;
  if ((p.revents & POLLIN) == 0) return -1;  // hung up or in error
  ssize_t n;
  do {
    n = ::read(fd_, bytes, capacity);
  } while (n < 0 && errno == EINTR);
  // Raw mode reads do not wait, so nothing after a ready poll means end of file.
  return n > 0 ? static_cast<long>(n) : -1;
}

void ControllingTerminalIo::write(const char* text, size_t length) {
  while (fd_ >= 0 && length > 0) {
    const ssize_t n = ::write(fd_, text, length);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    text += n;
    length -= static_cast<size_t>(n);
  }
}

}  // namespace vel::driver::input
