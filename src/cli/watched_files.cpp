#include "cli/watched_files.hpp"

#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>

namespace vel::cli {
namespace {

// A file is saved when its contents or its permissions change. Anything else
// in its place (a directory, a device) is only replaced or made readable: its
// times change with what is done inside it, which is no save.
bool same_state(const struct stat& a, const struct stat& b) {
  if (a.st_dev != b.st_dev || a.st_ino != b.st_ino || a.st_mode != b.st_mode) return false;
  if (!S_ISREG(a.st_mode)) return true;
  return a.st_size == b.st_size && a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec &&
         a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

std::string directory_of(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string_view name_of(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string_view(path) : std::string_view(path).substr(slash + 1);
}

std::string real_path(const std::string& path) {
  std::string out;
  if (char* real = realpath(path.c_str(), nullptr)) {
    out = real;
    std::free(real);
  }
  return out;
}

}  // namespace

void WatchedFiles::add(Seen seen) {
  seen.real = real_path(seen.path);
  seen_.push_back(std::move(seen));
}

// The first sight counts: a file that changed between two loads in one run
// has changed since the run began with it. A file loaded again and again is
// looked up, never looked at again.
bool WatchedFiles::opened(std::string_view path, std::FILE* file) {
  if (has_path(path)) return false;
  Seen s;
  s.path = path;
  s.present = file != nullptr && fstat(fileno(file), &s.st) == 0;
  add(std::move(s));
  return true;
}

// What is there now is what the run could not open: a directory, a file it
// may not read. Only when that changes is there something new to run.
bool WatchedFiles::missing(std::string_view path) {
  if (has_path(path)) return false;
  Seen s;
  s.path = path;
  s.present = stat(s.path.c_str(), &s.st) == 0;
  add(std::move(s));
  return true;
}

bool WatchedFiles::has_path(std::string_view path) const {
  for (const Seen& s : seen_) {
    if (s.path == path) return true;
  }
  return false;
}

bool WatchedFiles::changed() const {
  for (const Seen& s : seen_) {
    struct stat now;
    const bool present = stat(s.path.c_str(), &now) == 0;
    if (present != s.present || (present && !same_state(now, s.st))) return true;
  }
  return false;
}

std::vector<std::string> WatchedFiles::directories() const {
  std::vector<std::string> out;
  auto put = [&](std::string d) {
    if (std::find(out.begin(), out.end(), d) == out.end()) out.push_back(std::move(d));
  };
  for (const Seen& s : seen_) {
    put(directory_of(s.path));
    if (!s.real.empty()) put(directory_of(s.real));
  }
  return out;
}

// The directory by its identity: one directory may go by several names, and
// shares one watch among them.
bool WatchedFiles::has(std::string_view directory, std::string_view name) const {
  struct stat dir;
  if (stat(std::string(directory).c_str(), &dir) != 0) return false;
  auto is = [&](const std::string& path) {
    struct stat where;
    return !path.empty() && name_of(path) == name && stat(directory_of(path).c_str(), &where) == 0 &&
           where.st_dev == dir.st_dev && where.st_ino == dir.st_ino;
  };
  for (const Seen& s : seen_) {
    if (is(s.path) || is(s.real)) return true;
  }
  return false;
}

DirectoryWatch::DirectoryWatch() {
  fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (fd_ < 0) error_ = errno;
}

DirectoryWatch::~DirectoryWatch() {
  if (fd_ >= 0) close(fd_);
}

// A file written and closed, renamed into place or touched: a save. A file
// removed or renamed away is not one by itself (an editor that keeps a backup
// renames the old file away just before it writes the new one). A directory
// watched already keeps its watch; one that cannot be watched (gone, not
// readable) is tried again after the next run.
void DirectoryWatch::add(const std::string& directory) {
  if (fd_ < 0) return;
  const int wd = inotify_add_watch(fd_, directory.c_str(), IN_CLOSE_WRITE | IN_MOVED_TO | IN_ATTRIB);
  // Two names of one directory share its watch; the first name stays.
  if (wd >= 0) directories_.emplace(wd, directory);
}

bool DirectoryWatch::drain(const Saved& saved) {
  if (fd_ < 0) return false;
  bool any = false;
  alignas(struct inotify_event) char events[4096];
  for (;;) {
    const ssize_t n = read(fd_, events, sizeof events);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return any;
    any = true;
    for (ssize_t at = 0; at + static_cast<ssize_t>(sizeof(struct inotify_event)) <= n;) {
      const auto* e = reinterpret_cast<const struct inotify_event*>(events + at);
      at += static_cast<ssize_t>(sizeof(struct inotify_event) + e->len);
      const auto d = directories_.find(e->wd);
      if (saved && e->len > 0 && d != directories_.end()) saved(d->second, std::string_view(e->name));
    }
  }
}

}  // namespace vel::cli
