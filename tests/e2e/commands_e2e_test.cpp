// The graphics commands as a user meets them: the built program on pipes,
// with the trace of every request it makes.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/run_program.hpp"
#include "support/wait_until.hpp"

namespace vel::testing {
namespace {

// Feeds command lines to the built program and checks both what it prints and the requests it
// traces. run_lines() runs one input to its end on pipes; only() and first() then pick a request
// by opcode, so that its contrl, intin and ptsin words can be compared with what was typed.
// TerminalSession instead keeps the program running on a pseudo-terminal, where each line is typed
// after the prompt before it has arrived.
ProgramRun run_lines(const std::string& input) {
  ProgramOptions o;
  o.input = input;
  return run_program(o);
}

// The one request with this opcode (and sub-function), with its raw line.
const TraceLine& only(const ProgramRun& r, int op, int sub, std::string* raw = nullptr) {
  // Static, so that a reference to it can be returned when nothing matches: the failure is
  // recorded and the caller goes on with an empty request.
  static const TraceLine none;
  int found = -1;
  // Goes through the whole trace even after a match, to catch a second one. A negative sub accepts
  // any sub-function.
  for (size_t i = 0; i < r.trace.size(); ++i) {
    if (r.trace[i].op == op && (sub < 0 || r.trace[i].sub() == sub)) {
      EXPECT_EQ(found, -1) << "more than one op=" << op;
      found = static_cast<int>(i);
    }
  }
  EXPECT_NE(found, -1) << "no op=" << op;
  if (found < 0) return none;
  // The raw lines and the parsed requests share their indices.
  if (raw != nullptr) *raw = r.trace_lines[static_cast<size_t>(found)];
  return r.trace[static_cast<size_t>(found)];
}

// Allows repeats, unlike only(): the verbose test sets the line type twice and wants the earlier
// request. The result points into r, which must outlive it.
const TraceLine& first(const ProgramRun& r, int op) {
  static const TraceLine none;
  for (const TraceLine& t : r.trace) {
    if (t.op == op) return t;
  }
  ADD_FAILURE() << "no op=" << op;
  return none;
}

bool starts_with(const std::string& s, const std::string& p) { return s.rfind(p, 0) == 0; }
bool contains(const std::string& s, const std::string& p) { return s.find(p) != std::string::npos; }

TEST(CommandsE2E, TracedRequestsOfTheExamples) {
  const ProgramRun r = run_lines("ope 1\nlin 0,0 100,100\ncdi 900\ncir 10,20 5\ntex 100,200 /AB\nimo 2 1\n");
  ASSERT_TRUE(r.trace_ok);
  EXPECT_EQ(r.status, 0);
  std::string raw;

  only(r, 6, -1, &raw);
  EXPECT_TRUE(starts_with(raw, "op=6 contrl=6,2,")) << raw;
  EXPECT_TRUE(contains(raw, " ptsin=0,0,100,100 ")) << raw;

  only(r, 13, -1, &raw);
  EXPECT_TRUE(starts_with(raw, "op=13 contrl=13,0,")) << raw;
  EXPECT_TRUE(contains(raw, " intin=900,0,99 ")) << raw;

  const TraceLine& circle = only(r, 11, 4, &raw);
  EXPECT_TRUE(starts_with(raw, "op=11 contrl=11,3,")) << raw;
  EXPECT_EQ(circle.contrl.at(5), 4);
  // The centre 10,20, then the point one radius to its right, 10 + 5 = 15 with y still 20, then
  // the radius itself and a 0.
  EXPECT_TRUE(contains(raw, " ptsin=10,20,15,20,5,0 ")) << raw;

  const TraceLine& text = only(r, 8, -1, &raw);
  EXPECT_EQ(text.contrl.at(3), 2);
  // Each character is a word of its own, so "AB" is sent as 65,66 and contrl[3] is 2. The slash
  // that starts the text is not sent.
  EXPECT_TRUE(contains(raw, " intin=65,66 ptsin=100,200 ")) << raw;

  only(r, 33, -1, &raw);
  EXPECT_TRUE(starts_with(raw, "op=33 contrl=33,0,")) << raw;
  // The line gives 2 and then 1, while the request carries them the other way round.
  EXPECT_TRUE(contains(raw, " intin=1,2 ")) << raw;

  // Six prompts for the six lines and one more that meets the end of the input.
  EXPECT_EQ(r.body(), "* * * * * * * ") << "nothing printed";
}

// Piped, each report is a plain line after the prompt, and shows what the
// workstation answered.
TEST(CommandsE2E, VerboseReportsArePlainLinesWhenPiped) {
  struct Report {
    const char* line;
    int op;
    const char* label;
    int from;  // 0: INTOUT word 0, 1: PTSOUT word 0, 2: PTSOUT word 1
  };
  const Report reports[] = {
      {"cdi 900", 13, "Direction = ", 0},  {"lty 2", 15, "Linetype = ", 0},     {"lwi 3", 16, "Linewidth = ", 1},
      {"lco 1", 17, "Linecolor = ", 0},    {"mty 3", 18, "Marker = ", 0},       {"msc 1000", 19, "Markerscale = ", 2},
      {"mco 1", 20, "Markercolor = ", 0},  {"tfo 1", 21, "Text Font = ", 0},    {"tco 1", 22, "Text Color = ", 0},
      {"fin 1", 23, "Fill type = ", 0},    {"fst 1", 24, "Fill Style = ", 0},   {"fco 1", 25, "Fill color = ", 0},
      {"wmo 259", 32, "Write mode = ", 0}, {"imo 2 1", 33, "Input Mode = ", 0},
  };
  // Reports are switched on after the open, so the open prints nothing. The closing lty 3, after
  // ver no, must be silent too.
  std::string input = "ope 1\nver\n";
  for (const Report& rep : reports) input += std::string(rep.line) + "\n";
  input += "cht 10\nver no\nlty 3\n";
  const ProgramRun r = run_lines(input);
  ASSERT_TRUE(r.trace_ok);

  // The prompts of the ope and ver lines, neither of which prints a report.
  std::string expected = "* * ";
  for (const Report& rep : reports) {
    SCOPED_TRACE(rep.line);
    const TraceLine& t = first(r, rep.op);
    const std::vector<int>& from = rep.from == 0 ? t.intout : t.ptsout;
    // Only the marker scale is read from the second word, PTSOUT word 1.
    const size_t index = rep.from == 2 ? 1 : 0;
    ASSERT_GT(from.size(), index) << "the workstation answered";
    // The label already ends in a space and one more goes before the number, so lty 2 prints
    // "Linetype =  2" if the workstation answers 2.
    expected += "* " + std::string(rep.label) + " " + std::to_string(from[index]) + "\n";
  }
  const TraceLine& cht = only(r, 12, -1);
  ASSERT_GE(cht.ptsout.size(), 2u);
  expected += "* Height = " + std::to_string(cht.ptsout[1]) + ",Width = " + std::to_string(cht.ptsout[0]) + "\n";
  // The prompts for ver no, for the silent lty 3, and for the end of the input.
  expected += "* * * ";
  EXPECT_EQ(r.body(), expected);
  EXPECT_FALSE(contains(r.out, "\x1b")) << "no terminal sequences on a pipe";

  // Each report's cursor moves follow its setting in the trace.
  size_t i = 0;
  while (i < r.trace.size() && r.trace[i].op != 15) ++i;
  std::vector<int> moves;
  // Takes the unbroken run of op=5 requests after the first line type and stops at any other
  // opcode.
  for (size_t k = i + 1; k < r.trace.size() && r.trace[k].op == 5; ++k) moves.push_back(r.trace[k].sub());
  // One move up, 40 to the right and one erase to the line's end, the same sequence the terminal
  // test at the end of the file expects as escape codes.
  std::vector<int> expected_moves = {4};
  expected_moves.insert(expected_moves.end(), 40, 6);
  expected_moves.push_back(10);
  EXPECT_EQ(moves, expected_moves);
}

TEST(CommandsE2E, OpenReportsItsResultWord) {
  const ProgramRun r = run_lines("ver\nope 1\n");
  const TraceLine& open = only(r, 1, -1);
  EXPECT_EQ(open.intin, std::vector<int>(10, 1));
  // The code is taken from the traced result word, so the test does not depend on which value the
  // workstation answers.
  EXPECT_EQ(r.body(), "* * Error code =  " + std::to_string(open.result) + "\n* ");
}

TEST(CommandsE2E, PointBufferCarriesOverBetweenLines) {
  const ProgramRun r = run_lines("ope 1\nlin 1,1 2,2 3,3 4,4\nbar 10,10\narc 0,900 100,100 0,0 0,0 50\n");
  // The bar's one point overwrites the first of the four that lin left, and the second, 2,2, is
  // still there to be its other corner.
  EXPECT_EQ(only(r, 11, 1).ptsin, (std::vector<int>{10, 10, 2, 2}));
  const TraceLine& arc = only(r, 11, 2);
  EXPECT_EQ(arc.intin, (std::vector<int>{0, 900}));
  // The line ends in a lone 50, so the last y keeps the 4 that lin's 4,4 left in the buffer.
  EXPECT_EQ(arc.ptsin, (std::vector<int>{100, 100, 0, 0, 0, 0, 50, 4}));
}

TEST(CommandsE2E, CellArrayFromTheConsoleAndItsRecordedLine) {
  const ProgramRun r = run_lines(
      "ope 1\nsav s.txt\ndca\n3\n3\n1\n3\n3\n0\n0\n100\n100\n7abc\n\n-2\nlin 0,0 1,1\nnos\n");
  const TraceLine& cells = only(r, 10, -1);
  EXPECT_EQ(cells.contrl.at(3), 3);
  // "7abc" counts as 7, the empty line as 0 and "-2" as itself.
  EXPECT_EQ(cells.intin, (std::vector<int>{7, 0, -2}));
  EXPECT_EQ(cells.ptsin, (std::vector<int>{0, 0, 100, 100}));
  // The prompts run together because piped answers are not echoed and so bring no line ends into
  // the output.
  EXPECT_TRUE(contains(r.out,
                       "Upper right Y : Enter color index array : Enter color index array : "
                       "Enter color index array : * "));
  EXPECT_EQ(r.file("s.txt"), "dca\nlin 0,0 1,1\n") << "the dca line is recorded, not an answer";
  EXPECT_EQ(only(r, 6, -1).ptsin, (std::vector<int>{0, 0, 1, 1})) << "the line after the entries runs";
}

// Nothing a line can hold crashes the program or makes it read or write
// outside its buffers; each command still sends its request.
TEST(CommandsE2E, BadInputNeverCrashes) {
  std::string sixty = "lin";
  for (int i = 0; i < 60; ++i) {
    sixty += ' ';
    sixty += std::to_string(i);
    sixty += ',';
    sixty += std::to_string(i);
  }
  const std::string digits40(40, '9');
  std::string text500(500, 'T');
  // Mixes missing arguments, letters in place of numbers, numbers of 40 digits, lines of 500
  // characters and more, and cell array counts of -5 and 30000.
  const std::string input =
      "ope 1\n"
      "lin\nlin 1\nlin abc,def\nlin ,,,, ----\n" +
      sixty + "\n" + "lin " + digits40 + ",-" + digits40 + "\n" + "cir 1,1 " + digits40 +
      "\ncir\narc\narc x\nbar x,y\nesc\nesc " + digits40 + "\n" + "tex\ntex 1,1\ntex 1,1 /" + text500 + "\n" + "lty " +
      digits40 + "\nlty -" + digits40 + "\nwmo abc\nimo\ncol x\ncht\nmsc\n" + std::string(511, ',') + "\n" +
      std::string(600, '9') + "\n" +
      "ver\nlty\ncht\nope\nclo xyz\ncle\nupd 1\n"
      "dca\n-5\n1\n1\n1\n3\n0\n0\n9\n9\n"
      "dca\n30000\n" +
      std::string(3000, '5') + "\n";
  const ProgramRun r = run_lines(input);
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(r.trace_ok);
  EXPECT_TRUE(r.err.empty()) << r.err;

  const std::vector<TraceLine> lines = r.ops(6);
  // Four malformed lin lines, then the 60 points, then the 40-digit pair; these last two are
  // lines[4] and lines[5].
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[4].contrl[1], 50) << "the first 50 of 60 points";
  // Word 98 is the x of the fiftieth point, which is 49 because the points count from 0.
  EXPECT_EQ(lines[4].ptsin[98], 49);
  // Numbers too large for 16 bits stop at the nearest limit and do not wrap around.
  EXPECT_EQ(lines[5].ptsin, (std::vector<int>{32767, -32768}));
  for (const TraceLine& t : r.trace) {
    for (int w : t.ptsin) ASSERT_TRUE(w >= -32768 && w <= 32767);
  }
  const std::vector<TraceLine> texts = r.ops(8);
  ASSERT_EQ(texts.size(), 1u) << "only the line with a slash draws";
  EXPECT_EQ(texts[0].contrl[3], 500);
  EXPECT_EQ(texts[0].intin, std::vector<int>(500, 'T'));
  std::vector<int> line_types;
  for (const TraceLine& t : r.ops(15)) line_types.push_back(t.intin.at(0));
  // The third is the bare lty after ver, which sends 0.
  EXPECT_EQ(line_types, (std::vector<int>{32767, -32768, 0}));
  const std::vector<TraceLine> cells = r.ops(10);
  ASSERT_EQ(cells.size(), 2u);
  // The negative count is passed on as typed, but no entries go with it.
  EXPECT_EQ(cells[0].contrl[3], -5);
  EXPECT_TRUE(cells[0].intin.empty());
  EXPECT_EQ(cells[1].contrl[3], 10) << "at most 10 entries";
  EXPECT_EQ(cells[1].intin.size(), 10u);
}

// The program on a terminal, typed at line by line, each line after its
// prompt, the way a user meets it.
class TerminalSession {
 public:
  TerminalSession() {
    char dir[] = "/tmp/vel-terminal-XXXXXX";
    // On failure pid_ and fd_ stay at -1, so started() is false and the destructor has nothing to
    // undo.
    if (mkdtemp(dir) == nullptr) return;
    dir_ = dir;
    const std::string picture = dir_ + "/screen.png";
    pid_ = forkpty(&fd_, nullptr, nullptr, nullptr);
    if (pid_ == 0) {
      // Keeps the variables of whoever runs the tests from changing where the program reads,
      // traces or draws.
      for (const char* v : {"VEL_TRACE", "VEL_INPUT", "DISPLAY", "WAYLAND_DISPLAY"}) unsetenv(v);
      setenv("VEL_DISPLAY", "none", 1);
      setenv("VEL_OUTPUT", picture.c_str(), 1);
      // _exit, because the child is a copy of the test process: a normal exit would run its exit
      // handlers and write out its buffered output a second time.
      if (chdir(dir_.c_str()) != 0) _exit(126);
      execl(VEL_BINARY, VEL_BINARY, static_cast<char*>(nullptr));
      _exit(127);
    }
  }
  ~TerminalSession() {
    // The check matters: kill() with a pid of -1 signals every process the user may signal.
    // Killing first also means that waitpid() cannot wait for long.
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (fd_ >= 0) close(fd_);
    if (!dir_.empty()) std::filesystem::remove_all(dir_);
  }
  bool started() const { return pid_ > 0; }

  // Reads until the output holds `count` prompts in all, or 10 s pass.
  bool wait_for_prompts(size_t count) {
    bool open = true;
    const auto read_some = [&] {
      pollfd p{fd_, POLLIN, 0};
      // Waits at most 100 ms for output, so that the read below cannot block and the time limit is
      // still looked at.
      if (poll(&p, 1, 100) <= 0) return;
      char buf[4096];
      const ssize_t n = read(fd_, buf, sizeof buf);
      if (n > 0) out.append(buf, static_cast<size_t>(n));
      // On Linux, reading a pseudo-terminal whose program has gone fails instead of giving 0, so
      // anything but data counts as closed.
      open = n > 0;
    };
    // A closed terminal ends the wait early, so the prompts are counted once more before success
    // is reported.
    return wait_until([&] { return prompts() >= count || !open; }, kWaitLimit, read_some) && prompts() >= count;
  }
  // Typed once the line editor has the terminal (echo off): typed sooner,
  // the terminal itself would echo the line too.
  void type(const std::string& line) {
    wait_until([&] {
      struct termios mode;
      return tcgetattr(fd_, &mode) != 0 || (mode.c_lflag & ECHO) == 0;
    });
    (void)!write(fd_, line.data(), line.size());
  }

  // Everything read since the start; it is never cleared, so prompt counts are totals for the
  // session.
  std::string out;

 private:
  size_t prompts() const {
    size_t n = 0;
    // Steps over both characters of each match. A "* " inside other output would be counted as
    // well.
    for (size_t i = out.find("* "); i != std::string::npos; i = out.find("* ", i + 2)) ++n;
    return n;
  }
  std::string dir_;
  pid_t pid_ = -1;
  int fd_ = -1;
};

// On a terminal the report replaces the rest of the command's own line from
// 40 columns in: the cursor goes up over the echoed line end first.
TEST(CommandsE2E, VerboseReportStandsOnTheCommandsLineOnATerminal) {
  TerminalSession t;
  ASSERT_TRUE(t.started());
  // One prompt stands before anything is typed and each line adds one, so the third line waits for
  // the fourth.
  size_t prompts = 1;
  ASSERT_TRUE(t.wait_for_prompts(prompts)) << t.out;
  for (const char* line : {"ope 1\n", "ver\n", "lty 2\n"}) {
    t.type(line);
    ASSERT_TRUE(t.wait_for_prompts(++prompts)) << t.out;
  }
  // Cursor up, 40 times right, then erase to the end of the line.
  std::string moves = "\x1b[A";
  for (int i = 0; i < 40; ++i) moves += "\x1b[C";
  moves += "\x1b[K";
  EXPECT_TRUE(contains(t.out, "* lty 2\r\n" + moves + "Linetype =  2\r\n* ")) << t.out;
}

}  // namespace
}  // namespace vel::testing
