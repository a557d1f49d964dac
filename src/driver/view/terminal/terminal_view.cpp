#include "driver/view/terminal/terminal_view.hpp"

#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <optional>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "driver/view/terminal/chafa_encoder.hpp"
#include "platform/program_exit.hpp"
#include "platform/terminal.hpp"
#include "platform/terminal_answers.hpp"

namespace vel::driver::terminal {
namespace {

// A terminal takes far longer than a window to take in a picture.
constexpr int64_t kFrameNs = 33'000'000;
constexpr int kAnswerWaitMs = 200;  // how long the terminal may take to answer a query

constexpr const char* kSaveCursor =
    "\x1b"
    "7";
constexpr const char* kRestoreCursor =
    "\x1b"
    "8";
// Button presses and drags, reported in SGR form; and the text cursor hidden.
constexpr char kBeginInput[] = "\x1b[?1000h\x1b[?1002h\x1b[?1006h\x1b[?25l";
constexpr char kEndInput[] = "\x1b[?1006l\x1b[?1002l\x1b[?1000l\x1b[?25h";
// The whole terminal scrolls again; the cursor stays where the console left it.
constexpr char kWholeScreen[] =
    "\x1b"
    "7\x1b[r\x1b"
    "8";
constexpr const char* kDeleteKittyImages = "\x1b_Ga=d\x1b\\";

// Where a terminating signal puts the terminal back: the mouse, the cursor
// and the scrolling rows as a wait and leaving would.
std::atomic<int> restore_fd{-1};

void restore_on_signal() {
  const int fd = restore_fd.load();
  if (fd < 0) return;
  for (const auto& bytes : {std::string_view(kEndInput), std::string_view(kWholeScreen)}) {
    const ssize_t ignored = ::write(fd, bytes.data(), bytes.size());
    (void)ignored;
  }
}

void append_cursor_to(std::string& o, int row, int column) {
  char at[32];
  std::snprintf(at, sizeof at, "\x1b[%d;%dH", row, column);
  o += at;
}

void append_scroll_region(std::string& o, int top, int bottom) {
  char region[32];
  std::snprintf(region, sizeof region, "\x1b[%d;%dr", top, bottom);
  o += region;
}

}  // namespace

// Raw mode and the mouse for the length of one wait, whichever way it ends.
class TerminalView::Waiting {
 public:
  explicit Waiting(TerminalView& view) : view_(view), raw_(view.input_) {
    view_.waiting_ = true;
    if (view_.interactive_) view_.write(kBeginInput);
  }
  ~Waiting() {
    if (view_.interactive_) view_.write(kEndInput);
    view_.waiting_ = false;
  }
  Waiting(const Waiting&) = delete;
  Waiting& operator=(const Waiting&) = delete;

 private:
  TerminalView& view_;
  platform::RawModeScope raw_;
};

TerminalView::TerminalView(const TerminalSetup& setup)
    : EventView(setup.clock),
      out_(setup.out),
      input_(setup.input),
      format_(setup.format),
      interactive_(setup.interactive),
      assumed_(setup.assumed),
      encoder_(std::make_unique<ChafaEncoder>(setup.format, setup.basic_blocks)) {}

TerminalView::~TerminalView() {
  if (open_ && pending()) present();
  leave();
}

TerminalGeometry TerminalView::measure() const {
  struct winsize ws;
  const int fd = fileno(out_);
  if (fd < 0 || ioctl(fd, TIOCGWINSZ, &ws) != 0 || ws.ws_row == 0 || ws.ws_col == 0) return assumed_;
  TerminalGeometry g;
  g.rows = ws.ws_row;
  g.columns = ws.ws_col;
  if (ws.ws_xpixel > 0 && ws.ws_ypixel > 0) {
    g.cell_width = ws.ws_xpixel / ws.ws_col;
    g.cell_height = ws.ws_ypixel / ws.ws_row;
  }
  return g;
}

bool TerminalView::open(int width, int height) {
  open_ = true;
  width_ = width;
  height_ = height;
  shown_changes_ = ~uint64_t{0};
  return true;
}

void TerminalView::close() {
  if (open_ && pending()) present();
  leave();
  open_ = false;
  EventView::discard_events();
}

void TerminalView::write(std::string_view bytes) {
  std::fwrite(bytes.data(), 1, bytes.size(), out_);
  std::fflush(out_);
}

bool TerminalView::ask_cursor(int& row, int& column) {
  if (!interactive_ || input_ < 0) return false;
  std::optional<platform::RawModeScope> raw;
  if (!waiting_) {
    raw.emplace(input_);
    // A line half typed in the terminal's line mode is readable now: it is
    // left for the console, and this time the cursor goes unasked.
    if (!raw->active() || keys_waiting()) return false;
  }
  // The console's text still buffered moves the cursor too.
  std::fflush(out_);
  char answer[32];
  if (platform::ask_terminal(input_, platform::TerminalQuery::cursor_position, kAnswerWaitMs, answer, sizeof answer) ==
      0) {
    return false;
  }
  return std::sscanf(answer, "\x1b[%d;%dR", &row, &column) == 2;
}

bool TerminalView::keys_waiting() const {
  struct pollfd p = {input_, POLLIN, 0};
  return input_ >= 0 && poll(&p, 1, 0) > 0;
}

// The first time, the screen is scrolled clear (what it held goes into the
// terminal's history) and the console starts under the picture. On a new size
// the console's lines and its cursor are kept, moved under the new picture
// (terminal_layout.hpp), and the rest above them is cleared; a terminal that
// does not say where its cursor is has the old picture's rows cleared.
void TerminalView::place(const Layout& l, std::string& o) {
  int cursor_row = 0, cursor_column = 0;
  if (!placed_) {
    append_cursor_to(o, 999, 1);
    o.append(static_cast<size_t>(l.rows), '\n');
    append_scroll_region(o, l.console_top, l.rows);
    append_cursor_to(o, l.console_top, 1);
  } else if (ask_cursor(cursor_row, cursor_column)) {
    if (format_ == Format::kitty) o += kDeleteKittyImages;
    const ConsoleMove m = move_console(layout_, l, cursor_row);
    if (m.down > 0) {
      append_scroll_region(o, m.first_row, l.rows);
      append_cursor_to(o, m.first_row, 1);
      o += "\x1b[" + std::to_string(m.down) + "L";
    }
    for (int row = 1; row < m.first_row + m.down; ++row) {
      append_cursor_to(o, row, 1);
      o += "\x1b[2K";
    }
    append_scroll_region(o, l.console_top, l.rows);
    append_cursor_to(o, m.cursor_row, cursor_column);
  } else {
    o += kSaveCursor;
    if (format_ == Format::kitty) o += kDeleteKittyImages;
    for (int row = 1; row <= std::max(layout_.status_row, l.status_row); ++row) {
      append_cursor_to(o, row, 1);
      o += "\x1b[2K";
    }
    append_scroll_region(o, l.console_top, l.rows);
    o += kRestoreCursor;
  }
  placed_ = true;
  layout_ = l;
  if (interactive_) {
    restore_fd.store(fileno(out_));
    platform::set_terminal_restore_hook(restore_on_signal);
  }
}

void TerminalView::draw_picture(const Picture& p, std::string& o) {
  const Layout& l = layout_;
  const bool symbols = format_ == Format::symbols;
  // In symbols a crosshair is a quarter of a cell thick, the finest line a
  // block symbol draws on every terminal.
  const ScaledSize size{l.pixel_width, l.pixel_height, symbols ? kSymbolCellPixels / 4 : 1,
                        symbols ? kSymbolCellPixels : 0};
  scale_picture(p, size, marks_, rgba_);
  const std::string& image = encoder_->encode(rgba_.data(), l.pixel_width, l.pixel_height, l.picture_columns,
                                              l.picture_rows, l.cell_width, l.cell_height);
  if (!symbols) {
    if (format_ == Format::kitty) o += kDeleteKittyImages;
    append_cursor_to(o, 1, 1);
    o += image;
    return;
  }
  // One row of symbols a line, each put at its own row: the terminal never
  // has to wrap or scroll.
  size_t start = 0;
  for (int row = 1; row <= l.picture_rows && start <= image.size(); ++row) {
    size_t end = image.find('\n', start);
    if (end == std::string::npos) end = image.size();
    append_cursor_to(o, row, 1);
    o.append(image, start, end - start);
    start = end + 1;
  }
}

void TerminalView::draw_status(std::string& o) const {
  append_cursor_to(o, layout_.status_row, 1);
  o += "\x1b[2K";
  const size_t room = static_cast<size_t>(std::max(layout_.columns - 1, 0));
  for (size_t i = 0; i < title_.size() && i < room; ++i) {
    const unsigned char c = static_cast<unsigned char>(title_[i]);
    o += c >= 0x20 && c != 0x7F ? static_cast<char>(c) : '?';
  }
}

void TerminalView::present() {
  const Picture& p = echo_ != nullptr ? *echo_ : picture_;
  const bool picture_changed = pending();
  dirty_ = false;
  shown_changes_ = picture_.changes;
  last_present_ns_ = now_ns();
  if (!open_ || p.indices == nullptr || p.width != width_ || p.height != height_) return;
  const Layout l = lay_out(measure(), format_, width_, height_);
  bytes_.clear();
  const bool new_layout = !placed_ || l != layout_;
  // Where the console's cursor is is asked of the terminal: not while keys
  // wait to be read, which the answer's reader would take. Once they are
  // read, the next drawing places it.
  if (placed_ && new_layout && interactive_ && keys_waiting()) {
    dirty_ = true;
    return;
  }
  if (new_layout) place(l, bytes_);
  bytes_ += kSaveCursor;
  if (new_layout || picture_changed) draw_picture(p, bytes_);
  if (new_layout || title_dirty_) draw_status(bytes_);
  title_dirty_ = false;
  bytes_ += kRestoreCursor;
  write(bytes_);
}

void TerminalView::leave() {
  if (!placed_) return;
  placed_ = false;
  write(kWholeScreen);
  restore_fd.store(-1);
}

// Drawn now unless events are waiting: the wait that takes them draws once
// they are done. Drawings come at most once a frame; one sooner waits for
// the rest of the frame (a terminal cannot show more anyway).
void TerminalView::present_soon() {
  if (!open_ || events_waiting()) return;
  const int64_t early_ns = last_present_ns_ + kFrameNs - now_ns();
  if (early_ns > 0) {
    const struct timespec rest = {0, static_cast<long>(early_ns)};
    nanosleep(&rest, nullptr);
  }
  present();
}

void TerminalView::show(const Picture& picture, bool now) {
  picture_ = picture;
  if (now && pending()) present_soon();
}

// A terminal that changed size is drawn anew for it.
void TerminalView::notice_resize() {
  if (placed_ && lay_out(measure(), format_, width_, height_) != layout_) dirty_ = true;
}

void TerminalView::flush() {
  if (!open_) return;
  notice_resize();
  if (pending() || title_dirty_) present_soon();
}

void TerminalView::show_echo(const Picture* echo) {
  echo_ = echo;
  dirty_ = true;
  present_soon();
}

void TerminalView::set_crosshair(Crosshair which, bool shown, PicturePoint at) {
  CrosshairMark& m = marks_[which == Crosshair::locator ? 0 : 1];
  m.shown = shown;
  m.at = at;
  dirty_ = true;
  present_soon();
}

// One row of text: written at once, the picture only when it was due anyway.
void TerminalView::set_title(const char* title) {
  title_ = title != nullptr ? title : "";
  title_dirty_ = true;
  if (open_ && !events_waiting()) present();
}

// A click or a drag on the picture, as the pixel under it; elsewhere it is
// no event of the view's.
void TerminalView::admit(TerminalEvent& t) {
  ViewEvent& e = t.event;
  if (t.mouse) {
    const std::optional<PicturePoint> at = pixel_at_cell(layout_, {width_, height_}, e.at.x, e.at.y);
    if (!placed_ || !at) return;
    e.at = *at;
  }
  take_in(e);
}

void TerminalView::decode(bool complete) {
  size_t at = 0;
  while (at < input_length_) {
    TerminalEvent t;
    const size_t n = next_terminal_event(input_bytes_ + at, input_length_ - at, complete, t);
    if (n == 0) break;
    at += n;
    if (t.wanted) admit(t);
  }
  input_length_ -= at;
  std::memmove(input_bytes_, input_bytes_ + at, input_length_);
  input_since_ns_ = now_ns();
}

// The terminal gone (hung up, at its end) ends the program, as closing the
// window does.
bool TerminalView::read_input(int timeout_ms) {
  if (input_ < 0) return false;
  struct pollfd p = {input_, POLLIN, 0};
  const int ready = poll(&p, 1, timeout_ms);
  if (ready < 0 && errno == EINTR) platform::end_if_signalled();
  if (ready <= 0) return false;
  if ((p.revents & POLLIN) == 0) throw ProgramExit{0};
  const ssize_t n = ::read(input_, input_bytes_ + input_length_, sizeof input_bytes_ - input_length_);
  if (n < 0 && (errno == EINTR || errno == EAGAIN)) return false;
  if (n <= 0) throw ProgramExit{0};
  if (input_length_ == 0) input_since_ns_ = now_ns();
  input_length_ += static_cast<size_t>(n);
  // A sequence cut off at the end of a full buffer is not waited for.
  decode(input_length_ == sizeof input_bytes_);
  return true;
}

void TerminalView::gather() {
  if (events_waiting() || input_ < 0) return;
  {
    platform::RawModeScope raw(input_);
    while (read_input(0)) {
    }
  }
  if (input_length_ > 0 && now_ns() - input_since_ns_ >= int64_t{platform::kSequenceRestMs} * 1'000'000) decode(true);
}

void TerminalView::wait_event(ViewEvent& event) {
  if (take_next(event)) return;
  Waiting waiting(*this);
  for (;;) {
    platform::end_if_signalled();
    notice_resize();
    if (pending() || title_dirty_) present_soon();
    if (input_ < 0) throw ProgramExit{0};
    const bool cut_off = input_length_ > 0;
    if (!read_input(cut_off ? platform::kSequenceRestMs : kWaitSliceMs) && cut_off) decode(true);
    if (take_next(event)) return;
  }
}

void TerminalView::discard_events() {
  EventView::discard_events();
  input_length_ = 0;
}

namespace {

bool set(const char* v) { return v != nullptr && *v != '\0'; }

// The terminal's primary device attributes, asked on the terminal itself;
// "" when it does not answer in time.
std::string ask_attributes(int fd) {
  platform::RawModeScope raw(fd);
  if (!raw.active()) return "";
  char answer[128];
  const auto query = platform::TerminalQuery::device_attributes;
  return platform::ask_terminal(fd, query, kAnswerWaitMs, answer, sizeof answer) > 0 ? answer : "";
}

TerminalGeometry assumed_geometry() {
  TerminalGeometry g;
  if (const char* lines = std::getenv("LINES"); set(lines)) g.rows = std::max(3, std::atoi(lines));
  if (const char* columns = std::getenv("COLUMNS"); set(columns)) g.columns = std::max(1, std::atoi(columns));
  return g;
}

}  // namespace

std::unique_ptr<View> make_terminal_view(std::FILE* err) {
  FormatClues clues;
  clues.forced = std::getenv("VEL_TERMINAL");
  Format forced;
  if (set(clues.forced) && !parse_format(clues.forced, forced) && err != nullptr) {
    std::fprintf(err, "vel: VEL_TERMINAL=%s is not one of sixel, kitty, iterm, symbols; asking the terminal\n",
                 clues.forced);
  }
  std::string why;
  if (!load_chafa(why)) {
    if (err != nullptr) std::fprintf(err, "vel: no terminal view: %s; carrying on without a display\n", why.c_str());
    return nullptr;
  }
  known_formats(environ, clues);
  clues.kitty_window_id = std::getenv("KITTY_WINDOW_ID");
  clues.term_program = std::getenv("TERM_PROGRAM");
  clues.term = std::getenv("TERM");
  clues.tmux = std::getenv("TMUX");

  TerminalSetup setup;
  setup.out = stdout;
  // Keys are read only where the picture can be seen: with standard output
  // elsewhere, input requests go to the terminal's own prompts.
  setup.interactive = platform::is_terminal(stdout);
  setup.input = setup.interactive ? platform::controlling_terminal() : -1;
  setup.assumed = assumed_geometry();
  setup.basic_blocks = basic_blocks_only(clues.term);
  std::string attributes;
  if (setup.interactive && setup.input >= 0 && !decided_without_asking(clues)) {
    attributes = ask_attributes(setup.input);
    clues.attributes = attributes.c_str();
  }
  setup.format = choose_format(clues);
  return std::make_unique<TerminalView>(setup);
}

const char* terminal_view_missing() { return nullptr; }

}  // namespace vel::driver::terminal
