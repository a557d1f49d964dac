#pragma once
// The lines of a session as a person takes them away from the browser's
// page: every line the interpreter runs, as a save file begun at the start
// would record it, but for the loa lines (the loaded file's own lines
// follow them). Kept in a private folder for the session's length.

#include <cstdint>
#include <cstdio>
#include <string>

#include "core/files.hpp"
#include "core/interpreter.hpp"

namespace vel::cli {

class SessionJournal final : public LineJournal {
 public:
  // The file's name as a person saves it.
  static constexpr const char* kName = "session.vel";

  // A journal that cannot be made, or written, is said once on err; the
  // session goes on without it.
  explicit SessionJournal(std::FILE* err);
  ~SessionJournal() override;
  SessionJournal(const SessionJournal&) = delete;
  SessionJournal& operator=(const SessionJournal&) = delete;

  // Where the lines are, "" when nowhere.
  const std::string& path() const { return path_; }
  void line_recorded(const char* line) override;
  // Writes what is held back: lines are written a buffer at a time, or when
  // a line comes a while after the last write, so that a long command file
  // costs no system call per line; the session writes the rest whenever it
  // waits for its console.
  void flush();

 private:
  std::FILE* err_;
  std::string folder_, path_;
  File file_;
  std::string held_;
  int64_t written_ns_ = 0;
};

}  // namespace vel::cli
