#include "core/console.hpp"

#include "platform/terminal.hpp"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>

namespace vel {

void Console::set_wait_hook(void (*hook)(void*), void* context) {
  wait_hook_ = hook;
  wait_context_ = context;
  // Unbuffered, so that what the terminal holds is what poll sees.
  if (hook != nullptr && isatty(fileno(in_)) == 1) std::setvbuf(in_, nullptr, _IONBF, 0);
}

void Console::wait_for_input() {
  if (wait_hook_ == nullptr || isatty(fileno(in_)) != 1) return;
  struct pollfd p = {fileno(in_), POLLIN, 0};
  while (platform::pending_exit_signal() == 0) {
    wait_hook_(wait_context_);
    // A stop and a continue interrupt the wait; it goes on.
    const int ready = poll(&p, 1, 16);
    if (ready > 0 || (ready < 0 && errno != EINTR)) return;
  }
}

bool Console::read_line(char* buffer, int size) {
  std::fflush(out_);
  wait_for_input();
  if (platform::pending_exit_signal() != 0) return false;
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
