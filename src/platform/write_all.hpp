#pragma once
// One write of a whole buffer to a descriptor, however a pipe or a signal
// cuts it short: what the save file and the picture are written with.

#include <unistd.h>

#include <cerrno>
#include <cstddef>

#include "platform/terminal.hpp"

namespace vel::platform {

// Writes length bytes of data to fd; false with errno set when a write
// fails, written then saying how many went out. Only a pipe waits long enough
// to be interrupted; a signal that ends the program ends the wait.
inline bool write_all(int fd, const void* data, size_t length, size_t& written) {
  const char* bytes = static_cast<const char*>(data);
  written = 0;
  while (written < length) {
    const ssize_t n = ::write(fd, bytes + written, length - written);
    if (n > 0) {
      written += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR && pending_exit_signal() == 0) continue;
    if (n == 0) errno = EIO;
    return false;
  }
  return true;
}

}  // namespace vel::platform
