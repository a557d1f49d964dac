#pragma once
// The terminal as the machine's screen and keyboard: size and cursor
// inquiries, and the guard that puts it back the way it was found.

#include <cstdio>

namespace vel::platform {

bool is_terminal(std::FILE* stream);

// Rows and columns of the terminal behind stream.
bool terminal_size(std::FILE* stream, int& rows, int& columns);

// Asks the controlling terminal where its cursor is (rows and columns from 1);
// false when it does not answer within a short time.
bool query_cursor_position(int& row, int& column);

// The controlling terminal, opened once; -1 when there is none.
int controlling_terminal();

// Runs fn with the controlling terminal in non-canonical, no-echo mode and puts
// the saved mode back before returning. Signals that end the program restore
// it too, so the terminal is never left in raw mode.
class RawModeScope {
 public:
  explicit RawModeScope(int fd);
  ~RawModeScope();
  RawModeScope(const RawModeScope&) = delete;
  RawModeScope& operator=(const RawModeScope&) = delete;
  bool active() const { return active_; }

 private:
  int fd_;
  bool active_ = false;
};

// Remembers the mode of the terminal behind fd as the program found it, so
// that a signal that ends the program puts it back whatever changed it since
// (the line editor, an input request).
void remember_terminal_mode(int fd);

// Installs handlers for SIGINT, SIGTERM and SIGHUP that restore the terminal
// and end the program with 128 plus the signal number. before_exit, when set,
// runs first; it must be async-signal-safe.
void install_exit_signals(void (*before_exit)(int signal) = nullptr);

}  // namespace vel::platform
