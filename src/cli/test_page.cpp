#include "cli/test_page.hpp"

#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "cli/front_view.hpp"
#include "cli/held_view.hpp"
#include "cli/line_reports.hpp"
#include "cli/session.hpp"
#include "platform/program_exit.hpp"
#include "vdi/binding.hpp"

namespace vel::cli {
namespace {

// The page is laid out on a grid of 640 x 480 cells, row 0 at the top; a
// raster of that size puts each cell on one pixel, any other scales it.
constexpr int kColumns = 640;
constexpr int kRows = 480;

// The device coordinate that lands on the cell, rounded up so that a
// 640 x 480 raster maps it back exactly.
int X(int column) { return (column * 32768 + kColumns - 1) / kColumns; }
int Y(int row) { return ((kRows - 1 - row) * 32768 + kRows - 1) / kRows; }

constexpr int kLabelHeight = 480;  // the bitmap font at its smallest
constexpr int kDark = 9;           // dark grey: the crosses over what is missing

// The cell array's corners and colours: dca asks for them on the console.
constexpr int kCellLeft = 336, kCellRight = 486, kCellTop = 236, kCellBottom = 290;
constexpr int kCellColumns = 5, kCellRowsOfCells = 2;

// Writes the command file, selecting an attribute only when it changes.
class PageWriter {
 public:
  void add(const char* format, ...) __attribute__((format(printf, 2, 3))) {
    char line[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    text_ += line;
    text_ += '\n';
  }
  void set(const char* keyword, int value) {
    const auto it = current_.find(keyword);
    if (it != current_.end() && it->second == value) return;
    current_[keyword] = value;
    add("%s %d", keyword, value);
  }
  // The drawing commands change nothing the writer keeps.
  void bar(int left, int top, int right, int bottom) { add("bar %d,%d %d,%d", X(left), Y(bottom), X(right), Y(top)); }
  void line(std::initializer_list<std::pair<int, int>> cells) {
    std::string points;
    for (const auto& [column, row] : cells) {
      char point[24];
      std::snprintf(point, sizeof point, " %d,%d", X(column), Y(row));
      points += point;
    }
    add("lin%s", points.c_str());
  }
  void text(int column, int row, const std::string& s) { add("tex %d,%d /%s", X(column), Y(row), s.c_str()); }
  // A small label in the bitmap font, black, upright, replacing.
  void label(int column, int row, const std::string& s) {
    set("wmo", 1);
    set("tfo", 1);
    set("cht", kLabelHeight);
    set("cdi", 0);
    set("tco", 1);
    text(column, row, s);
  }
  // A cross over what the device cannot draw.
  void cross(int left, int top, int right, int bottom) {
    set("wmo", 1);
    set("lty", 1);
    set("lwi", 0);
    set("lco", kDark);
    line({{left, top}, {right, bottom}});
    line({{left, bottom}, {right, top}});
  }
  // Entries that rely on the device's defaults after an open.
  void forget() { current_.clear(); }
  const std::string& text() const { return text_; }

 private:
  std::string text_;
  std::map<std::string, int> current_;
};

std::string n(int v) { return std::to_string(v); }

class TestPage {
 public:
  explicit TestPage(const DeviceReplies& r) : r_(r) {}

  std::string commands() {
    p_.add("ope %d", r_.device);
    p_.forget();
    title();
    line_types();
    line_widths();
    markers();
    fills();
    colours();
    cell_array();
    fonts();
    writing_modes();
    not_on_this_device();
    p_.add("upd");
    return p_.text();
  }

 private:
  void title() {
    p_.label(8, 12,
             "vel --test-page " + n(r_.device) + ": line types " + n(r_.line_types) + ", marker types " +
                 n(r_.marker_types) + ", fonts " + n(r_.fonts) + ", patterns " + n(r_.patterns) + ", hatches " +
                 n(r_.hatches) + ", colours " + n(r_.colors));
  }

  void line_types() {
    for (int k = 1; k <= kTestPageLineTypes; ++k) {
      const int row = 30 + 11 * k;
      if (!r_.line_type[k]) {
        p_.label(8, row, "lty " + n(k) + ": not on this device");
        continue;
      }
      p_.label(8, row, "lty " + n(k));
      p_.set("lty", k);
      p_.set("lwi", 0);
      p_.set("lco", 1);
      p_.line({{52, row - 3}, {312, row - 3}});
    }
  }

  void line_widths() {
    constexpr int kWidths[] = {0, 150, 260, 460, 770};
    int row = 116;
    for (int w : kWidths) {
      p_.label(8, row, "lwi " + n(w));
      p_.set("lty", 1);
      p_.set("lwi", w);
      p_.set("lco", 4);
      p_.line({{60, row - 1}, {124, row - 9}, {188, row - 1}, {252, row - 9}, {312, row - 1}});
      row += 20;
    }
  }

  void markers() {
    constexpr int kHeights[] = {300, 600, 1000};
    constexpr int kRowsAt[] = {234, 256, 286};
    for (int k = 1; k <= kTestPageMarkerTypes; ++k) p_.label(64 + 42 * (k - 1), 220, "mty " + n(k));
    for (int h = 0; h < 3; ++h) {
      p_.label(8, kRowsAt[h] + 3, "msc " + n(kHeights[h]));
      for (int k = 1; k <= kTestPageMarkerTypes; ++k) {
        const int column = 78 + 42 * (k - 1);
        if (!r_.marker_type[k]) {
          p_.cross(column - 6, kRowsAt[h] - 6, column + 6, kRowsAt[h] + 6);
          continue;
        }
        p_.set("wmo", 1);
        p_.set("mty", k);
        p_.set("msc", kHeights[h]);
        p_.set("mco", 7);
        p_.add("mar %d,%d", X(column), Y(kRowsAt[h]));
      }
    }
  }

  // One swatch of a fill interior and style, labelled under it.
  void swatch(int left, int top, int width, int interior, int style, bool drawable, const std::string& label) {
    const int right = left + width, bottom = top + 18;
    if (drawable) {
      p_.set("wmo", 1);
      p_.set("fin", interior);
      if (interior >= 2) p_.set("fst", style);
      p_.set("fco", 1);
      p_.bar(left, top, right, bottom);
    } else {
      p_.cross(left, top, right, bottom);
    }
    p_.label(left, bottom + 10, label);
  }

  void fills() {
    p_.label(332, 30, "fin 0 to 3:");
    for (int i = 0; i <= 3; ++i) swatch(332 + 76 * i, 34, 60, i, 1, r_.interior[i], "fin " + n(i));
    p_.label(332, 72, "fin 2 with fst 1 to 14:");
    for (int s = 1; s <= kTestPagePatterns; ++s) {
      const int at = s - 1;
      swatch(332 + 43 * (at % 7), 76 + 32 * (at / 7), 36, 2, s, r_.interior[2] && r_.pattern[s], "fst " + n(s));
    }
    p_.label(332, 150, "fin 3 with fst 1 to 8:");
    for (int s = 1; s <= kTestPageHatches; ++s) {
      swatch(332 + 38 * (s - 1), 154, 32, 3, s, r_.interior[3] && r_.hatch[s], "fst " + n(s));
    }
  }

  void colours() {
    p_.label(332, 200, "fco 0 to 15 (fin 1):");
    for (int c = 0; c < 16; ++c) {
      const int left = 332 + 19 * c;
      p_.set("wmo", 1);
      p_.set("fin", 1);
      p_.set("fco", c);
      p_.bar(left, 204, left + 15, 216);
      p_.set("lty", 1);
      p_.set("lwi", 0);
      p_.set("lco", 1);
      p_.line({{left, 204}, {left + 15, 204}, {left + 15, 216}, {left, 216}, {left, 204}});
      p_.label(left + (c < 10 ? 5 : 2), 226, n(c));
    }
  }

  void cell_array() {
    p_.set("wmo", 1);
    p_.add("dca");
    p_.label(kCellRight + 8, kCellBottom - 10, "dca: 5 x 2 cells,");
    p_.label(kCellRight + 8, kCellBottom, "colours 2 to 11");
  }

  // Three heights, then the directions as a compass: each turned text starts
  // a little way out from one centre along its own direction.
  void fonts() {
    p_.label(8, 312, "tfo 1, cht 480 / 1000 / 1500, and cdi:");
    if (!r_.font[1]) {
      p_.label(8, 340, "tfo 1: not on this device");
    } else {
      text_sample(1, 480, 0, 8, 346, "Vel");
      text_sample(1, 1000, 0, 36, 346, "Vel");
      text_sample(1, 1500, 0, 90, 350, "Vel");
      compass(1, 480, {0, 900, 1800, 2700}, 288, 344);
    }
    p_.label(332, 312, "tfo 2, cht 600 / 1200 / 2000, and cdi:");
    if (!r_.font[2]) {
      p_.label(332, 340, "tfo 2: not on this device");
    } else {
      text_sample(2, 600, 0, 332, 346, "Vel");
      text_sample(2, 1200, 0, 358, 348, "Vel");
      text_sample(2, 2000, 0, 402, 352, "Vel");
      compass(2, 480, {450, 1350, 2250, 3150}, 580, 352);
    }
  }

  void compass(int font, int height, std::initializer_list<int> directions, int column, int row) {
    constexpr int kOut = 5;
    for (int d : directions) {
      const double a = d * 3.14159265358979 / 1800;
      const int dx = static_cast<int>(std::lround(kOut * std::cos(a)));
      const int dy = -static_cast<int>(std::lround(kOut * std::sin(a)));
      text_sample(font, height, d, column + dx, row + dy, "cdi " + n(d));
    }
  }

  void text_sample(int font, int height, int direction, int column, int row, const std::string& s) {
    p_.set("wmo", 1);
    p_.set("tfo", font);
    p_.set("cht", height);
    p_.set("cdi", direction);
    p_.set("tco", font == 1 ? 4 : 2);
    p_.text(column, row, s);
  }

  // Each mode over stripes of two colours: a patterned bar and large text.
  void writing_modes() {
    p_.label(8, 400, "wmo 1 to 4, a pattern and text over stripes:");
    for (int m = 1; m <= kTestPageModes; ++m) {
      const int left = 8 + 158 * (m - 1);
      p_.set("wmo", 1);
      p_.set("fin", 1);
      for (int s = 0; s < 10; ++s) {
        p_.set("fco", s % 2 == 0 ? 6 : 5);
        p_.bar(left + 15 * s, 404, left + 15 * s + 14, 446);
      }
      if (!r_.mode[m]) {
        p_.cross(left, 404, left + 149, 446);
        p_.label(left, 458, "wmo " + n(m) + ": not on this device");
        continue;
      }
      p_.set("wmo", m);
      p_.set("fin", 2);
      p_.set("fst", 9);
      p_.set("fco", 1);
      p_.bar(left + 10, 408, left + 140, 421);
      p_.set("tfo", 1);
      p_.set("cht", 1000);
      p_.set("cdi", 0);
      p_.set("tco", 7);
      p_.text(left + 14, 441, "wmo " + n(m));
      p_.label(left, 458, "wmo " + n(m));
    }
  }

  // What is crossed out in a grid, by kind, in runs: "fin 2 fst 11 to 14".
  // Styles are left out where their interior is missing already.
  void not_on_this_device() {
    std::string missing;
    auto note = [&](const std::string& kind, const bool* has, int first, int last) {
      for (int k = first; k <= last; ++k) {
        if (has[k]) continue;
        int end = k;
        while (end < last && !has[end + 1]) ++end;
        missing += (missing.empty() ? "" : ", ") + kind + " " + n(k) + (end > k ? " to " + n(end) : "");
        k = end;
      }
    };
    note("mty", r_.marker_type.data(), 1, kTestPageMarkerTypes);
    note("fin", r_.interior.data(), 0, 3);
    if (r_.interior[2]) note("fin 2 fst", r_.pattern.data(), 1, kTestPagePatterns);
    if (r_.interior[3]) note("fin 3 fst", r_.hatch.data(), 1, kTestPageHatches);
    if (!missing.empty()) p_.label(8, 472, "not on this device: " + missing);
  }

  const DeviceReplies& r_;
  PageWriter p_;
};

// Remembers the line being run, so that a failure can be placed.
class LineFollower final : public SessionObserver {
 public:
  void before_line(const char*, uint32_t number) override { line = number; }
  uint32_t line = 0;
};

// Asks the device once the session is wired, before any line.
class DeviceAsker final : public SessionObserver {
 public:
  explicit DeviceAsker(int16_t device) : device_(device) {}
  void started(SessionAccess& access) override { replies = ask_device(access.vdi, device_); }
  DeviceReplies replies;

 private:
  int16_t device_;
};

// The page's window up until a key or a click in it, or until it is closed;
// a signal ends the wait with its status.
int keep_up(FrontView& view, int status) {
  constexpr const char* kAsk = "press a key or click in the window to end";
  view->set_title((std::string("vel --test-page: ") + kAsk).c_str());
  if (isatty(STDERR_FILENO) == 1) std::fprintf(stderr, "vel: %s\n", kAsk);
  try {
    view.wait_for_key_or_click();
  } catch (const ProgramExit& exit) {
    if (exit.status != 0) return exit.status;
  }
  return status;
}

}  // namespace

DeviceReplies ask_device(vdi::Binding& vdi, int16_t device) {
  DeviceReplies r;
  r.device = device;
  const int16_t* caps = vdi.open_workstation(device);
  r.opened = vdi.get_open_result() >= 0;
  if (!r.opened) return r;
  // The open reply's words follow CONTRL words 2 and 4 in the table.
  const int16_t* words = caps + 2;
  r.line_types = words[6];
  r.marker_types = words[8];
  r.fonts = words[10];
  r.patterns = words[11];
  r.hatches = words[12];
  r.colors = words[13];
  for (int k = 1; k <= kTestPageLineTypes; ++k) r.line_type[k] = k <= r.line_types && vdi.set_line_type(k) == k;
  for (int k = 1; k <= kTestPageMarkerTypes; ++k) r.marker_type[k] = k <= r.marker_types && vdi.set_marker_type(k) == k;
  for (int k = 1; k <= kTestPageFonts; ++k) r.font[k] = k <= r.fonts && vdi.set_text_font(k) == k;
  for (int i = 0; i <= 3; ++i) r.interior[i] = vdi.set_fill_interior(i) == i;
  if (vdi.set_fill_interior(2) == 2) {
    for (int s = 1; s <= kTestPagePatterns; ++s) r.pattern[s] = s <= r.patterns && vdi.set_fill_style(s) == s;
  }
  if (vdi.set_fill_interior(3) == 3) {
    for (int s = 1; s <= kTestPageHatches; ++s) r.hatch[s] = s <= r.hatches && vdi.set_fill_style(s) == s;
  }
  for (int m = 1; m <= kTestPageModes; ++m) r.mode[m] = vdi.set_writing_mode(m) == m;
  vdi.close_workstation();
  return r;
}

std::string test_page_commands(const DeviceReplies& replies) { return TestPage(replies).commands(); }

std::string test_page_console_answers() {
  std::string a;
  auto put = [&](int v) { a += std::to_string(v) + "\n"; };
  put(kCellColumns * kCellRowsOfCells);  // length of the colour index array
  put(kCellColumns);                     // length of each row
  put(kCellColumns);                     // elements per row
  put(kCellRowsOfCells);                 // rows
  put(1);                                // pixel operation: replace
  put(X(kCellLeft));
  put(Y(kCellBottom));
  put(X(kCellRight));
  put(Y(kCellTop));
  for (int i = 0; i < kCellColumns * kCellRowsOfCells; ++i) put(2 + i);
  return a;
}

int run_test_page(const Settings& settings, int16_t device) {
  // The device is asked in a session of its own that draws nothing anywhere.
  Settings quiet = settings;
  quiet.output = "/dev/null";
  quiet.trace = nullptr;
  quiet.input = nullptr;
  quiet.display = "none";
  quiet.profile = nullptr;
  DeviceAsker asker(device);
  SessionHooks ask_hooks;
  ask_hooks.observer = &asker;
  ask_hooks.keep_picture = true;
  run_session(quiet, nullptr, true, ask_hooks);
  if (!asker.replies.opened) {
    std::fprintf(stderr, "vel: device %d cannot be opened: no test page\n", device);
    return 2;
  }

  // The page as a command file in memory, read through its descriptor's name.
  const std::string page = test_page_commands(asker.replies);
  const int fd = memfd_create("vel-test-page", MFD_CLOEXEC);
  if (fd < 0 || write(fd, page.data(), page.size()) != static_cast<ssize_t>(page.size())) {
    std::fprintf(stderr, "vel: cannot make the test page: %s\n", std::strerror(errno));
    if (fd >= 0) close(fd);
    return 2;
  }
  const std::string path = "/proc/self/fd/" + std::to_string(fd);
  const std::string answers = test_page_console_answers();
  File console(fmemopen(const_cast<char*>(answers.data()), answers.size(), "r"));
  // A window is the page's own to the end: it stays up until it is dismissed.
  // Without -d nothing is shown, as in a batch.
  FrontView view;
  if (settings.display != nullptr && std::strcmp(settings.display, "none") != 0)
    view = FrontView(settings.display, settings.browser, stderr);
  std::optional<HeldView> held;
  if (view.pumped()) held.emplace(*view.get());
  LineFollower follower;
  bool failed = false;
  SessionResult result;
  {
    // dca's questions are not worth showing; a line that failed is.
    LineTee out(nullptr, [&](std::string_view line) {
      if (!is_failure_report(line)) return;
      failed = true;
      std::fprintf(stderr, "vel: test page line %u: %.*s\n", follower.line, static_cast<int>(line.size()), line.data());
    });
    SessionHooks hooks;
    hooks.observer = &follower;
    hooks.console_in = console.get();
    hooks.out = out.stream();
    hooks.names_failures = true;  // by the page's own line numbers, above
    hooks.view = held ? &*held : view.get();
    // The view is decided here, said once: the session makes none of its own.
    Settings shown_here = settings;
    shown_here.display = "none";
    result = run_session(shown_here, path.c_str(), true, hooks);
  }
  close(fd);
  if (result.status > 128) return result.status;
  int status = failed ? 2 : 0;
  if (result.picture_failed) {
    std::fprintf(stderr, "vel: the test page could not be written\n");
    status = 2;
  }
  if (held) status = keep_up(view, status);
  return status;
}

}  // namespace vel::cli
