/*
 * Runs the interpreter's main loop from start to exit and checks what it prints, records and
 * returns. Lines come from a command file when one is named and from the console once it has run
 * out; the prompt is printed for console lines alone. Observers plugged in through the fixture's
 * services write down what they are told, which shows the order of events that the output does
 * not. Exit status 1 means qui, while 0 means the input ended or ESC was pressed.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "core/interpreter.hpp"
#include "support/interpreter_fixture.hpp"
#include "support/temp_dir.hpp"

namespace vel {
namespace {

using testing::InterpreterFixture;
using testing::TempDir;

const std::string kBanner = "Veltria Graphics Interpreter V2.2 August 18, 1983\n";
// The leading line end is part of the message, so after a prompt the text starts on a new line.
const std::string kUnknown = "\nUnknown command\n";

struct LoopRun {
  int status;
  std::string out;
};

// Without a file the argument count is 1 and the null second entry is not counted. The caller owns
// the fixture, so its state can still be examined after the run.
LoopRun run(InterpreterFixture& f, const char* file = nullptr) {
  const char* argv[] = {"vel", file};
  const int status = run_interpreter(f.in, file ? 2 : 1, argv);
  return {status, f.out()};
}

// An empty typed line brings just another prompt, while a line holding one space counts as an
// unknown command. "QUIT" works as qui, and "foo" runs although the input ends before its line
// end.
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

// 1100 characters split into 511, 511 and 78. Each piece is tried as a command, hence three
// messages, and each is recorded with a line end of its own.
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
  // The blank first line is missing from what the observer was told, and the told lines still
  // carry their line ends.
  InterpreterFixture f("\nbar 1,1 2,2\n");
  f.in.services.observer = &lines;
  run(f, "c.vel");
  EXPECT_EQ(lines.told, (std::vector<std::string>{"opened c.vel", "1: ver\n", "2: foo\n", "typed: bar 1,1 2,2\n"}));
}

// Each line the interpreter cannot carry out is told to the observer with
// what was printed about it, and the console's text stays as it was.
TEST(MainLoop, TheObserverIsToldOfEachFailedLine) {
  TempDir dir;
  TempDir::write("rec.vel", "");
  // before_line runs ahead of the command, so when failed is called, at still holds the line that
  // caused it.
  struct Failures final : CommandFileObserver {
    void opened(const char*, std::FILE*) override {}
    void before_line(const char* line, uint32_t) override { at = line; }
    void failed(const char* report) override { told.push_back(at + "-> " + report); }
    std::string at;
    std::vector<std::string> told;
  };
  const struct {
    const char* line;
    std::string report;  // "" for none
  } cases[] = {
      {"fxo 3", "\nUnknown command\n"},
      {"loa nosuch.vel", "\ncan't open file nosuch.vel\n"},
      {"sav no/such/dir/s.vel", "\ncan't open file no/such/dir/s.vel\n"},
      {"app no/such/dir/s.vel", "\n Can't open file no/such/dir/s.vel\n"},
      {"sav c.vel", "\ncan't record into c.vel: it is being loaded\n"},
      {"tex 1,1 abc", "Text must begin with a '/' \n"},
      {"hel", "Help file not found.\n"},
      {"tex 1,1 /abc", ""},
      {"ver", ""},
  };
  for (const auto& c : cases) {
    // The file is written anew for each row because its one line is the case. This is also why
    // "sav c.vel" is refused: c.vel is the file being loaded at that moment.
    TempDir::write("c.vel", std::string(c.line) + "\n");
    Failures failures;
    InterpreterFixture f("");
    f.in.services.observer = &failures;
    const LoopRun r = run(f, "c.vel");
    // For "fxo 3" the one entry wanted is the line with its line end, then "-> ", then the printed
    // message. A row without a report wants an empty list.
    const std::vector<std::string> want = c.report.empty() ? std::vector<std::string>{}
                                                           : std::vector<std::string>{c.line + ("\n-> " + c.report)};
    EXPECT_EQ(failures.told, want) << c.line;
    EXPECT_EQ(r.out, kBanner + c.report + "* ") << c.line;
  }
}

// The pieces of a line longer than the buffer run one by one, as they always
// have, and keep the line's number; the observer hears once that it goes on.
TEST(MainLoop, APieceOfALongLineKeepsItsNumber) {
  TempDir dir;
  TempDir::write("c.vel", "ver\n" + std::string(1100, 'x') + "\n" + std::string(600, 'y') + "\nver n\n" +
                              std::string(511, 'z') + "\nfoo");
  struct Lines final : CommandFileObserver {
    void opened(const char*, std::FILE*) override {}
    void before_line(const char* line, uint32_t n) override {
      told.push_back(std::to_string(n) + ":" + std::to_string(std::strlen(line)));
    }
    void long_line() override { told.push_back("long"); }
    std::vector<std::string> told;
  } lines;
  InterpreterFixture f("");
  f.in.services.observer = &lines;
  const LoopRun r = run(f, "c.vel");
  EXPECT_EQ(lines.told, (std::vector<std::string>{"1:4", "2:511", "long", "2:511", "2:79", "3:511", "long", "3:90",
                                                  "4:6", "5:511", "long", "5:1", "6:3"}));
  EXPECT_EQ(f.in.control.verbose, 0) << "ver n, a line of its own, ran";
}

TEST(MainLoop, MissingCommandFileEndsAtOnce) {
  TempDir dir;
  // On Linux fopen opens a folder for reading without complaint, and only a later read fails. The
  // error has to be found at the start all the same, as EISDIR.
  ASSERT_EQ(mkdir("folder.vel", 0755), 0);
  for (const auto& [name, error] : {std::pair{"nosuch.vel", ENOENT}, std::pair{"folder.vel", EISDIR}}) {
    struct Unopened final : CommandFileObserver {
      void opened(const char*, std::FILE*) override { told.push_back("opened"); }
      void before_line(const char*, uint32_t) override { told.push_back("line"); }
      // The parentheses make the right side a std::string first; path + ": " alone would add two
      // pointers and not compile.
      void not_opened(const char* path, int code) override { told.push_back(path + (": " + std::to_string(code))); }
      std::vector<std::string> told;
    } observer;
    InterpreterFixture f("ver\n");
    f.in.services.observer = &observer;
    const LoopRun r = run(f, name);
    // This message has no line end after the name, unlike the one loa prints.
    EXPECT_EQ(r.out, kBanner + "can't open file " + name);
    EXPECT_EQ(r.status, kCommandFileNotOpenedStatus);
    EXPECT_EQ(f.in.control.verbose, 0) << "the console is not read";
    // not_opened is the single call the observer gets: no opened, and no line.
    EXPECT_EQ(observer.told, std::vector<std::string>{name + (": " + std::to_string(error))});
  }
}

// The keyboard is polled before the first line and every eighth after.
TEST(MainLoop, EscapeWhileReadingAFileEndsTheProgram) {
  TempDir dir;
  std::string lines;
  for (int i = 0; i < 15; ++i) lines += "ver\n";
  TempDir::write("c.vel", lines + "ver n\nver\nqui\n");
  InterpreterFixture f("");
  f.keyboard.answers = {{}, {65, 0xFF}, {27, 0xFF}};  // none, a letter, ESC
  const LoopRun r = run(f, "c.vel");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(f.in.control.verbose, 0) << "the first 16 lines ran, not the 17th";
  EXPECT_EQ(f.keyboard.functions.size(), 3u);
}

TEST(MainLoop, FileThatLoadsItselfRunsUntilEscape) {
  TempDir dir;
  TempDir::write("loop.vel", "ver\nloa loop.vel\n");
  InterpreterFixture f("");
  // 600 polls pass without a key, one every eight lines: more than 255 loads,
  // so the flag must not wrap.
  for (int i = 0; i < 600; ++i) f.keyboard.answers.push_back({});
  // The 600 empty polls cover 4800 lines, and at two lines a round that is 2400 loads. ESC arrives
  // at poll 601, and nothing but the banner has been printed, since the console was never reached.
  f.keyboard.answers.push_back({27, 0xFF});
  const LoopRun r = run(f, "loop.vel");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(f.keyboard.functions.size(), 601u);
  EXPECT_EQ(r.out, kBanner);
}

// An unknown command is recorded like a good one, and so is a line with one space, but an empty
// typed line, nos and qui are not. A loa is recorded together with the lines it brings in, and the
// last of them, "ver n", gets the line end its file lacks.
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
    EXPECT_EQ(TempDir::read("s.txt"), c.saved) << c.input;
  }
}

}  // namespace
}  // namespace vel
