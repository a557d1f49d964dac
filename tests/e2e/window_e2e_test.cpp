// The window on a real X server (Xvfb): what it shows is the PNG, pixel for
// pixel, and a sketch drawn with the mouse and the keys records its shapes.
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "support/png_rgb.hpp"
#include "support/temp_dir.hpp"

namespace vel::testing {
namespace {

bool have(const char* tool) { return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0; }

void pause_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// Waits, looking every few milliseconds, until done() holds; false after 10 s.
template <typename Done>
bool wait_until(Done done) {
  for (int i = 0; i < 1000; ++i) {
    if (done()) return true;
    pause_ms(10);
  }
  return false;
}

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

std::string run_output(const std::string& cmd) {
  std::string out;
  if (FILE* p = popen(cmd.c_str(), "r")) {
    char buf[256];
    while (std::fgets(buf, sizeof buf, p) != nullptr) out += buf;
    pclose(p);
  }
  while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
  return out;
}

// Starts Xvfb on the first free display from `from` on and waits for its
// socket; its pid, or -1.
// Starts an X server on a display it picks itself (-displayfd), so servers
// started side by side by other tests never race for a number; -1 when none
// started.
pid_t start_xvfb(int /*from*/, std::string& display) {
  int fds[2];
  if (pipe(fds) != 0) return -1;
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    const std::string fd = std::to_string(fds[1]);
    execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "800x600x24", "-nolisten", "tcp",
           static_cast<char*>(nullptr));
    _exit(127);
  }
  close(fds[1]);
  std::string number;
  struct pollfd p = {fds[0], POLLIN, 0};
  // The server writes its display number and a line end once it listens.
  while (number.find('\n') == std::string::npos && poll(&p, 1, 10000) > 0) {
    char buf[16];
    const ssize_t n = read(fds[0], buf, sizeof buf);
    if (n <= 0) break;
    number.append(buf, static_cast<size_t>(n));
  }
  close(fds[0]);
  if (pid < 0 || number.find('\n') == std::string::npos) {
    if (pid > 0) {
      kill(pid, SIGTERM);
      waitpid(pid, nullptr, 0);
    }
    return -1;
  }
  display = ":" + number.substr(0, number.find('\n'));
  return pid;
}

void stop(pid_t pid) {
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
}

// An X server of one test's own, stopped at the latest when the test ends.
struct OwnServer {
  explicit OwnServer(int from) : pid(start_xvfb(from, display)) {}
  OwnServer(const OwnServer&) = delete;
  OwnServer& operator=(const OwnServer&) = delete;
  ~OwnServer() { end(); }
  void end() {
    if (pid > 0) stop(pid);
    pid = -1;
  }
  std::string display;
  pid_t pid;
};

// An X server of the test's own, for the whole suite.
class XServer : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!have("Xvfb") || !have("xdotool") || !have("import")) return;
    pid_ = start_xvfb(90 + getpid() % 40, display_);
  }
  static void TearDownTestSuite() {
    if (pid_ > 0) stop(pid_);
    pid_ = -1;
  }
  void SetUp() override {
    if (pid_ <= 0) GTEST_SKIP() << "Xvfb, xdotool or ImageMagick is not installed";
  }

  // Starts vel in the current directory on the test's display, or another.
  pid_t start_vel(const char* file, const std::string& display = display_) {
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
      freopen("/dev/null", "r", stdin);
      freopen("out.txt", "w", stdout);
      freopen("err.txt", "w", stderr);
      execl(VEL_BINARY, VEL_BINARY, file, static_cast<char*>(nullptr));
      _exit(127);
    }
    return pid;
  }
  std::string window_id(const std::string& display = display_) {
    for (int i = 0; i < 50; ++i) {
      const std::string id = run_output("DISPLAY=" + display + " xdotool search --name '^vel' 2>/dev/null | head -n 1");
      if (!id.empty()) return id;
      pause_ms(100);
    }
    return "";
  }
  std::string title(const std::string& id, const std::string& display = display_) {
    return run_output("DISPLAY=" + display + " xdotool getwindowname " + id);
  }
  void x(const std::string& cmd) { ASSERT_EQ(std::system(("DISPLAY=" + display_ + " " + cmd).c_str()), 0) << cmd; }
  static int finish(pid_t pid) {
    for (int i = 0; i < 100; ++i) {
      int st = 0;
      if (waitpid(pid, &st, WNOHANG) == pid) return WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
      pause_ms(100);
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return -1;
  }

  static int display_number() { return std::atoi(display_.c_str() + 1); }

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
    x("import -window " + id + " shot.png");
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

TEST_F(XServer, ASketchDrawnWithTheMouseIsRecorded) {
  TempDir dir;
  TempDir::write("sketch.vel", "ope 1\nsav s.txt\nscr\nnos\nqui\n");
  const pid_t pid = start_vel("sketch.vel");
  const std::string id = window_id();
  ASSERT_FALSE(id.empty()) << TempDir::read("err.txt");
  // Each key or click ends one locator request; the next action waits until
  // that request was answered and the next one is waiting in the window.
  int answered = 0;
  auto waiting = [&] {
    return wait_until([&] { return traced(28) == answered && title(id).rfind("vel: locator", 0) == 0; });
  };
  ASSERT_TRUE(waiting()) << TempDir::read("err.txt");
  auto act = [&](const std::string& cmd) {
    x("xdotool mousemove --window " + id + " " + cmd);
    ++answered;
    ASSERT_TRUE(waiting()) << cmd << "\n" << TempDir::read("err.txt");
  };
  // A bar: "b", then a left click and a right click on its corners.
  act("40 200 key b");
  act("40 200 click 1");
  act("100 150 click 3");
  // A polyline of three points: left, left, right.
  act("10 10 key l");
  act("10 10 click 1");
  act("20 30 click 1");
  act("60 20 click 3");
  x("xdotool key x");
  EXPECT_EQ(finish(pid), 1) << TempDir::read("err.txt");
  char want[256];
  std::snprintf(want, sizeof want, "bar %d,%d %d,%d\nline %d,%d %d,%d %d,%d \n", device_x(40), device_y(200),
                device_x(100), device_y(150), device_x(10), device_y(10), device_x(20), device_y(30),
                device_x(60), device_y(20));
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
  OwnServer server(display_number() + 1);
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
}

}  // namespace
}  // namespace vel::testing
