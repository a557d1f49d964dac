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

// Holds the terminal behind fd in non-canonical, no-echo mode and puts the
// saved mode back when it ends. Signals that end or stop the program restore
// it too, so the terminal is never left in raw mode, and a continue after a
// stop sets raw mode again.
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
// that a signal that ends or stops the program puts it back whatever changed
// it since (the line editor, an input request).
void remember_terminal_mode(int fd);

// Also run whenever a signal restores the terminal (so async-signal-safe only):
// what else the program changed on the terminal, put back. nullptr for none.
void set_terminal_restore_hook(void (*hook)());

// Records that the program now holds the terminal behind fd in the mode it has
// (the line editor has set its own), so that a continue after a stop sets that
// mode again; let_terminal_mode_go ends it.
void hold_terminal_mode(int fd);
void let_terminal_mode_go();

// Installs handlers for SIGINT, SIGTERM, SIGHUP and SIGQUIT. A signal restores
// the terminal at once and asks the program to end with 128 plus its number at
// the next safe point (end_if_signalled), so that the picture is written and
// the files are closed; if that takes more than a few seconds, or a second
// signal comes, the program ends there and then.
// SIGTSTP puts the terminal back as it was found before the program stops, and
// SIGCONT sets the mode held at the time again. SIGPIPE is ignored: a write to
// a reader that went away fails instead (see watch_output). SIGXFSZ is ignored
// too: a write past the file size limit fails with EFBIG.
void install_exit_signals();

// Once a write to out has failed because nobody reads it any more (a pipe
// whose reader closed it), the session's output is lost: the program ends at
// the next safe point as if SIGPIPE had asked it to, with 128 + SIGPIPE.
void watch_output(std::FILE* out);

// The signal that asked the program to end (SIGPIPE once the watched output is
// lost), 0 for none.
int pending_exit_signal();
// Where the signal is kept, for code that must watch it without calling in
// (a lost output shows there only once pending_exit_signal has seen it).
const std::atomic<int>* exit_signal_flag();

// Throws ProgramExit with 128 plus the signal when one asked the program to end.
void end_if_signalled();

}  // namespace vel::platform
