/*
 * Finds files by their place relative to the running program, read from /proc/self/exe, so the
 * current folder plays no part.
 */
#include "platform/program_path.hpp"

#include <sys/stat.h>
#include <unistd.h>

namespace vel::platform {

std::string program_folder() {
  char exe[4096];
  const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (n <= 0) return "";
  // readlink() adds no terminator, so the length comes from its result.
  const std::string path(exe, static_cast<size_t>(n));
  // The slash is kept for appending names: /usr/bin/vel gives /usr/bin/.
  return path.substr(0, path.rfind('/') + 1);
}

std::string find_beside_program(std::initializer_list<const char*> relative) {
  const std::string folder = program_folder();
  if (folder.empty()) return "";
  for (const char* r : relative) {
    const std::string path = folder + r;
    struct stat st;
    if (stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return path;
  }
  return "";
}

}  // namespace vel::platform
