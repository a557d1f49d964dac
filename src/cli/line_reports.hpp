#pragma once
// What the interpreter says, read line by line, for the front ends that tell
// where a command file went wrong: a stream that passes its text on and hands
// each whole line to a listener, and the reports that mean a line failed.

#include <cstdio>
#include <functional>
#include <string>
#include <string_view>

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

}  // namespace vel::cli
