#include "core/files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "core/interpreter.hpp"
#include "platform/terminal.hpp"
#include "platform/write_all.hpp"

namespace vel {

namespace {

bool identity(std::FILE* file, struct stat& st) { return file != nullptr && fstat(fileno(file), &st) == 0; }

bool same_identity(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

}  // namespace

File open_text_file(const char* name, const char* mode) {
  struct stat st;
  // A directory opens for reading on this system; it is no command file.
  if (stat(name, &st) == 0 && S_ISDIR(st.st_mode)) {
    errno = EISDIR;
    return File();
  }
  return File(std::fopen(name, mode));
}

bool CommandFile::refill() {
  if (!file_) return false;
  if (!buffer_) buffer_ = std::make_unique_for_overwrite<char[]>(kBufferSize);
  if (next_ != 0) {
    std::memmove(buffer_.get(), buffer_.get() + next_, end_ - next_);
    end_ -= next_;
    next_ = 0;
  }
  for (;;) {
    const ssize_t n = ::read(fileno(file_.get()), buffer_.get() + end_, kBufferSize - end_);
    if (n > 0) {
      end_ += static_cast<size_t>(n);
      return true;
    }
    // A signal that ends the program ends the file too; the next turn ends it.
    if (n < 0 && errno == EINTR && platform::pending_exit_signal() == 0) continue;
    return false;
  }
}

size_t CommandFile::read_line(char* line, size_t size) {
  // Nearly every line stands whole in what was read ahead.
  const size_t have = end_ - next_;
  if (size != 0 && have != 0) {
    const char* from = buffer_.get() + next_;
    if (const void* nl = std::memchr(from, '\n', std::min(have, size - 1)))
      return take(line, static_cast<size_t>(static_cast<const char*>(nl) - from) + 1);
  }
  return read_line_refilling(line, size);
}

size_t CommandFile::read_line_refilling(char* line, size_t size) {
  if (size == 0) return 0;
  const size_t most = size - 1;
  for (;;) {
    // One pass finds the line end within the characters the line may take.
    const size_t have = end_ - next_;
    const char* from = buffer_.get() + next_;
    const void* nl = have != 0 ? std::memchr(from, '\n', std::min(have, most)) : nullptr;
    if (nl != nullptr) return take(line, static_cast<size_t>(static_cast<const char*>(nl) - from) + 1);
    // A line too long is read in pieces, as fgets reads it.
    if (have >= most) return take(line, most);
    if (!refill()) {
      // The last line, without its line end.
      return have == 0 ? 0 : take(line, have);
    }
  }
}

size_t CommandFile::take(char* line, size_t n) {
  std::memcpy(line, buffer_.get() + next_, n);
  line[n] = '\0';
  next_ += n;
  return n;
}

bool append_line(std::FILE* file, const char* text, size_t length) {
  char line[kLineBufferSize];
  length = std::min(length, sizeof line - 1);
  std::memcpy(line, text, length);
  line[length++] = '\n';
  if (platform::write_all_or_nothing(fileno(file), line, length)) return true;
  platform::end_if_signalled();
  return false;
}

bool end_with_line_end(std::FILE* file, const char* name) {
  struct stat st;
  const int fd = fileno(file);
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size == 0) return true;
  // The file is open for writing only; a file it may not read is left be.
  const int reader = ::open(name, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (reader < 0) return true;
  struct stat read_st;
  char last = '\n';
  if (fstat(reader, &read_st) != 0 || !same_identity(st, read_st) || pread(reader, &last, 1, st.st_size - 1) != 1) {
    last = '\n';
  }
  close(reader);
  return last == '\n' || platform::write_all_or_nothing(fd, "\n", 1);
}

bool same_file(std::FILE* a, std::FILE* b) {
  struct stat sa, sb;
  return identity(a, sa) && identity(b, sb) && same_identity(sa, sb);
}

bool same_file(const char* name, std::FILE* file) {
  struct stat sa, sb;
  return identity(file, sb) && stat(name, &sa) == 0 && same_identity(sa, sb);
}

bool reads_back(const char* name, std::FILE* input) {
  struct stat sa, sb;
  return identity(input, sb) && !S_ISCHR(sb.st_mode) && stat(name, &sa) == 0 && same_identity(sa, sb);
}

}  // namespace vel
