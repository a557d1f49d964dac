#pragma once
// One write of a whole buffer to a descriptor, however a pipe or a signal
// cuts it short: what the save file, the trace and the picture are written
// with.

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

// write_all for a file that must end with a whole record: when a write fails
// (a full disk, the file size limit), the part that went out before it is
// taken back. lseek fails on a pipe or a device: what went out there stays
// out. errno stays the write's.
inline bool write_all_or_nothing(int fd, const void* data, size_t length) {
  size_t written = 0;
  if (write_all(fd, data, length, written)) return true;
  const int reason = errno;
  const off_t end = written != 0 ? lseek(fd, 0, SEEK_CUR) : -1;
  // When the cut fails too, the write's reason is still the one worth telling.
  if (end >= static_cast<off_t>(written)) (void)!ftruncate(fd, end - static_cast<off_t>(written));
  errno = reason;
  return false;
}

}  // namespace vel::platform
