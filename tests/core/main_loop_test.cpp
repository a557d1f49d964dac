/*
 * Runs the whole interpreter over typed text, command files and scripted key presses, and compares
 * what it prints, the status it returns and the files it records. Each test sets up its fixture,
 * files, keys and observer first, because one call to run goes through all the input. The files
 * are written and read under bare names, so a TempDir is made before the first of them.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/interpreter.hpp"
#include "support/interpreter_fixture.hpp"
#include "support/temp_dir.hpp"

namespace vel {
namespace {

using testing::InterpreterFixture;
using testing::TempDir;

const std::string kBanner = "Veltria Graphics Interpreter V2.2 August 18, 1983\n";
// Starts with a line end because it follows the "* " prompt on the same line.
const std::string kUnknown = "\nUnknown command\n";

struct LoopRun {
  int status;
  std::string out;
};

LoopRun run(InterpreterFixture& f, const char* file = nullptr) {
  const char* argv[] = {"vel", file};
  // Without a file the count is 1, so the null second entry is not counted as an argument.
  const int status = run_interpreter(f.in, file ? 2 : 1, argv);
  return {status, f.out()};
}

// Each read from the console prints one "* " first, the read that meets the end of input included.
// So "foo" without a line end still runs and is followed by a second prompt. Quitting returns 1,
// the end of input 0.
TEST(MainLoop, ConsoleLines) {
  const struct {
    const char* input;
    std::string body;
    int status;
  } cases[] = {
      {"", "* ", 0},
      {"\n", "* * ", 0},
      {" \n", "* " + kUnknown + "* ", 0},
      {"foo\nqui\n", "* " + kUnknown + "* ", 1},
      {"QUIT\n", "* ", 1},
      {"foo", "* " + kUnknown + "* ", 0},
      {"ver\nver n\n", "* * * ", 0},
  };
  for (const auto& c : cases) {
    InterpreterFixture f(c.input);
    const LoopRun r = run(f);
    EXPECT_EQ(r.out, kBanner + c.body) << c.input;
    EXPECT_EQ(r.status, c.status) << c.input;
  }
}

// 1100 characters split into 511 + 511 + 78. Each piece gets its own prompt, runs as its own
// unknown command and is recorded with its own line end.
TEST(MainLoop, LongLinesRunIn511CharacterPieces) {
  TempDir dir;
  InterpreterFixture f("sav s.txt\n" + std::string(1100, 'x') + "\nnos\n");
  const LoopRun r = run(f);
  EXPECT_EQ(r.out, kBanner + "* * " + kUnknown + "* " + kUnknown + "* " + kUnknown + "* * ");
  EXPECT_EQ(TempDir::read("s.txt"),
            std::string(511, 'x') + "\n" + std::string(511, 'x') + "\n" + std::string(78, 'x') + "\n");
}

TEST(MainLoop, CommandFileThenConsole) {
  TempDir dir;
  TempDir::write("c.vel", "foo\n\nver");
  InterpreterFixture f("");
  const LoopRun r = run(f, "c.vel");
  // An empty file line is not skipped; the last line runs without its line end.
  EXPECT_EQ(r.out, kBanner + kUnknown + kUnknown + "* ");
  EXPECT_EQ(f.in.control.verbose, 1);
  EXPECT_EQ(r.status, 0);
}

// The observer hears of each line before it runs: a file's with its number,
// a typed one as typed; a blank typed line is not told.
TEST(MainLoop, TheObserverIsToldOfFileLinesAndTypedLines) {
  TempDir dir;
  TempDir::write("c.vel", "ver\nfoo\n");
  struct Lines final : CommandFileObserver {
    void opened(const char* path, std::FILE*) override { told.push_back(std::string("opened ") + path); }
    void before_line(const char* line, uint32_t n) override { told.push_back(std::to_string(n) + ": " + line); }
    void typed_line(const char* line) override { told.push_back(std::string("typed: ") + line); }
    std::vector<std::string> told;
  } lines;
  // The blank first line must leave no entry in told; the line after it must appear without a
  // number.
  InterpreterFixture f("\nbar 1,1 2,2\n");
  f.in.services.observer = &lines;
  run(f, "c.vel");
  EXPECT_EQ(lines.told, (std::vector<std::string>{"opened c.vel", "1: ver\n", "2: foo\n", "typed: bar 1,1 2,2\n"}));
}

// The "ver" waiting on the console must stay unread: verbose is still 0 and no prompt is printed.
TEST(MainLoop, MissingCommandFileEndsAtOnce) {
  TempDir dir;
  InterpreterFixture f("ver\n");
  const LoopRun r = run(f, "nosuch.vel");
  EXPECT_EQ(r.out, kBanner + "can't open file nosuch.vel");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(f.in.control.verbose, 0);
}

TEST(MainLoop, EscapeWhileReadingAFileEndsTheProgram) {
  TempDir dir;
  TempDir::write("c.vel", "ver\nver n\nqui\n");
  InterpreterFixture f("");
  f.keyboard.answers = {{}, {65, 0xFF}, {27, 0xFF}};  // none, a letter, ESC
  const LoopRun r = run(f, "c.vel");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(f.in.control.verbose, 0) << "the first two lines ran, not the third";
  EXPECT_EQ(f.keyboard.functions.size(), 3u);
}

TEST(MainLoop, FileThatLoadsItselfRunsUntilEscape) {
  TempDir dir;
  TempDir::write("loop.vel", "ver\nloa loop.vel\n");
  InterpreterFixture f("");
  // 600 lines pass without a key: more than 255 loads, so the flag must not wrap.
  for (int i = 0; i < 600; ++i) f.keyboard.answers.push_back({});
  f.keyboard.answers.push_back({27, 0xFF});
  const LoopRun r = run(f, "loop.vel");
  EXPECT_EQ(r.status, 0);
  // 600 empty polls plus the one that finds ESC; every second line loads the file again, which
  // makes 300 loads.
  EXPECT_EQ(f.keyboard.functions.size(), 601u);
  EXPECT_EQ(r.out, kBanner);
}

// Neither "sav", "nos" and "qui" nor an empty line is recorded, while a line holding one space is.
// A "loa" line comes before the lines of the file it loads, and the file's unfinished last line
// gains a line end.
TEST(MainLoop, RecordingOrder) {
  TempDir dir;
  TempDir::write("c.txt", "ver\nver n");
  const struct {
    const char* input;
    const char* saved;
  } cases[] = {
      {"sav s.txt\nfoo\n \nver\nnos\nbar\n", "foo\n \nver\n"},
      {"sav s.txt\nloa c.txt\nnos\n", "loa c.txt\nver\nver n\n"},
      {"sav s.txt\nver\nfoo\nqui\n", "ver\nfoo\n"},
      {"sav s.txt\n\nver\n", "ver\n"},
      {"sav s.txt\nhel\nnos\n", "hel\n"},  // recorded only because the help file is missing
  };
  for (const auto& c : cases) {
    InterpreterFixture f(c.input);
    run(f);
    // The cases share one file name, so each "sav" has to start the file afresh.
    EXPECT_EQ(TempDir::read("s.txt"), c.saved) << c.input;
  }
}

}  // namespace
}  // namespace vel
