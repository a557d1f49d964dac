// vel -w as someone editing a command file uses it: saves in place and by
// write-and-rename, a file it loads, a broken edit, saves during a run, and
// the ways it ends. Every wait is for what the program says or writes.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "e2e/live_program.hpp"
#include "support/run_program.hpp"
#include "support/temp_dir.hpp"

namespace vel::testing {
namespace {

const std::vector<std::string> kWatch = {"-w", "-s", "64x48", "-o", "out.png", "house.vel"};

std::string slurp(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// A save in place: the file emptied and written through one descriptor.
void write_in_place(const std::string& path, const std::string& text) {
  const int fd = open(path.c_str(), O_WRONLY | O_TRUNC);
  ASSERT_GE(fd, 0) << path;
  ASSERT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  close(fd);
}

// An editor's save: a new file beside it, renamed over it.
void write_and_rename(const std::string& path, const std::string& text) {
  TempDir::write(path + ".new", text);
  ASSERT_EQ(std::rename((path + ".new").c_str(), path.c_str()), 0);
}

// The picture a batch run of these files draws.
std::string picture_of(const std::map<std::string, std::string>& files) {
  const ProgramRun r = run_program({.args = {"-b", "-s", "64x48", "-o", "ref.png", "house.vel"}, .files = files});
  EXPECT_EQ(r.status, 0) << r.err;
  return r.file("ref.png");
}

std::string bar(int colour) { return "ope 1\nfin 1\nfco " + std::to_string(colour) + "\nbar 0,0 16000,16000\n"; }

TEST(WatchE2E, EachSaveRunsAgainAndABrokenEditKeepsTheLastGoodPicture) {
  TempDir dir;
  TempDir::write("house.vel", bar(2));
  LiveProgram vel(dir.path(), kWatch, LiveProgram::Streams::pipes);
  ASSERT_TRUE(vel.started());

  ASSERT_TRUE(vel.wait_for_count("house.vel: ran at", 1)) << vel.text;
  EXPECT_EQ(slurp("out.png"), picture_of({{"house.vel", bar(2)}}));

  write_in_place("house.vel", bar(3));
  ASSERT_TRUE(vel.wait_for_count("house.vel: ran at", 2)) << vel.text;
  EXPECT_EQ(slurp("out.png"), picture_of({{"house.vel", bar(3)}}));

  write_and_rename("house.vel", bar(4));
  ASSERT_TRUE(vel.wait_for_count("house.vel: ran at", 3)) << vel.text;
  const std::string third = slurp("out.png");
  EXPECT_EQ(third, picture_of({{"house.vel", bar(4)}}));

  // Line 3 is no command; the rest would have drawn another picture.
  write_in_place("house.vel", "ope 1\nfin 1\nfxo 5\nbar 0,0 32000,32000\n");
  ASSERT_TRUE(vel.wait_for_count("house.vel: failed at", 1)) << vel.text;
  EXPECT_NE(vel.text.find("vel: house.vel:3: Unknown command: fxo 5\n"), std::string::npos) << vel.text;
  EXPECT_EQ(slurp("out.png"), third) << "the last good picture stays";

  vel.type("q\n");
  EXPECT_EQ(vel.finish(), 0) << vel.text;
  EXPECT_EQ(vel.count("ran at"), 3u) << vel.text;
}

TEST(WatchE2E, AFileItLoadsIsWatchedTooEvenBeforeItExists) {
  TempDir dir;
  TempDir::write("house.vel", "ope 1\nloa walls.vel\n");
  LiveProgram vel(dir.path(), kWatch, LiveProgram::Streams::pipes);
  ASSERT_TRUE(vel.wait_for_count("house.vel: failed at", 1)) << vel.text;
  EXPECT_NE(vel.text.find("vel: house.vel:2: can't open file walls.vel: loa walls.vel\n"), std::string::npos)
      << vel.text;

  write_and_rename("walls.vel", bar(6));
  ASSERT_TRUE(vel.wait_for_count("house.vel: ran at", 1)) << vel.text;
  const std::map<std::string, std::string> files = {{"house.vel", "ope 1\nloa walls.vel\n"}, {"walls.vel", bar(6)}};
  EXPECT_EQ(slurp("out.png"), picture_of(files));

  write_in_place("walls.vel", bar(7));
  ASSERT_TRUE(vel.wait_for_count("house.vel: ran at", 2)) << vel.text;
  EXPECT_EQ(slurp("out.png"), picture_of({{"house.vel", "ope 1\nloa walls.vel\n"}, {"walls.vel", bar(7)}}));

  kill(vel.pid(), SIGINT);
  EXPECT_EQ(vel.finish(), 130) << vel.text;
}

// The run pauses for a second: saves made meanwhile give one run after it,
// not one each, and never one beside it.
TEST(WatchE2E, SavesDuringARunGiveOneRunAfterIt) {
  TempDir dir;
  TempDir::write("house.vel", "ope 1\nsle 10\n" + bar(2));
  std::vector<std::string> args = kWatch;
  args.insert(args.begin() + 1, {"-t", "trace.txt"});
  LiveProgram vel(dir.path(), args, LiveProgram::Streams::pipes);
  // The trace is emptied when a run starts and has the open once it is under way.
  ASSERT_TRUE(vel.wait_until([] { return slurp("trace.txt").starts_with("op=1 "); })) << vel.text;
  write_in_place("house.vel", "ope 1\nsle 1\n" + bar(3));
  write_and_rename("house.vel", "ope 1\n" + bar(4));
  vel.pump(0);
  if (vel.count("ran at") != 0) GTEST_SKIP() << "the saves came after the run: nothing to tell";

  ASSERT_TRUE(vel.wait_for_count("house.vel: ran at", 2)) << vel.text;
  vel.type("q\n");
  EXPECT_EQ(vel.finish(), 0);
  EXPECT_EQ(vel.count("ran at"), 2u) << vel.text;
  EXPECT_EQ(slurp("out.png"), picture_of({{"house.vel", "ope 1\n" + bar(4)}}));
}

}  // namespace
}  // namespace vel::testing
