// vel -w as someone editing a command file uses it: saves in place and by
// write-and-rename, a file it loads, a broken edit, saves during a run, and
// the ways it ends. Every wait is for what the program says or writes.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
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

// The files a batch run of house.vel writes as out.png, out.pdf and out.svg.
std::map<std::string, std::string> every_format_of(const std::string& house) {
  const ProgramRun r = run_program(
      {.args = {"-b", "-s", "64x48", "-o", "ref.png", "-o", "ref.pdf", "-o", "ref.svg", "house.vel"},
       .files = {{"house.vel", house}}});
  EXPECT_EQ(r.status, 0) << r.err;
  return {{"out.png", r.file("ref.png")}, {"out.pdf", r.file("ref.pdf")}, {"out.svg", r.file("ref.svg")}};
}

std::map<std::string, std::string> every_format_on_disk() {
  return {{"out.png", slurp("out.png")}, {"out.pdf", slurp("out.pdf")}, {"out.svg", slurp("out.svg")}};
}

// Each output in its own format after each good run; a failed run, and one
// stopped by a save, leave all of them as the last good run wrote them.
TEST(WatchE2E, EveryOutputIsWrittenByAGoodRunAndKeptByAFailedOne) {
  TempDir dir;
  TempDir::write("house.vel", bar(2));
  const std::vector<std::string> args = {"-w", "-s",      "64x48", "-o",      "out.png",
                                         "-o", "out.pdf", "-o",    "out.svg", "house.vel"};
  LiveProgram vel(dir.path(), args, LiveProgram::Streams::pipes);
  ASSERT_TRUE(vel.wait_for_count("house.vel: ran at", 1)) << vel.text;
  const std::map<std::string, std::string> first = every_format_on_disk();
  EXPECT_EQ(first, every_format_of(bar(2)));

  write_in_place("house.vel", "ope 1\nfin 1\nfxo 5\nbar 0,0 32000,32000\n");
  ASSERT_TRUE(vel.wait_for_count("house.vel: failed at", 1)) << vel.text;
  EXPECT_EQ(every_format_on_disk(), first) << "every output as the last good run wrote it";

  write_and_rename("house.vel", bar(4));
  ASSERT_TRUE(vel.wait_for_count("house.vel: ran at", 2)) << vel.text;
  EXPECT_EQ(every_format_on_disk(), every_format_of(bar(4)));
  vel.type("q\n");
  EXPECT_EQ(vel.finish(), 0) << vel.text;
  EXPECT_EQ(vel.count("\n"), 4u) << "two runs, one failure and its line, nothing else\n" << vel.text;
}

// An output that cannot be written is said once, however many runs fail to
// write it; the others are written at every run.
TEST(WatchE2E, AnOutputThatCannotBeWrittenIsSaidOnce) {
  TempDir dir;
  TempDir::write("house.vel", bar(2));
  LiveProgram vel(dir.path(), {"-w", "-s", "64x48", "-o", "out.svg", "-o", "no-dir/out.pdf", "house.vel"},
                  LiveProgram::Streams::pipes);
  ASSERT_TRUE(vel.wait_for_count("house.vel: ran at", 1)) << vel.text;
  write_in_place("house.vel", bar(4));
  ASSERT_TRUE(vel.wait_for_count("house.vel: ran at", 2)) << vel.text;
  EXPECT_EQ(slurp("out.svg"), every_format_of(bar(4)).at("out.svg"));
  EXPECT_EQ(vel.count("vel: cannot write the printer's page to no-dir/out.pdf: No such file or directory\n"), 1u)
      << vel.text;
  vel.type("q\n");
  EXPECT_EQ(vel.finish(), 0) << vel.text;
}

// A terminal's late answer to one of the program's queries, on a line of
// its own, is no ESC typed: the watch goes on to the next save.
TEST(WatchE2E, ALateTerminalAnswerDoesNotEndTheWatch) {
  TempDir dir;
  TempDir::write("house.vel", bar(2));
  LiveProgram vel(dir.path(), kWatch, LiveProgram::Streams::pipes);
  ASSERT_TRUE(vel.wait_for_count("house.vel: ran at", 1)) << vel.text;
  vel.type("\x1b[?62;4;6c\n");
  write_in_place("house.vel", bar(3));
  ASSERT_TRUE(vel.wait_for_count("house.vel: ran at", 2)) << vel.text;
  vel.type("q\n");
  EXPECT_EQ(vel.finish(), 0) << vel.text;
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

// A socket in the file system: it is there, and no one, root included, can
// open it (and trying does not wait, as a FIFO's open would).
void make_socket(const std::string& path) {
  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  struct sockaddr_un at = {};
  at.sun_family = AF_UNIX;
  std::snprintf(at.sun_path, sizeof at.sun_path, "%s", path.c_str());
  ASSERT_EQ(bind(fd, reinterpret_cast<const struct sockaddr*>(&at), sizeof at), 0) << std::strerror(errno);
  close(fd);  // the name stays
}

// The two names trade what they name in one step, so that a watch sees no
// moment with neither (a directory cannot be renamed over a file, nor a file
// over a directory).
void exchange(const std::string& a, const std::string& b) {
  ASSERT_EQ(renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE), 0) << std::strerror(errno);
}

// Something stands where a command file should be and cannot be opened:
// that is one failed run, said once, and then a wait until it is mended,
// never a run after run. The window counted runs from the start to the run
// that the mending made.
TEST(WatchE2E, AFileThatCannotBeOpenedFailsOnceAndWaitsToBeMended) {
  struct Case {
    const char* what;
    std::string house;           // house.vel, "" for none
    std::function<void()> make;  // what cannot be opened
    std::function<void()> mend;  // then
    size_t good_before = 0;      // runs that went well before it was made
    const char* said;            // the failure, once
    bool loads = false;          // the files mended are house.vel loading walls.vel
    bool unreadable = false;     // shown only to a user that mode 000 stops
  };
  const Case cases[] = {
      {"the file is a directory", "", [] { ASSERT_EQ(mkdir("house.vel", 0755), 0); },
       [] {
         TempDir::write("house.vel.new", bar(2));
         exchange("house.vel.new", "house.vel");
       },
       0, "vel: house.vel: can't open file house.vel\n"},
      {"the file is replaced by a directory", bar(2),
       [] {
         ASSERT_EQ(mkdir("house.vel.new", 0755), 0);
         exchange("house.vel.new", "house.vel");
       },
       [] { exchange("house.vel.new", "house.vel"); }, 1, "vel: house.vel: can't open file house.vel\n"},
      {"the file is a socket", "", [] { make_socket("house.vel"); }, [] { write_and_rename("house.vel", bar(2)); }, 0,
       "vel: house.vel: can't open file house.vel\n"},
      {"a file it loads is a directory", "ope 1\nloa walls.vel\n", [] { ASSERT_EQ(mkdir("walls.vel", 0755), 0); },
       [] {
         TempDir::write("walls.vel.new", bar(6));
         exchange("walls.vel.new", "walls.vel");
       },
       0, "vel: house.vel:2: can't open file walls.vel: loa walls.vel\n", true},
      {"the user may not read it", bar(2), [] { ASSERT_EQ(chmod("house.vel", 0), 0); },
       [] { ASSERT_EQ(chmod("house.vel", 0644), 0); }, 0, "vel: house.vel: can't open file house.vel\n", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    if (!c.house.empty()) TempDir::write("house.vel", c.house);
    if (c.good_before == 0) c.make();
    if (c.unreadable && access("house.vel", R_OK) == 0) {
      std::printf("(%s: not shown, this user reads a file of mode 000 as root does)\n", c.what);
      continue;
    }
    LiveProgram vel(dir.path(), kWatch, LiveProgram::Streams::pipes);
    ASSERT_TRUE(vel.started());
    if (c.good_before != 0) {
      ASSERT_TRUE(vel.wait_for_count("house.vel: ran at", c.good_before)) << vel.text;
      c.make();
    }
    ASSERT_TRUE(vel.wait_for_count("house.vel: failed at", 1)) << vel.text;
    // A save beside it mends nothing; and while the picture to expect is
    // drawn, a watch that ran again and again would run many times.
    TempDir::write("other.vel", bar(9));
    using Files = std::map<std::string, std::string>;
    const std::string mended = picture_of(c.loads ? Files{{"house.vel", c.house}, {"walls.vel", bar(6)}}
                                                  : Files{{"house.vel", bar(2)}});
    c.mend();
    ASSERT_TRUE(vel.wait_for_count("house.vel: ran at", c.good_before + 1)) << vel.text;
    EXPECT_EQ(vel.count("failed at"), 1u) << vel.text.substr(0, 2000);
    EXPECT_EQ(vel.count(c.said), 1u) << vel.text.substr(0, 2000);
    EXPECT_EQ(slurp("out.png"), mended);
    vel.type("q\n");
    EXPECT_EQ(vel.finish(), 0) << vel.text.substr(0, 2000);
  }
}

// The run goes on in spin.vel, which loads itself for ever; the trace has
// the open of house.vel once it is under way.
const std::map<std::string, std::string> kSpinning = {{"house.vel", "ope 1\nloa spin.vel\n"},
                                                      {"spin.vel", "loa spin.vel\n"}};

void write_files(const std::map<std::string, std::string>& files) {
  for (const auto& [name, text] : files) TempDir::write(name, text);
}

std::vector<std::string> traced(std::vector<std::string> args) {
  args.insert(args.begin() + 1, {"-t", "trace.txt"});
  return args;
}

// q and Return, or a line that begins with ESC, on standard input (a pipe or
// the terminal), and ESC on the terminal, end a run that would never end,
// at its next line.
TEST(WatchE2E, QOrEscapeEndsTheWatchInTheMiddleOfARunThatNeverEnds) {
  struct Case {
    const char* what;
    LiveProgram::Streams streams;
    const char* keys;
  };
  const Case cases[] = {
      {"q on a pipe", LiveProgram::Streams::pipes, "q\n"},
      {"ESC on a pipe", LiveProgram::Streams::pipes, "\x1b\n"},
      {"q on the terminal", LiveProgram::Streams::terminal, "q\r"},
      {"a line, then q, on the terminal", LiveProgram::Streams::terminal, "x\rq\r"},
      {"ESC on the terminal", LiveProgram::Streams::terminal, "\x1b"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    write_files(kSpinning);
    LiveProgram vel(dir.path(), traced(kWatch), c.streams);
    ASSERT_TRUE(vel.wait_until([] { return slurp("trace.txt").starts_with("op=1 "); })) << vel.text;
    vel.type(c.keys);
    EXPECT_EQ(vel.finish(), 0) << vel.text;
    EXPECT_EQ(vel.count("ran at"), 0u) << vel.text;
    EXPECT_EQ(vel.count("stopped at"), 0u) << vel.text;
  }
}

// A save while a run loops stops it at its next line, says so, and runs the
// saved file; the picture is the saved file's.
TEST(WatchE2E, ASaveStopsARunThatNeverEndsAndRunsTheSavedFile) {
  TempDir dir;
  write_files(kSpinning);
  LiveProgram vel(dir.path(), traced(kWatch), LiveProgram::Streams::pipes);
  ASSERT_TRUE(vel.wait_until([] { return slurp("trace.txt").starts_with("op=1 "); })) << vel.text;
  write_and_rename("house.vel", bar(3));
  ASSERT_TRUE(vel.wait_for_count("house.vel: ran at", 1)) << vel.text;
  EXPECT_EQ(vel.count("house.vel: stopped at "), 1u) << vel.text;
  EXPECT_LT(vel.text.find("stopped at"), vel.text.find("ran at")) << vel.text;
  EXPECT_NE(vel.text.find(" by a save\n"), std::string::npos) << vel.text;
  EXPECT_EQ(vel.count("failed at"), 0u) << vel.text;
  EXPECT_EQ(slurp("out.png"), picture_of({{"house.vel", bar(3)}}));

  // An edit that loops again (its fill colour tells its run from the last)
  // is stopped again.
  write_and_rename("house.vel", "ope 1\nfco 9\nloa spin.vel\n");
  const auto fill_colour_9 = [] {
    return slurp("trace.txt").find("\nop=25 contrl=25,0,6,10,45,0,0,0,0,0 intin=9 ") != std::string::npos;
  };
  ASSERT_TRUE(vel.wait_until(fill_colour_9)) << vel.text;
  write_and_rename("house.vel", bar(5));
  ASSERT_TRUE(vel.wait_for_count("house.vel: ran at", 2)) << vel.text;
  EXPECT_EQ(vel.count("stopped at"), 2u) << vel.text;
  EXPECT_EQ(slurp("out.png"), picture_of({{"house.vel", bar(5)}}));
  vel.type("q\n");
  EXPECT_EQ(vel.finish(), 0) << vel.text;
}

// A run that loops names each line that fails in it once, not at every turn.
TEST(WatchE2E, ARunThatLoopsNamesEachFailingLineOnce) {
  TempDir dir;
  TempDir::write("house.vel", "ope 1\nloa spin.vel\n");
  TempDir::write("spin.vel", "fxo 1\nloa nothere.vel\nloa spin.vel\n");
  LiveProgram vel(dir.path(), traced(kWatch), LiveProgram::Streams::pipes);
  ASSERT_TRUE(vel.wait_for_count("nothere.vel: loa nothere.vel\n", 1)) << vel.text;
  write_and_rename("house.vel", bar(3));
  ASSERT_TRUE(vel.wait_for_count("house.vel: ran at", 1)) << vel.text;
  EXPECT_EQ(vel.count("vel: spin.vel:1: Unknown command: fxo 1\n"), 1u) << vel.text.substr(0, 2000);
  EXPECT_EQ(vel.count("vel: spin.vel:2: can't open file nothere.vel: loa nothere.vel\n"), 1u)
      << vel.text.substr(0, 2000);
  EXPECT_EQ(vel.count("house.vel: stopped at "), 1u) << vel.text.substr(0, 2000);
  vel.type("q\n");
  EXPECT_EQ(vel.finish(), 0);
}

// A run that ends, but not soon (half a minute of pauses), has two seconds
// after a save to end; then it is stopped and the saved file runs.
TEST(WatchE2E, ASaveStopsARunThatGoesOnLongAfterIt) {
  TempDir dir;
  std::string slow = "ope 1\n";
  for (int i = 0; i < 300; ++i) slow += "sle 1\n";
  TempDir::write("house.vel", slow);
  LiveProgram vel(dir.path(), traced(kWatch), LiveProgram::Streams::pipes);
  ASSERT_TRUE(vel.wait_until([] { return slurp("trace.txt").starts_with("op=1 "); })) << vel.text;
  write_in_place("house.vel", bar(4));
  ASSERT_TRUE(vel.wait_for_count("house.vel: ran at", 1)) << vel.text;
  EXPECT_EQ(vel.count("house.vel: stopped at "), 1u) << vel.text;
  EXPECT_EQ(slurp("out.png"), picture_of({{"house.vel", bar(4)}}));
  vel.type("q\n");
  EXPECT_EQ(vel.finish(), 0) << vel.text;
}

}  // namespace
}  // namespace vel::testing
