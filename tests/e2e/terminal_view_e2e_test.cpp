// The terminal view as a user meets it: the house in block symbols on a tmux
// pane, the locator moved by the keys and placed by a click, the terminal put
// back after a signal; and the sixel image, decoded, is the picture.
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <tuple>
#include <vector>

#include "driver/looks/mapping.hpp"
#include "driver/view/terminal/picture_scaler.hpp"
#include "driver/view/terminal/terminal_layout.hpp"
#include "support/png_rgb.hpp"
#include "support/run_program.hpp"
#include "support/temp_dir.hpp"
#include "support/terminal_job.hpp"
#include "support/wait_until.hpp"
#include "support/shell_output.hpp"

namespace vel::testing {
namespace {

using driver::terminal::Format;

bool have(const char* tool) {
  return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Why the program cannot show a terminal view, or "" when it can: built
// without libchafa, or VEL_DISPLAY=terminal not yet one of its displays.
std::string why_no_terminal_view() {
  ProgramOptions o;
  o.input = "ope 1\nupd\nqui\n";
  o.env = {{"VEL_DISPLAY", "terminal"}, {"VEL_TERMINAL", "sixel"}};
  const ProgramRun run = run_program(o);
  if (run.err.find("no terminal view") != std::string::npos) return run.err;
  const bool listed = shell_output(std::string(VEL_BINARY) + " --help").find("terminal") != std::string::npos;
  if (!listed && run.out.find("\x1bP") == std::string::npos) return "VEL_DISPLAY=terminal is not one of the displays";
  return "";
}

#define SKIP_WITHOUT_TERMINAL_VIEW()                       \
  do {                                                     \
    static const std::string why = why_no_terminal_view(); \
    if (!why.empty()) GTEST_SKIP() << why;                 \
  } while (0)

// A tmux pane running a command, 100 columns by 30 rows, on a tmux server of
// its own: tests running side by side never share one that is shutting down,
// and neither do two panes of one test, one after the other. kill-server
// returns before the server has gone, and a new session asked of the same
// socket meanwhile reaches the old server and is lost with it.
class Pane {
 public:
  explicit Pane(const std::string& command)
      : tmux_("tmux -L velterm" + std::to_string(getpid()) + "-" + std::to_string(++made_) + " ") {
    tmux("new-session -d -x 100 -y 30 -s " + session_ + " '" + command + "'");
  }
  ~Pane() { tmux("kill-server"); }
  Pane(const Pane&) = delete;
  Pane& operator=(const Pane&) = delete;

  std::string screen(bool colours = false) const {
    return shell_output(tmux_ + "capture-pane -p " + std::string(colours ? "-e " : "") + "-t " + session_);
  }
  // A tmux format of the pane, such as #{cursor_flag}.
  std::string flags(const std::string& format) const {
    std::string s = shell_output(tmux_ + "display -p -t " + session_ + " '" + format + "'");
    while (!s.empty() && s.back() == '\n') s.pop_back();
    return s;
  }
  void keys(const std::string& keys) const { tmux("send-keys -t " + session_ + " " + keys); }
  void resize(int columns, int rows) const {
    tmux("resize-window -t " + session_ + " -x " + std::to_string(columns) + " -y " + std::to_string(rows));
  }

 private:
  void tmux(const std::string& args) const { std::system((tmux_ + args + " >/dev/null 2>&1").c_str()); }
  static inline int made_ = 0;
  std::string tmux_;
  std::string session_ = "vel";
};

std::string vel_in(const TempDir& dir, const std::string& settings, const std::string& args) {
  return "cd " + dir.path() + " && VEL_DISPLAY=terminal VEL_TERMINAL=symbols " + settings + " " + VEL_BINARY + " " +
         args;
}

// The house of the example in the 16 colours: the roof red, the sun and the
// door yellow, the window blue, the ground cyan, the walls black; the prompt
// under the picture.
TEST(TerminalViewE2E, TheHouseInBlockSymbols) {
  if (!have("tmux")) GTEST_SKIP() << "tmux is not installed";
  SKIP_WITHOUT_TERMINAL_VIEW();
  TempDir dir;
  Pane pane(vel_in(dir, "", std::string(VEL_SOURCE_DIR) + "/examples/demo.vel") + "; sleep 10");
  ASSERT_TRUE(wait_until([&] { return pane.screen().find("\n*") != std::string::npos; })) << pane.screen();
  const std::string screen = pane.screen(true);
  for (const auto& [name, fg, bg] : {std::tuple{"red", "91m", "101m"},
                                     {"yellow", "93m", "103m"},
                                     {"blue", "94m", "104m"},
                                     {"cyan", "96m", "106m"},
                                     {"black", "30m", "40m"}}) {
    EXPECT_TRUE(screen.find(std::string("\x1b[") + fg) != std::string::npos ||
                screen.find(std::string("\x1b[") + bg) != std::string::npos)
        << name;
  }
  EXPECT_NE(screen.find("\u2580"), std::string::npos);  // block symbols, not text
  // 30 rows: 22 of picture, the status row, the console from row 24 on.
  EXPECT_EQ(pane.flags("#{scroll_region_upper},#{scroll_region_lower}"), "23,29");
  std::vector<std::string> rows;
  const std::string plain = pane.screen();
  for (size_t at = 0; at <= plain.size();) {
    const size_t end = std::min(plain.find('\n', at), plain.size());
    rows.push_back(plain.substr(at, end - at));
    at = end + 1;
  }
  ASSERT_GE(rows.size(), 24u);
  EXPECT_TRUE(screen.starts_with("\x1b[97m\x1b[107m")) << "the picture's first row is not white";
  for (size_t r = 23; r < rows.size(); ++r) {
    if (rows[r].starts_with("*")) break;
    ASSERT_LT(r + 1, rows.size()) << "no prompt under the picture";
  }
  pane.keys("qui Enter");
  ASSERT_TRUE(wait_until(
      [&] { return pane.flags("#{scroll_region_lower}") == "29" && pane.flags("#{scroll_region_upper}") == "0"; }));
}

// The locator: the keys move the crosshair and Return ends it; a click ends
// the next where it was, the mouse reported only while the request waits.
TEST(TerminalViewE2E, LocatorByKeysAndByAClick) {
  if (!have("tmux")) GTEST_SKIP() << "tmux is not installed";
  SKIP_WITHOUT_TERMINAL_VIEW();
  TempDir dir;
  TempDir::write("locate.vel", "ope 1\nupd\ninl\ninl\n");
  Pane pane(vel_in(dir, "", "locate.vel") + "; sleep 10");
  ASSERT_TRUE(wait_until([&] { return pane.screen().find("vel: locator") != std::string::npos; })) << pane.screen();
  EXPECT_TRUE(wait_until([&] { return pane.flags("#{mouse_sgr_flag}#{mouse_button_flag}#{cursor_flag}") == "110"; }));
  pane.keys("Right Right S-Up Enter");
  ASSERT_TRUE(wait_until([&] { return pane.screen().find("X = 18000, Y = 16100") != std::string::npos; }))
      << pane.screen();

  // A press of the left button in the cell at column 10, row 5.
  const driver::terminal::Layout layout = driver::terminal::lay_out({30, 100, 0, 0}, Format::symbols, 1024, 768);
  const auto at = driver::terminal::pixel_at_cell(layout, {1024, 768}, 9, 4);
  ASSERT_TRUE(at.has_value());
  const driver::looks::Mapping map{1024, 768};
  const std::string expected = "X = " + std::to_string(map.x_at(at->x)) + ", Y = " + std::to_string(map.y_at(at->y));
  ASSERT_TRUE(wait_until([&] { return pane.flags("#{mouse_sgr_flag}") == "1"; }));
  pane.keys("-H 1b 5b 3c 30 3b 31 30 3b 35 4d");
  ASSERT_TRUE(wait_until([&] { return pane.screen().find(expected) != std::string::npos; })) << pane.screen();
  EXPECT_TRUE(wait_until([&] { return pane.flags("#{mouse_sgr_flag}#{mouse_button_flag}#{cursor_flag}") == "001"; }));
  pane.keys("qui Enter");
}

// Signals while the locator waits end the program, and the terminal is as it
// was: the line discipline, the mouse off, the cursor shown, the whole screen
// scrolling. Two signals at once end it there and then, without unwinding,
// so the signal handler itself has put the terminal back.
TEST(TerminalViewE2E, ASignalPutsTheTerminalBack) {
  if (!have("tmux")) GTEST_SKIP() << "tmux is not installed";
  SKIP_WITHOUT_TERMINAL_VIEW();
  TempDir dir;
  TempDir::write("wait.vel", "ope 1\nupd\ninl\n");
  Pane pane(vel_in(dir, "", "wait.vel") + "; echo status $? > status.txt; stty -a > stty.txt; sleep 10");
  ASSERT_TRUE(wait_until([&] { return pane.flags("#{mouse_sgr_flag}") == "1"; })) << pane.screen();
  ASSERT_EQ(pane.flags("#{cursor_flag}"), "0");
  // The pane's own: the window tests run the same binary on a file of that
  // name too, side by side with this one. Anchored, so that the shell
  // running pgrep does not match.
  const std::string pid = shell_output("pgrep -P " + pane.flags("#{pane_pid}") + " -f '^" + std::string(VEL_BINARY) +
                                       " wait.vel'");
  ASSERT_FALSE(pid.empty());
  kill(std::atoi(pid.c_str()), SIGTERM);
  kill(std::atoi(pid.c_str()), SIGINT);
  ASSERT_TRUE(wait_until([&] { return !read_file(dir.path() + "/stty.txt").empty(); })) << pane.screen();
  const std::string status = read_file(dir.path() + "/status.txt");
  EXPECT_TRUE(status == "status 130\n" || status == "status 143\n") << status;
  const std::string stty = read_file(dir.path() + "/stty.txt");
  EXPECT_EQ(stty.find("-icanon"), std::string::npos) << stty;
  EXPECT_EQ(stty.find("-echo "), std::string::npos) << stty;
  EXPECT_EQ(pane.flags("#{mouse_sgr_flag}#{mouse_button_flag}#{mouse_standard_flag}#{cursor_flag}"), "0001");
  EXPECT_EQ(pane.flags("#{scroll_region_upper},#{scroll_region_lower}"), "0,29");
}

// The terminal made taller, then shorter, while a line is typed at the
// prompt: the console's earlier lines and the typed line with its prompt
// stay under the picture, the console's rows set apart anew each time.
TEST(TerminalViewE2E, AResizeKeepsTheConsolesLinesAndThePrompt) {
  if (!have("tmux")) GTEST_SKIP() << "tmux is not installed";
  SKIP_WITHOUT_TERMINAL_VIEW();
  TempDir dir;
  Pane pane(vel_in(dir, "", std::string(VEL_SOURCE_DIR) + "/examples/demo.vel") + "; sleep 10");
  ASSERT_TRUE(wait_until([&] { return pane.screen().find("\n*") != std::string::npos; })) << pane.screen();
  pane.keys("ver Enter 'lty 2' Enter");
  ASSERT_TRUE(wait_until([&] { return pane.screen().find("Linetype =  2") != std::string::npos; })) << pane.screen();
  pane.keys("'lwi 3'");
  ASSERT_TRUE(wait_until([&] { return pane.screen().find("* lwi 3") != std::string::npos; })) << pane.screen();
  // The console's rows for 40 and for 24 rows, as tmux counts them from 0.
  for (const auto& [rows, region] : {std::pair{40, "30,39"}, std::pair{24, "18,23"}}) {
    SCOPED_TRACE(rows);
    pane.resize(100, rows);
    const std::string wanted = region;  // copied: clang 14 captures no structured binding
    ASSERT_TRUE(wait_until([&] { return pane.flags("#{scroll_region_upper},#{scroll_region_lower}") == wanted; }))
        << pane.screen();
    const std::string screen = pane.screen();
    EXPECT_NE(screen.find("* ver\n* lty 2"), std::string::npos) << screen;
    EXPECT_NE(screen.find("Linetype =  2"), std::string::npos) << screen;
    EXPECT_NE(screen.find("\n* lwi 3\n"), std::string::npos) << screen;
    const int cursor = std::atoi(pane.flags("#{cursor_y}").c_str());
    EXPECT_GE(cursor, std::atoi(region)) << "the cursor among the console's rows";
    EXPECT_EQ(pane.flags("#{cursor_x}"), "7") << "after the typed line";
  }
  pane.keys("Enter");
  ASSERT_TRUE(wait_until([&] { return pane.screen().find("Linewidth =") != std::string::npos; })) << pane.screen();
  pane.keys("qui Enter");
}

// While the locator waits, a resize sets the console's rows apart anew at
// once, and the request still takes its key.
TEST(TerminalViewE2E, AResizeWhileARequestWaits) {
  if (!have("tmux")) GTEST_SKIP() << "tmux is not installed";
  SKIP_WITHOUT_TERMINAL_VIEW();
  TempDir dir;
  TempDir::write("wait.vel", "ope 1\nupd\ninl\n");
  Pane pane(vel_in(dir, "", "wait.vel") + "; sleep 10");
  ASSERT_TRUE(wait_until([&] { return pane.flags("#{mouse_sgr_flag}") == "1"; })) << pane.screen();
  pane.resize(100, 40);
  EXPECT_TRUE(wait_until([&] { return pane.flags("#{scroll_region_upper},#{scroll_region_lower}") == "30,39"; }))
      << pane.screen();
  EXPECT_EQ(pane.flags("#{mouse_sgr_flag}"), "1") << "still waiting";
  pane.keys("Enter");
  ASSERT_TRUE(wait_until([&] { return pane.screen().find("X = 16000, Y = 16000") != std::string::npos; }))
      << pane.screen();
  pane.keys("qui Enter");
}

// A terminal that answers the view's device-attributes query late, after
// the view has stopped waiting (tmux answers it in time; the second answer,
// written into the pane's input once the prompt is back, comes as a late one
// would): the answer lands at the prompt and is passed over, so the line
// typed after it runs as typed, with the line editor and with plain lines.
TEST(TerminalViewE2E, ALateAnswerToTheViewsQueryIsNotTypedAtThePrompt) {
  if (!have("tmux")) GTEST_SKIP() << "tmux is not installed";
  SKIP_WITHOUT_TERMINAL_VIEW();
  for (const bool editor : {true, false}) {
    SCOPED_TRACE(editor ? "the line editor" : "plain lines");
    TempDir dir;
    // A library of that name that cannot be loaded leaves the prompt without the editor.
    if (!editor) TempDir::write("libedit.so.2", "not a library");
    const std::string settings = editor ? "" : "LD_LIBRARY_PATH=" + dir.path();
    Pane pane("cd " + dir.path() + " && env -u VEL_TERMINAL VEL_DISPLAY=terminal " + settings + " " + VEL_BINARY +
              "; sleep 10");
    ASSERT_TRUE(wait_until([&] { return pane.screen().find("\n*") != std::string::npos; })) << pane.screen();
    pane.keys("'sav s.txt' Enter 'ope 1' Enter");
    // The console under the picture's rows: the view is made, its wait over, and the prompt back.
    ASSERT_TRUE(wait_until([&] {
      return pane.flags("#{scroll_region_upper}") != "0" && pane.screen().find("\n*") != std::string::npos;
    })) << pane.screen();
    pane.keys("-H 1b 5b 3f 36 32 3b 34 3b 36 63");
    pane.keys("ver Enter nos Enter");
    ASSERT_TRUE(wait_until([&] { return TempDir::read(dir.path() + "/s.txt") == "ope 1\nver\n"; }))
        << TempDir::read(dir.path() + "/s.txt") << pane.screen();
    EXPECT_EQ(pane.screen().find("Unknown command"), std::string::npos) << pane.screen();
    pane.keys("qui Enter");
  }
}

// The same on a terminal that answers only after the view has given up on
// it: the test is the terminal, and answers once the prompt is back.
TEST(TerminalViewE2E, AnAnswerThatComesOnlyAfterTheWaitIsNotTyped) {
  SKIP_WITHOUT_TERMINAL_VIEW();
  TempDir dir;
  // TERM names a multiplexer, so that only the terminal's answer could tell.
  TerminalJob job(dir.path(), true, {"VEL_DISPLAY=terminal", "VEL_TERMINAL=", "TERM=screen", "TMUX="});
  ASSERT_TRUE(job.started());
  ASSERT_TRUE(job.wait_until([&] { return job.screen.find("* ") != std::string::npos; })) << job.screen;
  job.type("sav s.txt\rope 1\r");
  ASSERT_TRUE(job.wait_past_query("\x1b[c")) << job.screen;
  job.type("\x1b[?62;4;6c");
  job.type("ver\rnos\r");
  ASSERT_TRUE(job.wait_until([&] { return TempDir::read("s.txt") == "ope 1\nver\n"; }))
      << TempDir::read("s.txt") << job.screen;
  EXPECT_EQ(job.screen.find("Unknown command"), std::string::npos) << job.screen;
  job.type("qui\r");
  EXPECT_EQ(job.finish(), 1) << job.screen;
}

// While a command file runs, a late answer is passed over between its lines
// and ESC alone still ends the program (status 0) long before the file does.
TEST(TerminalViewE2E, EscStillEndsACommandFileAfterALateAnswer) {
  if (!have("tmux")) GTEST_SKIP() << "tmux is not installed";
  SKIP_WITHOUT_TERMINAL_VIEW();
  TempDir dir;
  std::string file = "ope 1\nupd\n";
  for (int i = 0; i < 300; ++i) file += "sle 1\n";  // half a minute
  TempDir::write("long.vel", file);
  Pane pane(vel_in(dir, "", "long.vel") + "; echo status $? > status.txt; sleep 10");
  ASSERT_TRUE(wait_until([&] { return pane.flags("#{scroll_region_upper}") != "0"; })) << pane.screen();
  pane.keys("-H 1b 5b 3f 36 32 3b 34 3b 36 63");
  pane.keys("-H 1b 5b 38 3b 32 34 3b 38 30 74");
  pane.keys("Escape");
  ASSERT_TRUE(wait_until([&] { return !read_file(dir.path() + "/status.txt").empty(); })) << pane.screen();
  EXPECT_EQ(read_file(dir.path() + "/status.txt"), "status 0\n");
}

// The last sixel image written, decoded by ImageMagick, is the picture
// scaled by the view's own rule, pixel for pixel, and nearly the picture
// resampled by ImageMagick's nearest-pixel rule.
TEST(TerminalViewE2E, SixelImageIsThePicture) {
  if (!have("convert")) GTEST_SKIP() << "ImageMagick is not installed";
  SKIP_WITHOUT_TERMINAL_VIEW();
  ProgramOptions o;
  o.args = {std::string(VEL_SOURCE_DIR) + "/examples/demo.vel"};
  o.input = "qui\n";
  o.env = {{"VEL_DISPLAY", "terminal"}, {"VEL_TERMINAL", "sixel"}};
  const ProgramRun run = run_program(o);
  ASSERT_EQ(run.status, 1) << run.err;
  const size_t start = run.out.rfind("\x1bP");
  ASSERT_NE(start, std::string::npos);
  const size_t end = run.out.find("\x1b\\", start);
  ASSERT_NE(end, std::string::npos);
  { std::ofstream(run.dir + "/shown.six", std::ios::binary) << run.out.substr(start, end + 2 - start); }
  ASSERT_EQ(std::system(("convert sixel:" + run.dir + "/shown.six png:" + run.dir + "/shown.png").c_str()), 0);
  RgbImage shown, picture;
  ASSERT_TRUE(read_png_rgb(run.dir + "/shown.png", shown));
  ASSERT_TRUE(read_png_rgb(run.dir + "/.screen.png", picture));
  // Standard output is no terminal: 80 x 24 is assumed, with 10 x 20 cells.
  const driver::terminal::Layout layout = driver::terminal::lay_out({24, 80, 0, 0}, Format::sixel, 1024, 768);
  ASSERT_EQ(shown.width, layout.pixel_width);
  ASSERT_EQ(shown.height, layout.pixel_height);

  // The picture's pixels as indices of its own colours.
  std::vector<uint32_t> colours;
  std::vector<uint8_t> indices;
  for (int y = 0; y < picture.height; ++y) {
    for (int x = 0; x < picture.width; ++x) {
      const uint8_t* p = picture.at(x, y);
      const uint32_t rgb = uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | p[2];
      size_t i = 0;
      while (i < colours.size() && colours[i] != rgb) ++i;
      if (i == colours.size()) colours.push_back(rgb);
      indices.push_back(static_cast<uint8_t>(i));
    }
  }
  ASSERT_LE(colours.size(), 16u);
  colours.resize(16);
  const driver::Picture p{indices.data(), colours.data(), picture.width, picture.height, 1};
  // Sixel colours are whole percentages, and the library's palette for an
  // image comes within a few of them of the picture's colours.
  constexpr int kSixelStep = 10;
  std::vector<uint8_t> rgba;
  driver::terminal::scale_picture(p, {layout.pixel_width, layout.pixel_height}, {}, rgba);
  int differ = 0;
  for (int y = 0; y < shown.height; ++y) {
    for (int x = 0; x < shown.width; ++x) {
      const uint8_t* s = shown.at(x, y);
      const uint8_t* e = &rgba[(static_cast<size_t>(y) * shown.width + x) * 4];
      for (int c = 0; c < 3; ++c) differ += std::abs(s[c] - e[c]) > kSixelStep ? 1 : 0;
    }
  }
  EXPECT_EQ(differ, 0);

  const std::string size = std::to_string(shown.width) + "x" + std::to_string(shown.height) + "!";
  ASSERT_EQ(std::system(
                ("convert " + run.dir + "/.screen.png -filter point -resize " + size + " " + run.dir + "/resized.png")
                    .c_str()),
            0);
  RgbImage resized;
  ASSERT_TRUE(read_png_rgb(run.dir + "/resized.png", resized));
  int same = 0;
  for (int y = 0; y < shown.height; ++y) {
    for (int x = 0; x < shown.width; ++x) {
      const uint8_t* s = shown.at(x, y);
      const uint8_t* r = resized.at(x, y);
      same += std::abs(s[0] - r[0]) <= kSixelStep && std::abs(s[1] - r[1]) <= kSixelStep &&
                      std::abs(s[2] - r[2]) <= kSixelStep
                  ? 1
                  : 0;
    }
  }
  EXPECT_GE(same, shown.width * shown.height * 97 / 100);
}

}  // namespace
}  // namespace vel::testing
