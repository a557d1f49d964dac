#include "core/console.hpp"

#include <cstdarg>

namespace vel {

bool Console::read_line(char* buffer, int size) {
  std::fflush(out_);
  return std::fgets(buffer, size, in_) != nullptr;
}

bool Console::read_command_line(const char* prompt, char* buffer, int size) {
  std::fputs(prompt, out_);
  return read_line(buffer, size);
}

void Console::print(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vfprintf(out_, format, args);
  va_end(args);
}

void Console::diagnose(const char* format, ...) {
  std::fflush(out_);
  std::fputs("vel: ", err_);
  va_list args;
  va_start(args, format);
  std::vfprintf(err_, format, args);
  va_end(args);
  std::fputc('\n', err_);
  std::fflush(err_);
}

}  // namespace vel
