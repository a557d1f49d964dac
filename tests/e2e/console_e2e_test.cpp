// The prompt on a real terminal: line editing and history, driven through
// tmux as a user would type.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "support/temp_dir.hpp"

namespace vel::testing {
namespace {

bool have_tmux() { return std::system("command -v tmux >/dev/null 2>&1") == 0; }

void tmux(const std::string& args) {
  const std::string cmd = "tmux -L vel-test " + args + " >/dev/null 2>&1";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
}

void pause_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

TEST(ConsoleE2E, LinesAreEditedAndRecalledAtThePrompt) {
  if (!have_tmux()) GTEST_SKIP() << "tmux is not installed";
  TempDir dir;
  const std::string session = "vel" + std::to_string(getpid());
  tmux("new-session -d -x 100 -y 30 -s " + session + " 'cd " + dir.path() +
       " && VEL_DISPLAY=none VEL_TRACE= " + VEL_BINARY + "; sleep 2'");
  pause_ms(500);
  auto keys = [&](const std::string& k) {
    tmux("send-keys -t " + session + " " + k);
    pause_ms(150);
  };
  keys("'sav s.txt' Enter");
  // Typed "fxo", cursor left, rub out the x, type o: the line is "foo".
  keys("f x o Left BSpace o Enter");
  // Up recalls the last line.
  keys("Up Enter");
  keys("'nos' Enter");
  keys("'qui' Enter");
  pause_ms(500);
  std::system(("tmux -L vel-test kill-session -t " + session + " >/dev/null 2>&1").c_str());
  EXPECT_EQ(TempDir::read("s.txt"), "foo\nfoo\n");
}

}  // namespace
}  // namespace vel::testing
