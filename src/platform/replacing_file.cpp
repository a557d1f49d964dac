#include "platform/replacing_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace vel::platform {
namespace {

// The umask as the kernel reports it: asking umask() for it would set it for
// a moment, under the feet of any thread creating a file then.
mode_t read_umask() {
  if (std::FILE* f = std::fopen("/proc/self/status", "re")) {
    char line[256];
    unsigned mask = 0;
    bool found = false;
    while (!found && std::fgets(line, sizeof line, f) != nullptr) found = std::sscanf(line, "Umask: %o", &mask) == 1;
    std::fclose(f);
    if (found) return static_cast<mode_t>(mask);
  }
  const mode_t mask = umask(0);
  umask(mask);
  return mask;
}

// Standard output or error itself (VEL_OUTPUT=/dev/stdout into a file):
// renaming over it would leave the stream on a file no longer there.
bool is_standard_stream(const struct stat& target) {
  for (int fd : {STDOUT_FILENO, STDERR_FILENO}) {
    struct stat st;
    if (fstat(fd, &st) == 0 && st.st_dev == target.st_dev && st.st_ino == target.st_ino) return true;
  }
  return false;
}

// O_NONBLOCK only for the open: a pipe without a reader fails at once (ENXIO);
// the writes then block as usual.
int open_in_place(const char* path) {
  const int fd = ::open(path, O_WRONLY | O_TRUNC | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd >= 0) {
    const int flags = fcntl(fd, F_GETFL);
    if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  }
  return fd;
}

}  // namespace

unsigned new_file_mode() {
  static const unsigned mode = 0666 & ~read_umask();
  return mode;
}

bool ReplacingFile::open(const std::string& path, std::string& error) {
  abandon();
  path_ = path;
  struct stat target;
  const bool exists = stat(path.c_str(), &target) == 0;
  in_place_ = exists && (!S_ISREG(target.st_mode) || is_standard_stream(target));
  if (in_place_) {
    fd_ = open_in_place(path.c_str());
    if (fd_ < 0) {
      const int reason = errno;
      error = std::string(reason == ENXIO && S_ISFIFO(target.st_mode) ? "no reader on the pipe: " : "") +
              std::strerror(reason);
      return false;
    }
    return true;
  }
  temporary_ = path + ".XXXXXX";
  fd_ = mkostemp(temporary_.data(), O_NOFOLLOW | O_CLOEXEC);
  if (fd_ < 0 || fchmod(fd_, exists ? target.st_mode & 0777 : new_file_mode()) != 0) {
    error = std::strerror(errno);
    if (fd_ < 0) temporary_.clear();
    abandon();
    return false;
  }
  return true;
}

bool ReplacingFile::commit(std::string& error) {
  const int fd = fd_;
  fd_ = -1;
  if (close(fd) != 0) {
    error = std::strerror(errno);
    abandon();
    return false;
  }
  if (!in_place_ && std::rename(temporary_.c_str(), path_.c_str()) != 0) {
    error = std::strerror(errno);
    abandon();
    return false;
  }
  temporary_.clear();
  return true;
}

void ReplacingFile::abandon() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  if (!temporary_.empty()) unlink(temporary_.c_str());
  temporary_.clear();
}

}  // namespace vel::platform
