#pragma once
// An output file written so that nobody ever sees half of it: a regular file
// is written under a fresh name beside the target, made by this program
// alone with O_CREAT|O_EXCL|O_NOFOLLOW (so a link planted there leads
// nowhere, and two programs writing the same target never share it), given
// the target's permission bits, and renamed over the target once complete.
// A device, a pipe or standard output itself is written where it is; a pipe
// without a reader fails at once instead of waiting for one.

#include <string>

namespace vel::platform {

class ReplacingFile {
 public:
  ReplacingFile() = default;
  ~ReplacingFile() { abandon(); }
  ReplacingFile(const ReplacingFile&) = delete;
  ReplacingFile& operator=(const ReplacingFile&) = delete;

  // Opens the file that will become path; false with the system's reason in
  // error when it cannot.
  bool open(const std::string& path, std::string& error);
  // Where the bytes go, once open.
  int fd() const { return fd_; }
  bool in_place() const { return in_place_; }
  // Closes it and puts it in the target's place; false with the reason in
  // error, nothing then left beside the target.
  bool commit(std::string& error);
  // Closes it and removes what was written beside the target.
  void abandon();

 private:
  std::string path_, temporary_;
  int fd_ = -1;
  bool in_place_ = false;
};

// The permission bits a plain create gives a new file, the umask applied.
unsigned new_file_mode();

}  // namespace vel::platform
