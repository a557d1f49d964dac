// The window on a real X server (Xvfb): what it shows is the PNG, pixel for
// pixel, at the prompt too and at any size, a sketch drawn with the mouse and
// the keys records its shapes and shows them on their way, and closing the
// window at the prompt ends the program there and then.
#include <dlfcn.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "support/png_rgb.hpp"
#include "support/temp_dir.hpp"
#include "support/terminal_job.hpp"
#include "support/wait_until.hpp"
#include "support/x_server.hpp"

#if __has_include(<X11/Xlib.h>)
#include <X11/Xlib.h>
#define VEL_HAVE_XLIB 1
#endif

namespace vel::testing {
namespace {

// How many requests of opcode op the trace in the current directory holds.
int traced(int op) {
  const std::string trace = TempDir::read("trace.txt");
  const std::string tag = "op=" + std::to_string(op) + " ";
  int n = 0;
  for (size_t at = 0; (at = trace.find(tag, at)) != std::string::npos; at += tag.size()) {
    if (at == 0 || trace[at - 1] == '\n') ++n;
  }
  return n;
}

// An X server of the test's own, for the whole suite.
class XServer : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!have("Xvfb") || !have("xdotool") || !have("import")) return;
    pid_ = start_xvfb(display_);
  }
  static void TearDownTestSuite() {
    if (pid_ > 0) stop_xvfb(pid_);
    pid_ = -1;
  }
  void SetUp() override {
    if (pid_ <= 0) GTEST_SKIP() << "Xvfb, xdotool or ImageMagick is not installed";
  }

  // Starts vel in the current directory on the test's display, or another,
  // with standard input from input (/dev/null when -1) and file, unless
  // nullptr, as its command file.
  pid_t start_vel(const char* file, const std::string& display = display_, int input = -1) {
    const pid_t pid = fork();
    if (pid == 0) {
      setenv("DISPLAY", display.c_str(), 1);
      setenv("VEL_DISPLAY", "window", 1);
      setenv("VEL_SIZE", "320x240", 1);
      setenv("VEL_OUTPUT", "picture.png", 1);
      setenv("VEL_TRACE", "trace.txt", 1);  // the tests follow the program by its requests
      unsetenv("VEL_INPUT");
      unsetenv("SDL_VIDEODRIVER");  // the unit tests' dummy driver
      // The X and D-Bus client libraries SDL loads keep a few allocations of
      // their own to the end; under the leak checker they would fail the run.
      setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
      if (input >= 0) {
        dup2(input, 0);
      } else {
        freopen("/dev/null", "r", stdin);
      }
      freopen("out.txt", "w", stdout);
      freopen("err.txt", "w", stderr);
      closefrom(3);
      execl(VEL_BINARY, VEL_BINARY, file, static_cast<char*>(nullptr));
      _exit(127);
    }
    return pid;
  }
  // The program's window once it is shown; empty when none was within the time.
  std::string window_id(const std::string& display = display_, std::chrono::milliseconds within = kWaitLimit) {
    std::string id;
    wait_until(
        [&] {
          id = run_output("DISPLAY=" + display + " xdotool search --onlyvisible --name '^vel' 2>/dev/null | head -n 1");
          return !id.empty();
        },
        within);
    return id;
  }
  std::string title(const std::string& id, const std::string& display = display_) {
    return run_output("DISPLAY=" + display + " xdotool getwindowname " + id);
  }
  void x(const std::string& cmd) { ASSERT_EQ(std::system(("DISPLAY=" + display_ + " " + cmd).c_str()), 0) << cmd; }
  static int finish(pid_t pid, std::chrono::milliseconds within = kWaitLimit) {
    int status = -1;
    const bool ended = wait_until(
        [&] {
          int st = 0;
          if (waitpid(pid, &st, WNOHANG) == pid) status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
          return status >= 0;
        },
        within);
    if (!ended) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
    return status;
  }

  static inline pid_t pid_ = -1;
  static inline std::string display_;
};

TEST_F(XServer, TheWindowShowsExactlyThePicture) {
  TempDir dir;
  TempDir::write("draw.vel",
                 "ope 1\nfin 1\nfco 2\nbar 1000,1000 20000,12000\nlwi 5\nlco 4\n"
                 "lin 0,0 32767,32767\nfin 3\nfst 2\nfco 3\ncir 24000,22000 6000\n"
                 "cht 2000\ntex 2000,26000 /Window\nupd\nsle 40\n");
  const pid_t pid = start_vel("draw.vel");
  const std::string id = window_id();
  ASSERT_FALSE(id.empty()) << TempDir::read("err.txt");
  // The update has written the picture and shown it at once.
  ASSERT_TRUE(wait_until([] { return traced(4) == 1; })) << TempDir::read("err.txt");
  RgbImage shot, picture;
  ASSERT_TRUE(read_png_rgb("picture.png", picture));
  int differing = -1;
  // The X server may draw a moment after the program presented.
  wait_until([&] {
    // Bounded: import has been seen to wait for ever on a window being resized.
    x("timeout 10 import -window " + id + " shot.png || rm -f shot.png");
    if (!read_png_rgb("shot.png", shot) || shot.width != picture.width || shot.height != picture.height) return false;
    differing = 0;
    for (int y = 0; y < picture.height; ++y) {
      for (int xx = 0; xx < picture.width; ++xx) {
        const uint8_t* a = shot.at(xx, y);
        const uint8_t* b = picture.at(xx, y);
        differing += a[0] != b[0] || a[1] != b[1] || a[2] != b[2];
      }
    }
    return differing == 0;
  });
  kill(pid, SIGTERM);
  finish(pid);
  EXPECT_EQ(shot.width, picture.width);
  EXPECT_EQ(shot.height, picture.height);
  EXPECT_EQ(differing, 0);
}

// Device coordinates of the centre of a pixel of the 320x240 raster.
int device_x(int px) { return ((2 * px + 1) << 15) / (2 * 320); }
int device_y(int py) { return ((2 * (239 - py) + 1) << 15) / (2 * 240); }

constexpr const char* kChooseTitle = "vel: sketch: c l f b r t pick a shape, x leaves";
constexpr const char* kLineTitle = "vel: sketch: line: click or space adds a point, right click or Return the last";

TEST_F(XServer, ASketchDrawnWithTheMouseIsRecorded) {
  TempDir dir;
  TempDir::write("sketch.vel", "ope 1\nsav s.txt\nscr\nnos\nqui\n");
  const pid_t pid = start_vel("sketch.vel");
  const std::string id = window_id();
  ASSERT_FALSE(id.empty()) << TempDir::read("err.txt");
  // Each key or click ends one locator request; the next action waits until
  // that request was answered and the next one is waiting in the window.
  int answered = 0;
  // The title says what each request waits for.
  auto waiting = [&](const char* want) {
    return wait_until([&] { return traced(28) == answered && title(id) == want; });
  };
  ASSERT_TRUE(waiting(kChooseTitle)) << title(id) << "\n" << TempDir::read("err.txt");
  auto act = [&](const std::string& cmd, const char* then) {
    x("xdotool mousemove --window " + id + " " + cmd);
    ++answered;
    ASSERT_TRUE(waiting(then)) << cmd << ": " << title(id) << "\n" << TempDir::read("err.txt");
  };
  // A bar: "b", then a left click and a right click on its corners.
  act("40 200 key b", "vel: sketch: bar: click a corner");
  act("40 200 click 1", "vel: sketch: bar: click the opposite corner");
  act("100 150 click 3", kChooseTitle);
  // A polyline of three points: left, left, right.
  act("10 10 key l", kLineTitle);
  act("10 10 click 1", kLineTitle);
  act("20 30 click 1", kLineTitle);
  act("60 20 click 3", kChooseTitle);
  x("xdotool key x");
  EXPECT_EQ(finish(pid), 1) << TempDir::read("err.txt");
  EXPECT_EQ(TempDir::read("err.txt").find("vel: sketch"), std::string::npos)
      << "no hints when standard error is not a terminal";
  char want[256];
  std::snprintf(want, sizeof want, "bar %d,%d %d,%d\nline %d,%d %d,%d %d,%d \n", device_x(40), device_y(200),
                device_x(100), device_y(150), device_x(10), device_y(10), device_x(20), device_y(30), device_x(60),
                device_y(20));
  EXPECT_EQ(TempDir::read("s.txt"), want);
}

TEST_F(XServer, EscapeInTheWindowEndsACommandFileWithThePictureWritten) {
  TempDir dir;
  TempDir::write("start.vel", "ope 1\nsav s.txt\nloa loop.vel\n");
  TempDir::write("loop.vel", "fin 1\nfco 3\nbar 0,0 16000,16000\nloa loop.vel\n");
  const pid_t pid = start_vel("start.vel");
  const std::string id = window_id();
  ASSERT_FALSE(id.empty()) << TempDir::read("err.txt");
  ASSERT_TRUE(wait_until([] { return traced(11) > 0; })) << "drawing began";
  x("xdotool mousemove --window " + id + " 200 50 key Escape");
  EXPECT_EQ(finish(pid), 0) << TempDir::read("err.txt");
  RgbImage picture;
  ASSERT_TRUE(read_png_rgb("picture.png", picture));
  const uint8_t* green = picture.at(10, 230);
  EXPECT_TRUE(green[1] > 150 && green[0] < 100 && green[2] < 100)
      << int(green[0]) << "," << int(green[1]) << "," << int(green[2]);
  EXPECT_EQ(TempDir::read("s.txt").rfind("loa loop.vel\nfin 1\nfco 3\n", 0), 0u);
}

// Draws a red bar, writes the picture, draws a green one and waits in the
// window for the locator: the picture written at the end has both bars.
constexpr const char* kDrawThenWait =
    "ope 1\nsav s.txt\nfin 1\nfco 2\nbar 0,0 16000,16000\nupd\nfco 3\nbar 16000,16000 32767,32767\ninl\n";
constexpr const char* kRecordedBeforeTheWait =
    "fin 1\nfco 2\nbar 0,0 16000,16000\nupd\nfco 3\nbar 16000,16000 32767,32767\n";

// Both bars of kDrawThenWait in the picture written at the end.
void expect_both_bars() {
  RgbImage picture;
  ASSERT_TRUE(read_png_rgb("picture.png", picture));
  const uint8_t* red = picture.at(10, 230);
  const uint8_t* green = picture.at(310, 10);
  EXPECT_TRUE(red[0] > 150 && red[1] < 100 && red[2] < 100) << int(red[0]) << "," << int(red[1]) << "," << int(red[2]);
  EXPECT_TRUE(green[1] > 150 && green[0] < 100 && green[2] < 100)
      << int(green[0]) << "," << int(green[1]) << "," << int(green[2]);
}

// Destroyed by another client rather than closed through the window manager:
// the program ends as after a close.
TEST_F(XServer, AWindowDestroyedFromOutsideEndsTheProgramAsAClose) {
  TempDir dir;
  TempDir::write("wait.vel", kDrawThenWait);
  const pid_t pid = start_vel("wait.vel");
  const std::string id = window_id();
  ASSERT_FALSE(id.empty()) << TempDir::read("err.txt");
  ASSERT_TRUE(wait_until([&] { return title(id).rfind("vel: locator", 0) == 0; })) << TempDir::read("err.txt");
  x("xdotool windowclose " + id);
  EXPECT_EQ(finish(pid), 0) << TempDir::read("err.txt");
  expect_both_bars();
  EXPECT_EQ(TempDir::read("s.txt"), kRecordedBeforeTheWait);
}

// The X server going away ends the program as a close does too.
TEST_F(XServer, TheDisplayGoingAwayEndsTheProgramAsAClose) {
  TempDir dir;
  TempDir::write("wait.vel", kDrawThenWait);
  OwnServer server;
  ASSERT_GT(server.pid, 0);
  const pid_t pid = start_vel("wait.vel", server.display);
  const std::string id = window_id(server.display);
  ASSERT_FALSE(id.empty()) << TempDir::read("err.txt");
  ASSERT_TRUE(wait_until([&] { return title(id, server.display).rfind("vel: locator", 0) == 0; }))
      << TempDir::read("err.txt");
  server.end();
  EXPECT_EQ(finish(pid), 0) << TempDir::read("err.txt");
  expect_both_bars();
  EXPECT_EQ(TempDir::read("s.txt"), kRecordedBeforeTheWait);
  const std::string err = TempDir::read("err.txt");
  EXPECT_EQ(err.rfind("vel: lost the window: the connection to the display broke", 0), 0u) << err;
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << "one line said:\n" << err;
}


bool same(const uint8_t* a, const uint8_t* b) { return a[0] == b[0] && a[1] == b[1] && a[2] == b[2]; }
bool black(const uint8_t* p) { return p[0] == 0 && p[1] == 0 && p[2] == 0; }
bool white(const uint8_t* p) { return p[0] == 255 && p[1] == 255 && p[2] == 255; }

// The window as the X server shows it now.
bool screenshot(const std::string& display, const std::string& id, RgbImage& image) {
  // Bounded: import has been seen to wait for ever on a window being resized.
  const std::string cmd = "DISPLAY=" + display + " timeout 10 import -window " + id + " shot.png 2>/dev/null";
  return std::system(cmd.c_str()) == 0 && read_png_rgb("shot.png", image);
}

// The program is asleep in a wait (the prompt's read), as /proc tells.
bool asleep(pid_t pid) {
  const std::string stat = TempDir::read("/proc/" + std::to_string(pid) + "/stat");
  const size_t paren = stat.rfind(')');
  return paren != std::string::npos && paren + 2 < stat.size() && stat[paren + 2] == 'S';
}

// Asks the window to close as a window manager's close button does: the
// WM_DELETE_WINDOW message of WM_PROTOCOLS. libX11 is loaded here, as the
// window module loads it, so that the tests link no X library.
bool ask_to_close(const std::string& display, const std::string& id) {
#ifdef VEL_HAVE_XLIB
  void* x11 = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
  if (x11 == nullptr) return false;
  const auto open_display = reinterpret_cast<Display* (*)(const char*)>(dlsym(x11, "XOpenDisplay"));
  const auto intern = reinterpret_cast<Atom (*)(Display*, const char*, Bool)>(dlsym(x11, "XInternAtom"));
  const auto send = reinterpret_cast<Status (*)(Display*, Window, Bool, long, XEvent*)>(dlsym(x11, "XSendEvent"));
  const auto sync = reinterpret_cast<int (*)(Display*, Bool)>(dlsym(x11, "XSync"));
  const auto close_display = reinterpret_cast<int (*)(Display*)>(dlsym(x11, "XCloseDisplay"));
  if (open_display == nullptr || intern == nullptr || send == nullptr || sync == nullptr || close_display == nullptr) {
    return false;
  }
  Display* d = open_display(display.c_str());
  if (d == nullptr) return false;
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = std::stoul(id);
  e.xclient.message_type = intern(d, "WM_PROTOCOLS", False);
  e.xclient.format = 32;
  e.xclient.data.l[0] = static_cast<long>(intern(d, "WM_DELETE_WINDOW", False));
  e.xclient.data.l[1] = CurrentTime;
  const bool sent = send(d, e.xclient.window, False, NoEventMask, &e) != 0;
  sync(d, False);
  close_display(d);
  return sent;
#else
  (void)display;
  (void)id;
  return false;
#endif
}

// Gives the window the focus afresh and, with it, a click of button at x, y
// in the window (button 0: none) and the key named key (nullptr: none), as a
// window manager that focuses a window on a click hands the click on: the
// focus and what the user did reach the program together, in one read. One
// connection sends it all at once. libX11 and libXtst (which xdotool uses)
// are loaded here, so that the tests link no X library; false without them.
bool focus_and_act(const std::string& display, const std::string& id, int x, int y, int button, const char* key) {
#ifdef VEL_HAVE_XLIB
  void* x11 = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
  void* xtst = dlopen("libXtst.so.6", RTLD_NOW | RTLD_LOCAL);
  if (x11 == nullptr || xtst == nullptr) return false;
  const auto open_display = reinterpret_cast<Display* (*)(const char*)>(dlsym(x11, "XOpenDisplay"));
  const auto focus = reinterpret_cast<int (*)(Display*, Window, int, Time)>(dlsym(x11, "XSetInputFocus"));
  const auto warp = reinterpret_cast<int (*)(Display*, Window, Window, int, int, unsigned, unsigned, int, int)>(
      dlsym(x11, "XWarpPointer"));
  const auto keysym = reinterpret_cast<KeySym (*)(const char*)>(dlsym(x11, "XStringToKeysym"));
  const auto keycode = reinterpret_cast<KeyCode (*)(Display*, KeySym)>(dlsym(x11, "XKeysymToKeycode"));
  const auto sync = reinterpret_cast<int (*)(Display*, Bool)>(dlsym(x11, "XSync"));
  const auto close_display = reinterpret_cast<int (*)(Display*)>(dlsym(x11, "XCloseDisplay"));
  const auto fake_button = reinterpret_cast<int (*)(Display*, unsigned, Bool, unsigned long)>(
      dlsym(xtst, "XTestFakeButtonEvent"));
  const auto fake_key = reinterpret_cast<int (*)(Display*, unsigned, Bool, unsigned long)>(
      dlsym(xtst, "XTestFakeKeyEvent"));
  if (open_display == nullptr || focus == nullptr || warp == nullptr || keysym == nullptr || keycode == nullptr ||
      sync == nullptr || close_display == nullptr || fake_button == nullptr || fake_key == nullptr) {
    return false;
  }
  Display* d = open_display(display.c_str());
  if (d == nullptr) return false;
  const Window w = std::stoul(id);
  // Away from the window and back: it loses the focus and takes it anew.
  focus(d, None, RevertToNone, CurrentTime);
  focus(d, w, RevertToNone, CurrentTime);
  warp(d, None, w, 0, 0, 0, 0, x, y);
  if (button > 0) {
    fake_button(d, static_cast<unsigned>(button), True, 0);
    fake_button(d, static_cast<unsigned>(button), False, 0);
  }
  const KeyCode code = key != nullptr ? keycode(d, keysym(key)) : 0;
  if (code != 0) {
    fake_key(d, code, True, 0);
    fake_key(d, code, False, 0);
  }
  sync(d, False);
  close_display(d);
  return key == nullptr || code != 0;
#else
  (void)display;
  (void)id;
  (void)x;
  (void)y;
  (void)button;
  (void)key;
  return false;
#endif
}

// A click or a key that reaches the window with the focus, as the user's
// who clicks into the window the moment its title asks, answers the request
// it comes to: none is taken for a click that only gave the window the focus.
TEST_F(XServer, AClickOrAKeyThatComesWithTheFocusAnswersTheRequest) {
  TempDir dir;
  TempDir::write("ask.vel", "ope 1\ninl\ninl\n");
  const pid_t pid = start_vel("ask.vel");
  const std::string id = window_id();
  ASSERT_FALSE(id.empty()) << TempDir::read("err.txt");
  const std::string asks = "vel: locator: move, click or press a key";
  ASSERT_TRUE(wait_until([&] { return title(id) == asks; })) << TempDir::read("err.txt");
  ASSERT_TRUE(focus_and_act(display_, id, 100, 60, 1, nullptr));
  EXPECT_TRUE(wait_until([] { return traced(28) == 1; })) << "the click was lost\n" << TempDir::read("err.txt");
  ASSERT_TRUE(wait_until([&] { return title(id) == asks; })) << TempDir::read("err.txt");
  ASSERT_TRUE(focus_and_act(display_, id, 200, 30, 0, "a"));
  EXPECT_TRUE(wait_until([] { return traced(28) == 2; })) << "the key was lost\n" << TempDir::read("err.txt");
  EXPECT_EQ(finish(pid), 0) << TempDir::read("err.txt");
  const std::string out = TempDir::read("out.txt");
  EXPECT_NE(out.find("X = " + std::to_string(device_x(100)) + ", Y = " + std::to_string(device_y(60))),
            std::string::npos)
      << out;
}

// A red bar at the bottom left and, on the right half, six lines one pixel
// wide on rows four apart: shrunk to a third, each line falls into a box of
// its own, and on a different row of its box from its neighbours, so keeping
// one row of each box loses most of them.
constexpr int kLineRows[6] = {90, 94, 98, 102, 106, 110};
std::string lines_picture() {
  const int colors[6] = {1, 4, 3, 7, 10, 12};
  std::string s = "ope 1\nsav s.txt\nfin 1\nfco 2\nbar 0,0 16000,16000\n";
  for (int i = 0; i < 6; ++i) {
    const std::string y = std::to_string(device_y(kLineRows[i]));
    s += "lco " + std::to_string(colors[i]) + "\nlin 16384," + y + " 32767," + y + "\n";
  }
  return s + "upd\n";
}
// What sav records of lines_picture.
std::string lines_recorded() { return lines_picture().substr(std::strlen("ope 1\nsav s.txt\n")); }

// Every pixel of the shot is the picture's pixel under it, enlarged.
bool enlarged(const RgbImage& shot, const RgbImage& picture, int times) {
  if (shot.width != picture.width * times || shot.height != picture.height * times) return false;
  for (int y = 0; y < shot.height; ++y) {
    for (int xx = 0; xx < shot.width; ++xx) {
      if (!same(shot.at(xx, y), picture.at(xx / times, y / times))) return false;
    }
  }
  return true;
}

// Shrunk, every line's colour still shows on the right half, and the bar's
// red on the left.
bool lines_kept(const RgbImage& shot, const RgbImage& picture) {
  auto shows = [&](const uint8_t* colour, int from_x, int to_x) {
    for (int y = 0; y < shot.height; ++y) {
      for (int xx = from_x; xx < to_x; ++xx) {
        if (same(shot.at(xx, y), colour)) return true;
      }
    }
    return false;
  };
  if (shot.width == picture.width || !shows(picture.at(10, 230), 0, shot.width / 2)) return false;
  for (int row : kLineRows) {
    if (!shows(picture.at(300, row), shot.width / 2, shot.width)) return false;
  }
  return true;
}

// The picture and the save file (what lines_picture records, then the lines
// given) after a close at the prompt.
void expect_lines_picture_complete(const std::string& then = "") {
  RgbImage picture;
  ASSERT_TRUE(read_png_rgb("picture.png", picture));
  const uint8_t* red = picture.at(10, 230);
  EXPECT_TRUE(red[0] > 150 && red[1] < 100 && red[2] < 100);
  EXPECT_TRUE(black(picture.at(300, kLineRows[0])));
  EXPECT_EQ(TempDir::read("s.txt"), lines_recorded() + then);
}

// At a prompt that reads a pipe, the window is redrawn when it is resized:
// enlarged with crisp pixels, where a click still lands on the picture's
// pixel under it, and shrunk with its thin lines kept. Closing it then ends
// the program there and then, with status 0, the picture written and the
// save file complete.
TEST_F(XServer, AtAPlainPromptTheWindowIsRedrawnAtEverySizeAndItsCloseEndsTheProgram) {
  TempDir dir;
  int input[2];
  ASSERT_EQ(pipe(input), 0);
  const pid_t pid = start_vel(nullptr, display_, input[0]);
  close(input[0]);
  const std::string lines = lines_picture();
  ASSERT_EQ(write(input[1], lines.data(), lines.size()), static_cast<ssize_t>(lines.size()));
  const std::string id = window_id();
  ASSERT_FALSE(id.empty()) << TempDir::read("err.txt");
  ASSERT_TRUE(wait_until([&] { return traced(4) == 1 && asleep(pid); })) << TempDir::read("err.txt");
  RgbImage picture, shot;
  ASSERT_TRUE(read_png_rgb("picture.png", picture));
  x("xdotool windowmove " + id + " 0 0 windowsize " + id + " 640 480");
  EXPECT_TRUE(wait_until([&] { return screenshot(display_, id, shot) && enlarged(shot, picture, 2); }))
      << "enlarged: " << shot.width << "x" << shot.height;
  ASSERT_EQ(write(input[1], "inl\n", 4), 4);
  ASSERT_TRUE(wait_until([&] { return title(id).rfind("vel: locator", 0) == 0; })) << TempDir::read("err.txt");
  x("xdotool mousemove --window " + id + " 201 101 click 1");
  const std::string said = "X = " + std::to_string(device_x(100)) + ", Y = " + std::to_string(device_y(50));
  EXPECT_TRUE(wait_until([&] { return TempDir::read("out.txt").find(said) != std::string::npos && asleep(pid); }))
      << TempDir::read("out.txt");
  x("xdotool windowsize " + id + " 106 80");
  EXPECT_TRUE(wait_until([&] { return screenshot(display_, id, shot) && lines_kept(shot, picture); }))
      << "shrunk: " << shot.width << "x" << shot.height;
  ASSERT_TRUE(ask_to_close(display_, id));
  const auto asked = std::chrono::steady_clock::now();
  EXPECT_EQ(finish(pid), 0) << TempDir::read("err.txt");
  EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::seconds(3)) << "ended at the close";
  close(input[1]);
  expect_lines_picture_complete("inl\n");
}

// The same at the prompt of the line editor, on a terminal: the close ends
// the program from inside the editor's read, a half-typed line is not run,
// and the terminal is left as it was found.
TEST_F(XServer, AtTheEditedPromptTheWindowIsRedrawnWhenShrunkAndItsCloseEndsTheProgram) {
  TempDir dir;
  TerminalJob job(dir.path(), true,
                  {"DISPLAY=" + display_, "VEL_DISPLAY=window", "VEL_SIZE=320x240", "VEL_OUTPUT=picture.png",
                   "VEL_TRACE=trace.txt", "SDL_VIDEODRIVER=x11", "ASAN_OPTIONS=detect_leaks=0"});
  ASSERT_TRUE(job.started());
  job.type(lines_picture());
  const std::string id = window_id();
  ASSERT_FALSE(id.empty()) << job.screen;
  ASSERT_TRUE(job.wait_until([&] { return traced(4) == 1 && asleep(job.pid()); })) << job.screen;
  RgbImage picture, shot;
  ASSERT_TRUE(read_png_rgb("picture.png", picture));
  x("xdotool windowmove " + id + " 0 0 windowsize " + id + " 106 80");
  EXPECT_TRUE(job.wait_until([&] { return screenshot(display_, id, shot) && lines_kept(shot, picture); }))
      << "shrunk: " << shot.width << "x" << shot.height;
  job.type("fin 2");
  ASSERT_TRUE(job.wait_until([&] { return job.screen.find("fin 2") != std::string::npos; })) << job.screen;
  ASSERT_TRUE(ask_to_close(display_, id));
  EXPECT_EQ(job.finish(), 0) << job.screen;
  EXPECT_TRUE(job.as_found()) << "the terminal's mode is put back";
  expect_lines_picture_complete();
}

// On a terminal, what an input request waits for in the window is said on
// standard error too, once for each kind of request.
TEST_F(XServer, WhatTheWindowWaitsForIsSaidOnceOnATerminal) {
  TempDir dir;
  TerminalJob job(dir.path(), true,
                  {"DISPLAY=" + display_, "VEL_DISPLAY=window", "VEL_SIZE=320x240", "VEL_OUTPUT=picture.png",
                   "VEL_TRACE=trace.txt", "SDL_VIDEODRIVER=x11", "ASAN_OPTIONS=detect_leaks=0"});
  ASSERT_TRUE(job.started());
  job.type("ope 1\n");
  const std::string id = window_id();
  ASSERT_FALSE(id.empty()) << job.screen;
  const std::string hint = "vel: locator: move, click or press a key";
  for (int answered = 1; answered <= 2; ++answered) {
    job.type("inl\n");
    ASSERT_TRUE(job.wait_until([&] { return title(id) == hint; })) << job.screen;
    x("xdotool mousemove --window " + id + " 100 100 click 1");
    ASSERT_TRUE(job.wait_until([&] { return traced(28) == answered; })) << job.screen;
  }
  job.type("qui\n");
  EXPECT_EQ(job.finish(), 1) << job.screen;
  size_t said = 0;
  for (size_t at = 0; (at = job.screen.find(hint, at)) != std::string::npos; at += hint.size()) ++said;
  EXPECT_EQ(said, 1u) << job.screen;
}

// While a shape is being captured the window shows it from the points picked
// to the crosshair: the line on to it, the bar's outline. None of that is
// drawn into the picture.
TEST_F(XServer, ASketchShowsItsShapeOnTheWayInTheWindowOnly) {
  TempDir dir;
  TempDir::write("sketch.vel", "ope 1\nsav s.txt\nscr\nnos\nqui\n");
  const pid_t pid = start_vel("sketch.vel");
  const std::string id = window_id();
  ASSERT_FALSE(id.empty()) << TempDir::read("err.txt");
  int answered = 0;
  auto waiting = [&](const char* want) {
    return wait_until([&] { return traced(28) == answered && title(id) == want; });
  };
  auto act = [&](const std::string& cmd, const char* then) {
    x("xdotool mousemove --window " + id + " " + cmd);
    ++answered;
    ASSERT_TRUE(waiting(then)) << cmd << ": " << title(id) << "\n" << TempDir::read("err.txt");
  };
  RgbImage shot;
  auto shows = [&](auto&& seen) { return wait_until([&] { return screenshot(display_, id, shot) && seen(); }); };
  ASSERT_TRUE(waiting(kChooseTitle)) << TempDir::read("err.txt");
  act("10 10 key l", kLineTitle);
  act("10 10 click 1", kLineTitle);
  x("xdotool mousemove --window " + id + " 200 100");
  EXPECT_TRUE(shows([&] { return black(shot.at(105, 55)) && black(shot.at(143, 73)); }))
      << "the line from the point to the crosshair";
  act("60 20 click 3", kChooseTitle);
  act("40 200 key b", "vel: sketch: bar: click a corner");
  act("40 200 click 1", "vel: sketch: bar: click the opposite corner");
  x("xdotool mousemove --window " + id + " 100 150");
  EXPECT_TRUE(shows([&] { return black(shot.at(40, 175)) && black(shot.at(70, 200)) && white(shot.at(20, 200)); }))
      << "the bar's outline";
  act("100 150 click 3", kChooseTitle);
  x("xdotool key x");
  EXPECT_EQ(finish(pid), 1) << TempDir::read("err.txt");
  RgbImage picture;
  ASSERT_TRUE(read_png_rgb("picture.png", picture));
  EXPECT_TRUE(black(picture.at(35, 15))) << "the line drawn";
  EXPECT_TRUE(white(picture.at(105, 55))) << "the line on its way was not";
  char want[256];
  std::snprintf(want, sizeof want, "line %d,%d %d,%d \nbar %d,%d %d,%d\n", device_x(10), device_y(10), device_x(60),
                device_y(20), device_x(40), device_y(200), device_x(100), device_y(150));
  EXPECT_EQ(TempDir::read("s.txt"), want);
}

// The first run: scripts/example.sh builds the program (a no-op here, the
// program being built) without a word from the build, runs the demo and,
// with a display, keeps the window up until a click in it. Without one it
// ends by itself.
TEST_F(XServer, TheFirstRunKeepsTheWindowUpUntilAClick) {
  struct stat st;
  if (stat((std::string(VEL_SOURCE_DIR) + "/build/CMakeCache.txt").c_str(), &st) != 0) {
    GTEST_SKIP() << "no build/ to run the first run in: it would be configured and built from nothing";
  }
  TempDir dir;
  const std::string picture = dir.path() + "/demo.png";
  auto run = [&](bool window) {
    const pid_t pid = fork();
    if (pid == 0) {
      if (window) {
        setenv("DISPLAY", display_.c_str(), 1);
        unsetenv("VEL_DISPLAY");
      } else {
        setenv("VEL_DISPLAY", "none", 1);
      }
      setenv("VEL_OUTPUT", picture.c_str(), 1);
      unsetenv("VEL_TRACE");
      unsetenv("VEL_INPUT");
      unsetenv("SDL_VIDEODRIVER");
      setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
      freopen("/dev/null", "r", stdin);
      freopen("out.txt", "w", stdout);
      freopen("err.txt", "w", stderr);
      closefrom(3);
      const std::string script = std::string(VEL_SOURCE_DIR) + "/scripts/example.sh";
      execl("/bin/bash", "bash", script.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    return pid;
  };
  const std::string said_at_the_end = "picture written to " + picture + "\n";
  // Before the program starts, the script checks the packages and has make
  // check the whole build: some 150 processes, 16 s on two loaded cores.
  // Both waits that take that in, and the other waits, fit in the 120 s
  // ctest gives a test.
  constexpr std::chrono::seconds kScriptLimit(45);

  const pid_t headless = run(false);
  EXPECT_EQ(finish(headless, kScriptLimit), 0) << TempDir::read("err.txt");
  const std::string out = TempDir::read("out.txt");
  EXPECT_TRUE(out.ends_with(said_at_the_end)) << out;
  EXPECT_EQ(out.find("press a key"), std::string::npos) << out;
  EXPECT_TRUE(TempDir::read(picture).starts_with("\x89PNG"));

  std::remove(picture.c_str());
  const pid_t pid = run(true);
  const std::string id = window_id(display_, kScriptLimit);
  ASSERT_FALSE(id.empty()) << TempDir::read("out.txt") << TempDir::read("err.txt");
  ASSERT_TRUE(wait_until([&] { return title(id) == "vel: locator: move, click or press a key"; }))
      << TempDir::read("err.txt");
  EXPECT_EQ(TempDir::read("out.txt"), "press a key or click in the window to end\n") << "nothing from the build";
  EXPECT_TRUE(TempDir::read(picture).starts_with("\x89PNG")) << "the demo has run";
  int status = 0;
  EXPECT_EQ(waitpid(pid, &status, WNOHANG), 0) << "waits for the click";
  x("xdotool mousemove --window " + id + " 100 100 click 1");
  EXPECT_EQ(finish(pid), 0) << TempDir::read("err.txt");
  EXPECT_EQ(TempDir::read("out.txt"), "press a key or click in the window to end\n" + said_at_the_end);
}

// At the prompt after a command file, a Ctrl click on the bar its line 7
// drew over the others names that line, on standard error and in the title,
// and a middle click on what shows of an earlier bar names the earlier line.
TEST_F(XServer, AClickOutsideTheRequestsNamesTheLineThatDrewThePixel) {
  TempDir dir;
  TempDir::write("draw.vel",
                 "ope 1\nfin 1\nfco 2\nbar 0,0 16000,16000\nfco 4\nbar 16000,16000 32767,32767\n"
                 "bar 8000,8000 24000,24000\nupd\n");
  int input[2];
  ASSERT_EQ(pipe(input), 0);
  const pid_t pid = start_vel("draw.vel", display_, input[0]);
  close(input[0]);
  const std::string id = window_id();
  ASSERT_FALSE(id.empty()) << TempDir::read("err.txt");
  ASSERT_TRUE(wait_until([&] { return traced(4) == 1 && asleep(pid); })) << TempDir::read("err.txt");
  auto answered = [&](const std::string& line) {
    return wait_until([&] {
      return TempDir::read("err.txt").find("vel: " + line + "\n") != std::string::npos && title(id) == "vel: " + line;
    });
  };
  x("xdotool mousemove --window " + id + " 160 120 keydown ctrl click 1 keyup ctrl");
  EXPECT_TRUE(answered("drawn by draw.vel:7: bar 8000,8000 24000,24000")) << title(id) << "\n"
                                                                          << TempDir::read("err.txt");
  x("xdotool mousemove --window " + id + " 20 220 click 2");
  EXPECT_TRUE(answered("drawn by draw.vel:4: bar 0,0 16000,16000")) << title(id) << "\n" << TempDir::read("err.txt");
  close(input[1]);
  EXPECT_EQ(finish(pid), 0) << TempDir::read("err.txt");
}

}  // namespace
}  // namespace vel::testing
