#pragma once
// What a shell command writes on its standard output, byte for byte: for the
// tests that read a tool's answer (man, tmux, xdotool, the program itself).

#include <cstdio>
#include <string>

namespace vel::testing {

inline std::string shell_output(const std::string& command) {
  std::string out;
  if (std::FILE* p = popen(command.c_str(), "r")) {
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
  }
  return out;
}

}  // namespace vel::testing
