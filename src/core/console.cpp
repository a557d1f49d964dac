#include "core/console.hpp"

#include "platform/terminal.hpp"
#include "platform/terminal_answers.hpp"

#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <string>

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
  if (link_waits() || !waits_) return true;
  struct pollfd p = {fileno(in_), POLLIN, 0};
  while (platform::pending_exit_signal() == 0) {
    if (!wait_hook_(wait_context_)) {
      ended_ = true;
      return false;
    }
    // The hook is where the view takes in the lines typed there.
    if (link_waits()) return true;
    // A stop and a continue interrupt the wait; it goes on.
    const int ready = poll(&p, 1, 16);
    if (ready > 0 || (ready < 0 && errno != EINTR)) return true;
  }
  return true;
}

Console::Console(std::FILE* in, std::FILE* out, std::FILE* err, bool out_is_terminal)
    : in_(in), out_(out), err_(err), out_terminal_(out_is_terminal), in_terminal_(platform::is_terminal(in)) {}

bool Console::take_link_line() {
  if (link_ == nullptr || !link_->has_line() || !link_->next_line(link_line_)) return false;
  size_t kept = 0;
  for (const char c : link_line_) {
    if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7F) link_line_[kept++] = c;
  }
  link_line_.resize(kept);
  link_line_.push_back('\n');
  link_offset_ = 0;
  return true;
}

bool Console::read_line(char* buffer, int size) {
  std::fflush(out_);
  if (!wait_for_input()) return false;
  if (platform::pending_exit_signal() != 0) return false;
  if (link_offset_ < link_line_.size() || take_link_line()) {
    // As fgets hands out a line: up to size - 1 bytes, the line end the last.
    int n = 0;
    unsigned char c = 0;
    while (n < size - 1 && c != '\n' && link_byte(c)) buffer[n++] = static_cast<char>(c);
    buffer[n] = '\0';
    // Shown as the terminal shows a line typed on it.
    if (out_terminal_) std::fputs(buffer, out_);
    mirror(buffer, static_cast<size_t>(n));
    return true;
  }
  if (std::fgets(buffer, size, in_) == nullptr) return false;
  // In the terminal's own line mode an answer arrives inside the line.
  if (in_terminal_) buffer[platform::strip_terminal_answers(buffer, std::strlen(buffer))] = '\0';
  mirror(buffer, std::strlen(buffer));
  return true;
}

bool Console::read_command_line(const char* prompt, char* buffer, int size) {
  if (ended_) return false;
  write(prompt);
  if (read_line(buffer, size)) return true;
  if (std::feof(in_) != 0) end_prompt_line();
  return false;
}

void Console::end_prompt_line() {
  if (!in_terminal_ || !out_terminal_ || platform::pending_exit_signal() != 0) return;
  put('\n');
  std::fflush(out_);
}

void Console::print(const char* format, ...) {
  va_list args;
  va_start(args, format);
  if (link_ == nullptr) {
    std::vfprintf(out_, format, args);
    va_end(args);
    return;
  }
  // Formatted once for both; only a text longer than a line or two takes
  // memory of its own.
  va_list again;
  va_copy(again, args);
  char text[2048];
  const int n = std::vsnprintf(text, sizeof text, format, args);
  if (n >= 0 && static_cast<size_t>(n) < sizeof text) {
    write(text, static_cast<size_t>(n));
  } else if (n > 0) {
    std::string longer(static_cast<size_t>(n) + 1, '\0');
    std::vsnprintf(longer.data(), longer.size(), format, again);
    write(longer.data(), static_cast<size_t>(n));
  }
  va_end(again);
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
