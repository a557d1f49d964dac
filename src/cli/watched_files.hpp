#pragma once
// What a watched run read: each command file as it was when the run opened
// it (or that it was missing), so that a wait can tell a save from anything
// else that happens in the same directories; and the directories' watch.

#include <sys/stat.h>

#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace vel::cli {

class WatchedFiles {
 public:
  void clear() { seen_.clear(); }
  // The run opened path as file; what it is now is what the run read. True
  // when the run had not seen path before.
  bool opened(std::string_view path, std::FILE* file);
  // The run asked for path and could not open it: whatever is there (or that
  // nothing is) is what the run found. True when the run had not seen path
  // before.
  bool missing(std::string_view path);
  // Some file is no longer what the run found: written, renamed over, made or
  // removed since. A file the run itself wrote before it read it counts as
  // read, so a file that loads what it records does not run for ever.
  bool changed() const;
  // Where they are, and where the links among them lead, each once.
  std::vector<std::string> directories() const;
  // One of them is name in directory (by any of the directory's names), by
  // its path or by where its link leads.
  bool has(std::string_view directory, std::string_view name) const;

 private:
  struct Seen {
    std::string path;
    bool present = false;
    struct stat st {};
    std::string real;  // where the path leads, when it leads anywhere
  };
  bool has_path(std::string_view path) const;
  void add(Seen seen);
  std::vector<Seen> seen_;
};

// Wakes a wait when a file is saved in the directories it watches (inotify,
// which sees an editor's write-and-rename as well as a write in place).
// Without inotify the waiter looks for changes itself.
class DirectoryWatch {
 public:
  DirectoryWatch();
  ~DirectoryWatch();
  DirectoryWatch(const DirectoryWatch&) = delete;
  DirectoryWatch& operator=(const DirectoryWatch&) = delete;

  // -1 when inotify is not to be had (errno said why at the start).
  int fd() const { return fd_; }
  int error() const { return error_; }
  void add(const std::string& directory);
  // Reads what has come, handing each file saved to saved (its directory as
  // add was given it, and its name); true when anything had come.
  using Saved = std::function<void(const std::string& directory, std::string_view name)>;
  bool drain(const Saved& saved = {});

 private:
  int fd_ = -1;
  int error_ = 0;
  std::map<int, std::string> directories_;  // by watch descriptor
};

}  // namespace vel::cli
