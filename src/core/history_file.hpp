#pragma once
// The prompt's line history on disk, shared by every session of the user:
// read when the prompt starts, and each line appended as it is entered, under
// a lock, so that two sessions at once both keep all of their lines; cut to
// the last kHistoryLines lines. A history that cannot be read or written is
// said once, and the prompt goes on without it.

#include <cstddef>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace vel {

inline constexpr size_t kHistoryLines = 1000;

// Where the history is kept: VEL_HISTORY when it is set (empty for nowhere),
// else $XDG_STATE_HOME/vel/history, else ~/.local/state/vel/history; "" for
// nowhere. env looks a variable up (getenv in the program).
std::string history_location(const char* (*env)(const char*));

class HistoryFile {
 public:
  // path: "" for none. Why it cannot be used is said on err.
  HistoryFile(std::string path, std::FILE* err) : path_(std::move(path)), err_(err) {}

  // The lines kept, oldest first, at most kHistoryLines; none when there is
  // no file yet.
  std::vector<std::string> load();
  // Adds one line (without its line end) at the end of the file, making the
  // file and its folders when they are not there yet.
  void append(const char* line, size_t length);

  bool usable() const { return !path_.empty() && !failed_; }

 private:
  void fail(const char* doing, int error);

  std::string path_;
  std::FILE* err_;
  bool failed_ = false;
};

}  // namespace vel
