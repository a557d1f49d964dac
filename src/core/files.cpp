#include "core/files.hpp"

#include <sys/stat.h>

namespace vel {

File open_text_file(const char* name, const char* mode) {
  struct stat st;
  // A directory opens for reading on this system; it is no command file.
  if (stat(name, &st) == 0 && S_ISDIR(st.st_mode)) return File();
  File f(std::fopen(name, mode));
  if (f && mode[0] == 'r') std::setvbuf(f.get(), nullptr, _IOFBF, 1 << 16);
  return f;
}

}  // namespace vel
