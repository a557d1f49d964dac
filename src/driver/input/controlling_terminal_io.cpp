#include "driver/input/controlling_terminal_io.hpp"

#include "platform/terminal.hpp"

#include <poll.h>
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
  int ready;
  do {
    ready = poll(&p, 1, timeout_ms);
    // A signal that ends the program ends the wait too (the terminal's mode
    // is put back as the request unwinds).
    if (ready < 0 && errno == EINTR) platform::end_if_signalled();
  } while (ready < 0 && errno == EINTR);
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
