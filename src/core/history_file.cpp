#include "core/history_file.hpp"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>
#include <utility>

#include "platform/write_all.hpp"

namespace vel {

namespace {

// The reason said for a history that is neither a file nor a device (a pipe,
// a socket): nothing is read from it, lest the prompt wait for a writer.
constexpr int kNotAFile = -1;

// The whole of fd from its start; false with errno when a read fails.
bool read_all(int fd, std::string& text) {
  char chunk[8192];
  off_t at = 0;
  for (;;) {
    const ssize_t n = pread(fd, chunk, sizeof chunk, at);
    if (n == 0) return true;
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    text.append(chunk, static_cast<size_t>(n));
    at += n;
  }
}

// The last kHistoryLines lines of text that are not empty, oldest first.
std::vector<std::string_view> last_lines(std::string_view text, size_t most) {
  std::vector<std::string_view> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    if (end > start) lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  if (lines.size() > most) lines.erase(lines.begin(), lines.end() - static_cast<std::ptrdiff_t>(most));
  return lines;
}

// Makes the folders above path, as mkdir -p does; only the user may look in
// the ones made.
void make_folders_above(const std::string& path) {
  for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
    (void)mkdir(path.substr(0, slash).c_str(), 0700);
  }
}

}  // namespace

std::string history_location(const char* (*env)(const char*)) {
  if (const char* named = env("VEL_HISTORY"); named != nullptr) return named;
  // A relative state folder is to be ignored, as the base directory rules say.
  if (const char* state = env("XDG_STATE_HOME"); state != nullptr && state[0] == '/') {
    return std::string(state) + "/vel/history";
  }
  const char* home = env("HOME");
  if (home == nullptr || home[0] == '\0') {
    const struct passwd* user = getpwuid(getuid());
    home = user != nullptr ? user->pw_dir : nullptr;
  }
  if (home == nullptr || home[0] == '\0') return {};
  return std::string(home) + "/.local/state/vel/history";
}

void HistoryFile::fail(const char* doing, int error) {
  failed_ = true;
  std::fprintf(err_, "vel: cannot %s the history %s: %s; the prompt goes on without it\n", doing, path_.c_str(),
               error == kNotAFile ? "not a file" : std::strerror(error));
  std::fflush(err_);
}

std::vector<std::string> HistoryFile::load() {
  std::vector<std::string> lines;
  if (!usable()) return lines;
  // Not held up by a pipe with no writer, nor by a lock that is not given.
  const int fd = open(path_.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    if (errno != ENOENT) fail("read", errno);  // none yet: the first line makes it
    return lines;
  }
  struct stat st;
  std::string text;
  if (fstat(fd, &st) != 0) {
    fail("read", errno);
  } else if (S_ISCHR(st.st_mode)) {
    // A device such as /dev/null keeps nothing; it is written to all the same.
  } else if (!S_ISREG(st.st_mode)) {
    fail("read", S_ISDIR(st.st_mode) ? EISDIR : kNotAFile);
  } else {
    (void)flock(fd, LOCK_SH);  // a line being cut back is read whole
    if (!read_all(fd, text)) fail("read", errno);
  }
  close(fd);
  if (failed_) return lines;
  for (std::string_view line : last_lines(text, kHistoryLines)) lines.emplace_back(line);
  return lines;
}

void HistoryFile::append(const char* line, size_t length) {
  if (!usable() || length == 0) return;
  const int flags = O_RDWR | O_CREAT | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
  int fd = open(path_.c_str(), flags, 0600);
  if (fd < 0 && errno == ENOENT) {
    make_folders_above(path_);
    fd = open(path_.c_str(), flags, 0600);
  }
  if (fd < 0) {
    fail("write", errno);
    return;
  }
  struct stat st;
  if (fstat(fd, &st) != 0) {
    fail("write", errno);
    close(fd);
    return;
  }
  std::string text;
  size_t written = 0;
  bool wrote = true;
  if (!S_ISREG(st.st_mode)) {
    text.assign(line, length).push_back('\n');
    wrote = platform::write_all(fd, text.data(), text.size(), written);
  } else {
    // Held from the read to the write: another session's line is never lost
    // between them.
    (void)flock(fd, LOCK_EX);
    if (!read_all(fd, text)) {
      fail("read", errno);
      close(fd);
      return;
    }
    const std::vector<std::string_view> kept = last_lines(text, kHistoryLines);
    if (kept.size() < kHistoryLines) {
      // A last line cut short (by a kill) is ended before this one.
      std::string added = !text.empty() && text.back() != '\n' ? "\n" : "";
      added.append(line, length).push_back('\n');
      wrote = lseek(fd, 0, SEEK_END) >= 0 && platform::write_all(fd, added.data(), added.size(), written);
    } else {
      // Cut to the newest lines in place: a session that has the file open
      // goes on writing into the same file.
      std::string cut;
      for (size_t i = 1; i < kept.size(); ++i) cut.append(kept[i]).push_back('\n');
      cut.append(line, length).push_back('\n');
      wrote = lseek(fd, 0, SEEK_SET) >= 0 && platform::write_all(fd, cut.data(), cut.size(), written) &&
              ftruncate(fd, static_cast<off_t>(cut.size())) == 0;
    }
  }
  if (!wrote) fail("write", errno);
  close(fd);
}

}  // namespace vel
