#pragma once
// Where a command file went wrong, for every front end: the reporter that
// names each failed line on standard error; and what the interpreter says,
// read line by line: a stream that passes its text on and hands each whole
// line to a listener, and the reports that mean a line failed.

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "core/interpreter.hpp"

namespace vel::cli {

class LineTee {
 public:
  using Listener = std::function<void(std::string_view line)>;
  // through: where the text goes on, flushed at each write; nullptr for
  // nowhere. Each line reaches the listener without its line end.
  LineTee(std::FILE* through, Listener listener);
  // A last line without a line end is handed on too.
  ~LineTee();
  LineTee(const LineTee&) = delete;
  LineTee& operator=(const LineTee&) = delete;

  // Unbuffered, so that its text keeps its place among other writes to the
  // same place.
  std::FILE* stream() const { return stream_; }

 private:
  static ssize_t write(void* cookie, const char* data, size_t size);

  std::FILE* through_;
  Listener listener_;
  std::string pending_;  // the line being written
  std::FILE* stream_ = nullptr;
};

// True for the interpreter's report of a line it could not carry out: an
// unknown command, a file it cannot open, load or record into, text without
// its slash.
bool is_failure_report(std::string_view line);

// The file named by a "can't open file NAME" report (a command file that loa
// or the start could not open, or a save file sav could not); empty for any
// other line.
std::string_view unopened_file(std::string_view line);

// Names each line of a command file the interpreter could not carry out, as
// "vel: house.vel:3: Unknown command: fxo 5", and each line too long for the
// line buffer; once a run however often a loop comes back to it. Lines typed
// at the prompt are not named. Told of the command files as their observer
// (then passing everything on to next), or by a front end that follows them.
// Costs nothing on a line that runs well.
class LineReporter final : public CommandFileObserver {
 public:
  // main_file: the command file named at the start, for a failure before it
  // is open; nullptr for none.
  LineReporter(std::FILE* err, const char* main_file, CommandFileObserver* next = nullptr);

  void opened(const char* path, std::FILE* file) override;
  void before_line(const char* line, uint32_t number) override;
  void typed_line(const char* line) override;
  // "vel: cannot open house.vel: No such file or directory".
  void not_opened(const char* path, int error) override;
  void failed(const char* report) override;
  void long_line() override;

  // The command file's line that runs failed for why, or before any line
  // runs, the start.
  void fail(std::string_view why);
  // The run has loaded again a file it had loaded: it may come back to the
  // lines named.
  void looped() { looped_ = true; }
  // No line runs any more.
  void finished() { line_ = 0; }

  // A line of a command file runs (rather than a typed one, or none).
  bool in_line() const { return line_ != 0 && !typed_; }
  bool failed_any() const { return failed_line_ >= 0; }
  // The first line that failed; 0 for the start.
  long failed_line() const { return failed_line_; }

 private:
  // True when the line was named before, in a run that loops; else notes it.
  bool named_again(uint64_t what);
  uint64_t key(bool cut) const;

  std::FILE* err_;
  std::string main_;
  CommandFileObserver* next_;
  std::vector<std::string> files_;  // the command files opened, each once
  size_t file_ = 0;                 // files_[file_ - 1] is being read; 0: none
  uint32_t line_ = 0;
  const char* text_ = nullptr;  // the line as the interpreter holds it while it runs
  bool typed_ = false;
  bool looped_ = false;
  long failed_line_ = -1;
  std::unordered_set<uint64_t> named_;  // the lines named so far, by key()
};

}  // namespace vel::cli
