#pragma once
// The alpha (text) screen is the terminal on standard output: escapes 1 to 16
// become VT100/ANSI sequences or answers, and cursor text reaches it as
// printable characters only. When standard output is not a terminal they
// write nothing, so piped output stays clean text. A view's console (a
// SessionLink) is sent them too, terminal or not.

#include <cstddef>
#include <cstdio>
#include <string>

#include "base/request.hpp"
#include "base/session_link.hpp"

namespace vel::driver {

class AlphaScreen {
 public:
  AlphaScreen(std::FILE* out, bool is_terminal) : out_(out), terminal_(is_terminal) {}
  virtual ~AlphaScreen() = default;

  // Where the sequences go besides the terminal; nullptr for nowhere.
  void set_mirror(SessionLink* mirror) { mirror_ = mirror; }

  void inquire_character_cells(const Request&, Reply&);
  void exit_alpha_mode(const Request&, Reply&) {}
  void enter_alpha_mode(const Request&, Reply&) {}
  void cursor_up(const Request&, Reply&) { emit("\x1b[A"); }
  void cursor_down(const Request&, Reply&) { emit("\x1b[B"); }
  void cursor_right(const Request&, Reply&) { emit("\x1b[C"); }
  void cursor_left(const Request&, Reply&) { emit("\x1b[D"); }
  void cursor_home(const Request&, Reply&) { emit("\x1b[H"); }
  void erase_to_end_of_screen(const Request&, Reply&) { emit("\x1b[J"); }
  void erase_to_end_of_line(const Request&, Reply&) { emit("\x1b[K"); }
  void set_cursor_address(const Request&, Reply&);
  void cursor_text(const Request&, Reply&);
  void reverse_video_on(const Request&, Reply&) { emit("\x1b[7m"); }
  void reverse_video_off(const Request&, Reply&) { emit("\x1b[27m"); }
  void inquire_cursor_address(const Request&, Reply&);
  void inquire_tablet_status(const Request&, Reply&);

 protected:
  // The terminal's size and cursor; overridden by tests.
  virtual bool terminal_size(int& rows, int& columns);
  virtual bool cursor_position(int& row, int& column);

 private:
  bool emits() const { return terminal_ || mirror_ != nullptr; }
  void emit(const char* sequence) { emit(sequence, std::char_traits<char>::length(sequence)); }
  void emit(const char* bytes, size_t length);
  std::FILE* out_;
  bool terminal_;
  SessionLink* mirror_ = nullptr;
};

}  // namespace vel::driver
