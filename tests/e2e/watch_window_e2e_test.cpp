// vel -w with a window on a real X server (Xvfb): one window from run to run,
// titled with the file and the last run, showing the last good picture, and
// ESC in it ending the watch.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "e2e/live_program.hpp"
#include "support/png_rgb.hpp"
#include "support/temp_dir.hpp"

namespace vel::testing {
namespace {

bool have(const char* tool) { return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0; }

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

// Waits, looking every few milliseconds, until done() holds; false after 10 s.
template <typename Done>
bool eventually(Done done) {
  for (int i = 0; i < 1000; ++i) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// An X server of the test's own on the first free display from 140 on.
class OwnXServer {
 public:
  OwnXServer() {
    for (int n = 140 + getpid() % 40; n < 200; ++n) {
      struct stat st;
      const std::string socket = std::string("/tmp/.X11-unix/X").append(std::to_string(n));
      if (stat(socket.c_str(), &st) == 0) continue;
      display = std::string(":").append(std::to_string(n));
      pid_ = fork();
      if (pid_ == 0) {
        execlp("Xvfb", "Xvfb", display.c_str(), "-screen", "0", "800x600x24", "-nolisten", "tcp",
               static_cast<char*>(nullptr));
        _exit(127);
      }
      if (!eventually([&] { return stat(socket.c_str(), &st) == 0; })) display.clear();
      return;
    }
  }
  ~OwnXServer() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  OwnXServer(const OwnXServer&) = delete;
  OwnXServer& operator=(const OwnXServer&) = delete;

  std::string x(const std::string& cmd) const { return run_output("DISPLAY=" + display + " " + cmd + " 2>/dev/null"); }
  std::string display;

 private:
  pid_t pid_ = -1;
};

std::string bar(int colour) { return "ope 1\nfin 1\nfco " + std::to_string(colour) + "\nbar 0,0 16000,16000\n"; }

TEST(WatchWindowE2E, OneWindowFromRunToRunAndEscapeEndsTheWatch) {
  if (!have("Xvfb") || !have("xdotool") || !have("import")) GTEST_SKIP() << "Xvfb, xdotool or ImageMagick is missing";
  OwnXServer server;
  ASSERT_FALSE(server.display.empty());
  TempDir dir;
  TempDir::write("house.vel", bar(2));
  const std::string display = "DISPLAY=" + server.display;
  LiveProgram vel(dir.path(), {"-w", "-s", "320x240", "-o", "out.png", "house.vel"}, LiveProgram::Streams::pipes,
                  {display, "VEL_DISPLAY=window", "SDL_VIDEODRIVER=x11", "ASAN_OPTIONS=detect_leaks=0"});
  ASSERT_TRUE(vel.wait_for_count("house.vel: ran at", 1)) << vel.text;
  const std::string id = server.x("xdotool search --name '^vel -w house.vel: ran at' | head -n 1");
  ASSERT_FALSE(id.empty()) << "titled with the file and the time: " << server.x("xdotool search --name vel getwindowname");

  // The file now closes its workstation at the end; the window stays.
  TempDir::write("house.new", bar(3) + "clo\n");
  ASSERT_EQ(std::rename("house.new", "house.vel"), 0);
  ASSERT_TRUE(vel.wait_for_count("house.vel: ran at", 2)) << vel.text;
  EXPECT_EQ(server.x("xdotool search --name '^vel'"), id) << "the same window, and only it";

  // A broken edit: the window keeps showing the last good picture.
  TempDir::write("house.new", "ope 1\nfin 1\nfco 4\nbar 0,0 32000,32000\nnonsense\n");
  ASSERT_EQ(std::rename("house.new", "house.vel"), 0);
  ASSERT_TRUE(vel.wait_for_count("house.vel: failed at", 1)) << vel.text;
  EXPECT_TRUE(eventually([&] { return server.x("xdotool getwindowname " + id).find("line 5 failed at") != std::string::npos; }));
  RgbImage picture, shot;
  ASSERT_TRUE(read_png_rgb("out.png", picture));
  const bool shown = eventually([&] {
    server.x("timeout 10 import -window " + id + " shot.png || rm -f shot.png");  // import can hang
    return read_png_rgb("shot.png", shot) && shot.width == picture.width && shot.height == picture.height &&
           shot.rgb == picture.rgb;
  });
  EXPECT_TRUE(shown) << "the window shows the picture of the last good run";

  server.x("xdotool mousemove --window " + id + " 100 100 key Escape");
  EXPECT_EQ(vel.finish(), 0) << vel.text;
}

}  // namespace
}  // namespace vel::testing
