#pragma once
// The terminal as the machine's screen and keyboard: size and cursor
// inquiries, and the guard that puts it back the way it was found.

#include <atomic>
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

// Also run whenever a signal restores the terminal (so async-signal-safe only):
// what else the program changed on the terminal, put back. nullptr for none.
void set_terminal_restore_hook(void (*hook)());

// Installs handlers for SIGINT, SIGTERM and SIGHUP. A signal restores the
// terminal at once and asks the program to end with 128 plus its number at the
// next safe point (end_if_signalled), so that the picture is written and the
// files are closed; if that takes more than a few seconds, or a second signal
// comes, the program ends there and then.
void install_exit_signals();

// The signal that asked the program to end, 0 for none.
int pending_exit_signal();
// Where the signal is kept, for code that must watch it without calling in.
const std::atomic<int>* exit_signal_flag();

// Throws ProgramExit with 128 plus the signal when one asked the program to end.
void end_if_signalled();

}  // namespace vel::platform
