#include "core/console.hpp"

#include "platform/terminal.hpp"
#include "platform/terminal_answers.hpp"

#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstring>

namespace vel {

namespace {

// A terminal, a pipe or a socket: a read may wait, and poll says when it
// would not. A file or /dev/null never waits.
bool can_wait(int fd) {
  struct stat st;
  if (isatty(fd) == 1) return true;
  return fstat(fd, &st) == 0 && (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode));
}

}  // namespace

void Console::set_wait_hook(bool (*hook)(void*), void* context) {
  wait_hook_ = hook;
  wait_context_ = context;
  waits_ = hook != nullptr && can_wait(fileno(in_));
  // Unbuffered, so that what the stream holds is what poll sees.
  if (waits_) std::setvbuf(in_, nullptr, _IONBF, 0);
}

bool Console::wait_for_input() {
  if (ended_) return false;
  if (!waits_) return true;
  struct pollfd p = {fileno(in_), POLLIN, 0};
  while (platform::pending_exit_signal() == 0) {
    if (!wait_hook_(wait_context_)) {
      ended_ = true;
      return false;
    }
    // A stop and a continue interrupt the wait; it goes on.
    const int ready = poll(&p, 1, 16);
    if (ready > 0 || (ready < 0 && errno != EINTR)) return true;
  }
  return true;
}

Console::Console(std::FILE* in, std::FILE* out, std::FILE* err, bool out_is_terminal)
    : in_(in), out_(out), err_(err), out_terminal_(out_is_terminal), in_terminal_(platform::is_terminal(in)) {}

bool Console::read_line(char* buffer, int size) {
  std::fflush(out_);
  if (!wait_for_input()) return false;
  if (platform::pending_exit_signal() != 0) return false;
  if (std::fgets(buffer, size, in_) == nullptr) return false;
  // In the terminal's own line mode an answer arrives inside the line.
  if (in_terminal_) buffer[platform::strip_terminal_answers(buffer, std::strlen(buffer))] = '\0';
  return true;
}

bool Console::read_command_line(const char* prompt, char* buffer, int size) {
  if (ended_) return false;
  std::fputs(prompt, out_);
  if (read_line(buffer, size)) return true;
  if (std::feof(in_) != 0) end_prompt_line();
  return false;
}

void Console::end_prompt_line() {
  if (!in_terminal_ || !out_terminal_ || platform::pending_exit_signal() != 0) return;
  std::fputc('\n', out_);
  std::fflush(out_);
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
