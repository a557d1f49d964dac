#pragma once
// The terminal as a view, for a console without a window: the picture drawn
// on the terminal the console runs in, pinned at the top left with the
// console scrolling beneath it (terminal_layout.hpp), and the terminal's keys
// and mouse clicks as its events.
//   drawing:  show() only remembers the picture; it is drawn at an update,
//             when a crosshair, the echo or the title changes, before every
//             wait for input, at flush() and at the end: at most once a frame,
//             one that comes sooner waiting for the rest of the frame. Each
//             drawing puts the console's cursor back where it was.
//   input:    while a request waits the terminal is in raw mode with SGR
//             mouse reports on and the text cursor hidden; all of it is put
//             back when the wait ends, on a terminating signal too. flush()
//             never reads the terminal, so the console's keys stay its own.
//   leaving:  closing the workstation or ending the program gives the console
//             the whole terminal back; the last picture stays where it is.

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "driver/view/terminal/picture_scaler.hpp"
#include "driver/view/terminal/terminal_events.hpp"
#include "driver/view/terminal/terminal_format.hpp"
#include "driver/view/terminal/terminal_layout.hpp"
#include "driver/view/event_view.hpp"
#include "platform/clock.hpp"

namespace vel::driver::terminal {

class ChafaEncoder;

struct TerminalSetup {
  std::FILE* out = nullptr;  // where the picture is drawn
  int input = -1;            // where keys and mouse reports come from; -1 for nowhere
  Format format = Format::symbols;
  bool basic_blocks = false;  // see ChafaEncoder
  // out is the terminal a person looks at: mouse reports are asked for and
  // the text cursor is hidden while input waits.
  bool interactive = false;
  // The terminal's size when out cannot be asked (a file, a pipe).
  TerminalGeometry assumed;
  // What frames and the rest of a cut-off key sequence are told by.
  EventView::Clock clock = platform::coarse_now_ns;
};

class TerminalView final : public EventView {
 public:
  explicit TerminalView(const TerminalSetup& setup);
  ~TerminalView() override;
  TerminalView(const TerminalView&) = delete;
  TerminalView& operator=(const TerminalView&) = delete;

  bool open(int width, int height) override;
  void close() override;
  // Open for input: false without a terminal to read, so that input requests
  // go to the next source.
  bool is_open() const override { return open_ && input_ >= 0; }
  PictureSize size() const override { return {width_, height_}; }
  void show(const Picture& picture, bool now) override;
  void flush() override;
  // Draws what is pending, as flush does; the terminal is never closed.
  bool idle() override {
    flush();
    return true;
  }
  void show_echo(const Picture* echo) override;
  void set_crosshair(Crosshair which, bool shown, PicturePoint at) override;
  // Not drawn: a sketch's thin outline does not survive the terminal's coarse
  // cells; the crosshair and the status row say where and what.
  void set_overlay(const Overlay*) override {}
  // Shown on the status row under the picture.
  void set_title(const char* title) override;
  void wait_event(ViewEvent& event) override;
  // The bytes of a sequence not yet ended go too.
  void discard_events() override;

 private:
  class Waiting;
  bool pending() const { return dirty_ || picture_.changes != shown_changes_; }
  // What the terminal sent meanwhile, read while events are not waiting
  // already.
  void gather() override;
  TerminalGeometry measure() const;
  void present();
  void present_soon();
  void place(const Layout& layout, std::string& o);
  // The console's cursor, from 1, as the terminal answers; false when it
  // does not in time (or is no terminal a person looks at).
  bool ask_cursor(int& row, int& column);
  bool keys_waiting() const;
  void notice_resize();
  void draw_picture(const Picture& p, std::string& o);
  void draw_status(std::string& o) const;
  void leave();
  void write(std::string_view bytes);
  // Reads what the terminal sent within timeout_ms; false when nothing came.
  bool read_input(int timeout_ms);
  void decode(bool complete);
  void admit(TerminalEvent& t);

  std::FILE* out_;
  int input_;
  Format format_;
  bool interactive_;
  TerminalGeometry assumed_;
  std::unique_ptr<ChafaEncoder> encoder_;

  bool open_ = false;
  int width_ = 0, height_ = 0;
  Picture picture_;
  const Picture* echo_ = nullptr;
  bool dirty_ = false;  // something besides the picture changed (crosshair, echo)
  uint64_t shown_changes_ = ~uint64_t{0};
  int64_t last_present_ns_ = 0;
  CrosshairMark marks_[2];
  std::string title_;
  bool title_dirty_ = false;

  bool placed_ = false;   // the picture's rows are set apart from the console's
  bool waiting_ = false;  // an input request waits, the terminal in raw mode
  Layout layout_;
  std::vector<uint8_t> rgba_;
  std::string bytes_;

  // Bytes read but not yet decoded: the start of a sequence waiting for its end.
  unsigned char input_bytes_[256] = {};
  size_t input_length_ = 0;
  int64_t input_since_ns_ = 0;
};

// The terminal view on standard output, reading the controlling terminal when
// standard output is a terminal, in the format the terminal and VEL_TERMINAL
// choose. Standard output that is no terminal (a file, a pipe) still gets the
// picture's bytes, for an 80 x 24 terminal unless LINES and COLUMNS say
// otherwise. nullptr, said on err when err is not nullptr, in a build without
// libchafa (in terminal_view_missing()'s words) or when the library cannot be
// loaded.
std::unique_ptr<View> make_terminal_view(std::FILE* err);

// Why this build has no terminal view; nullptr when it has one.
const char* terminal_view_missing();

}  // namespace vel::driver::terminal
