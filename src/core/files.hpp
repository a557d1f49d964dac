#pragma once
// Text files as the control commands open them, the reading of the command
// file and the writes of the save file.

#include <cstddef>
#include <cstdio>
#include <memory>

namespace vel {

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// The command file: the open file, and the lines read from it ahead, from
// its descriptor in large reads (the stream itself is never read). Taking a
// new file drops what was read ahead of the old one.
class CommandFile {
 public:
  CommandFile& operator=(File f) {
    file_ = std::move(f);
    next_ = end_ = 0;
    return *this;
  }
  explicit operator bool() const { return file_ != nullptr; }
  std::FILE* get() const { return file_.get(); }
  void reset() { *this = File(); }

  // Reads the next line as fgets would into line (size bytes): up to and
  // with its "\n", at most size - 1 characters, then a NUL. Returns how many
  // characters it read, 0 at the end of the file (or on a read error).
  size_t read_line(char* line, size_t size);

 private:
  // read_line when the line may need more read ahead.
  size_t read_line_refilling(char* line, size_t size);
  // Moves the next n bytes into line, with a NUL after them; returns n.
  size_t take(char* line, size_t n);
  // Reads more after the bytes kept; false when nothing more came.
  bool refill();

  static constexpr size_t kBufferSize = size_t{1} << 16;
  File file_;
  std::unique_ptr<char[]> buffer_;  // made at the first read
  size_t next_ = 0, end_ = 0;       // the bytes read and not yet taken
};

// Opens a regular file (mode "r", "w" or "a"); a directory or any other
// failure gives an empty File, with errno saying why.
File open_text_file(const char* name, const char* mode);

// Writes text and one "\n" at the end of a save file with a single write when
// there is room, straight to the descriptor: the stream never holds part of a
// line, so the file holds whole lines however the program ends. When the
// write fails the file is cut back to where the line began and errno says why.
// text holds at most kLineBufferSize - 1 characters (more are cut).
bool append_line(std::FILE* file, const char* text, size_t length);

// For a save file opened to append to: when it does not end with a line end
// (its last line cut by a kill), writes one, so that the lines appended start
// on a line of their own; the cut line stays as it is. False, with errno,
// when that write fails. name is the file's, to read its last character by.
bool end_with_line_end(std::FILE* file, const char* name);

// True when both streams, or the named file and the stream, are one file
// (device and inode), by whatever path each was reached.
bool same_file(std::FILE* a, std::FILE* b);
bool same_file(const char* name, std::FILE* file);

// True when lines written to the named file would come back through input:
// it is the same file, and a file or a pipe, not a terminal or another
// device, which keep what is written apart from what is read.
bool reads_back(const char* name, std::FILE* input);

}  // namespace vel
