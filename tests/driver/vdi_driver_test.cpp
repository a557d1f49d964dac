/*
 * Sends requests through VdiDriver the way a program would, as a block of arrays, and checks what
 * comes out at the far end. A test fills CONTRL (word 0 the opcode, 1 the point count, 3 the INTIN
 * count, 5 the escape's id), makes the call and reads the reply from the same arrays, with its
 * counts in words 2 and 4. Decoding is also tested by itself, as are the trace lines and the
 * terminal sequences of the alpha screen. CONTRL keeps its words between calls, so a test that
 * reuses it must reset those that matter.
 */
#include "driver/vdi_driver.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "driver/alpha_screen.hpp"
#include "support/echo_screen.hpp"
#include "driver/trace.hpp"
#include "platform/program_exit.hpp"

namespace vel::driver {
namespace {

// Records what reached the input devices.
class RecordingInput final : public InputDevices {
 public:
  std::vector<Request> seen;
  void locator(const Request& q, Reply& r) override {
    seen.push_back(q);
    r.word(13);
    r.point(500, 700);
  }
  void valuator(const Request& q, Reply&) override { seen.push_back(q); }
  void choice(const Request& q, Reply&) override { seen.push_back(q); }
  void string(const Request& q, Reply& r) override {
    seen.push_back(q);
    // The harness gives INTOUT four words, so Reply has to drop the other 996 instead of writing
    // past the array.
    for (int i = 0; i < 1000; ++i) r.word('Q');  // more than INTOUT holds
  }
  void set_input_mode(const Request& q, Reply& r) override { r.word(q.word(1)); }
  void set_locator_echo(const Request& q, Reply&) override { seen.push_back(q); }
};

// The devices are declared before the driver that refers to them, so they are built first and
// destroyed last. The block points into this object's own arrays, so a copied Harness would still
// read and write the arrays of the first. PTSIN starts empty; a test with points sets it.
struct Harness {
  Harness() : alpha(nullptr, false), driver({screen, alpha, input}, nullptr) {
    block = {contrl, intin, {}, intout, ptsout};
  }
  int16_t call() { return driver.request(block); }

  EchoScreen screen;
  AlphaScreen alpha;
  RecordingInput input;
  VdiDriver driver;
  int16_t contrl[10] = {};
  int16_t intin[8] = {};
  int16_t intout[4] = {};
  int16_t ptsout[4] = {};
  vdi::ParamBlock block;
};

// Opcodes with a fixed count ignore CONTRL word 3 in both directions: 13 takes 3 words when it
// says 20, and 14 takes 4 when it says 0. Opcode 8 follows it, held between 0 and the 8 words of
// INTIN. Opcodes 5 and 11 depend on the id in word 5 as well, and unknown ones get no words.
TEST(Decoder, IntinCountComesFromTheOpcodeOrContrl3) {
  const struct {
    int16_t opcode, sub, contrl3;
    size_t words;
  } cases[] = {
      {15, 0, 20, 1},  // fixed: CONTRL word 3 left over from a text is ignored
      {13, 0, 20, 3}, {14, 0, 0, 4}, {33, 0, 9, 2},    {31, 0, 9, 3},  {6, 0, 9, 0},
      {8, 0, 5, 5},   {8, 0, -3, 0}, {8, 0, 32767, 8}, {1, 0, 10, 8},  // bounded by INTIN
      {5, 11, 9, 2},  {5, 12, 4, 4}, {5, 3, 9, 0},     {5, 99, 9, 0},  {11, 2, 9, 2},
      {11, 5, 6, 6},  {11, 1, 9, 0}, {99, 0, 9, 0},    {5, 100, 9, 1}, {5, 101, 9, 0},
  };
  for (const auto& c : cases) {
    Harness h;
    h.contrl[0] = c.opcode;
    h.contrl[3] = c.contrl3;
    h.contrl[5] = c.sub;
    const FunctionRow* row = nullptr;
    const Request q = decode(h.block, &row);
    EXPECT_EQ(q.intin.size(), c.words) << c.opcode << "/" << c.sub;
  }
}

// Six words hold three points, so a count of 32767 is cut to 3 and -5 becomes 0.
TEST(Decoder, PointsAreBoundedByWhatPtsinDesignates) {
  const int16_t pts[6] = {1, 2, 3, 4, 5, 6};
  for (int16_t count : {int16_t{-5}, int16_t{0}, int16_t{2}, int16_t{3}, int16_t{32767}}) {
    Harness h;
    h.block.ptsin = pts;
    h.contrl[0] = 6;
    h.contrl[1] = count;
    const FunctionRow* row = nullptr;
    const Request q = decode(h.block, &row);
    EXPECT_EQ(q.point_count(), static_cast<size_t>(std::clamp<int>(count, 0, 3))) << count;
    EXPECT_EQ(q.x(7), 0) << "reads past the points give 0";
  }
}

TEST(Decoder, TheLocatorEchoEscapeReachesTheInputDevicesWithItsPoints) {
  Harness h;
  const int16_t pts[4] = {100, 200, 300, 400};
  h.block.ptsin = pts;
  h.contrl[0] = 5;
  h.contrl[5] = 100;
  h.contrl[1] = 2;
  h.intin[0] = 2;
  h.call();
  ASSERT_EQ(h.input.seen.size(), 1u);
  EXPECT_EQ(h.input.seen[0].word(0), 2);
  EXPECT_EQ(h.input.seen[0].point_count(), 2u);
  EXPECT_EQ(h.input.seen[0].y(1), 400);
  EXPECT_EQ(h.contrl[4], 0) << "no reply words";
}

TEST(Decoder, RepliesWriteContrl2And4AndStayInsideTheArrays) {
  Harness h;
  // Opcode 3 has nothing to answer here, so the 77s vanish only if the counts are written on an
  // empty reply too.
  h.contrl[2] = h.contrl[4] = 77;  // stale counts
  h.contrl[0] = 3;
  h.call();
  EXPECT_EQ(h.contrl[2], 0);
  EXPECT_EQ(h.contrl[4], 0);

  h.contrl[0] = 28;
  h.contrl[1] = 0;
  h.call();
  EXPECT_EQ(h.contrl[4], 1);
  // Word 2 counts points, not words: the locator's one point fills two words of PTSOUT and still
  // counts as 1.
  EXPECT_EQ(h.contrl[2], 1);
  EXPECT_EQ(h.intout[0], 13);
  EXPECT_EQ(h.ptsout[0], 500);

  h.contrl[0] = 31;
  h.call();
  EXPECT_EQ(h.contrl[4], 4) << "a reply never outgrows INTOUT";
}

TEST(Trace, LineFormatIsTheContract) {
  Request q;
  q.opcode = 6;
  q.contrl = {6, 2, 0, 0, 0, 0, 0, 0, 0, 0};
  const int16_t pts[] = {0, 0, 100, -100};
  q.ptsin = pts;
  int16_t intout[4], ptsout[4];
  Reply r(intout, ptsout);
  std::string line;
  format_trace_line(q, r, line);
  EXPECT_EQ(line, "op=6 contrl=6,2,0,0,0,0,0,0,0,0 intin= ptsin=0,0,100,-100 -> intout= ptsout= result=0");

  const int16_t words[] = {65, -32768};
  q.intin = words;
  r.word(13);
  r.point(32767, 1);
  r.result = -1;
  // The same string is passed again and must hold the new line alone, so formatting replaces the
  // old text and does not append.
  format_trace_line(q, r, line);
  EXPECT_EQ(line,
            "op=6 contrl=6,2,0,0,0,0,0,0,0,0 intin=65,-32768 ptsin=0,0,100,-100 -> intout=13 "
            "ptsout=32767,1 result=-1");
}

// CONTRL is traced as it stood when the request came in. The first line therefore shows 0 in word
// 4 despite its one reply word, and the second shows the 1 which that reply left there.
TEST(Trace, EveryRequestAppendsOneFlushedLine) {
  char path[] = "/tmp/vel-trace-XXXXXX";
  // mkstemp creates the file and fills in the name in place; its descriptor is closed at once
  // because Trace opens the path itself.
  close(mkstemp(path));
  std::string error;
  auto trace = Trace::open(path, error);
  ASSERT_TRUE(trace);
  Harness h;
  VdiDriver traced({h.screen, h.alpha, h.input}, trace.get());
  h.contrl[0] = 15;
  h.intin[0] = 2;
  traced.request(h.block);
  h.contrl[0] = 5;
  h.contrl[5] = 4;
  traced.request(h.block);
  // The trace is still open at this point, so both lines can be read only if each request flushed
  // its own.
  std::FILE* f = std::fopen(path, "r");
  char buf[512] = {};
  const size_t n = std::fread(buf, 1, sizeof buf - 1, f);
  std::fclose(f);
  std::remove(path);
  EXPECT_EQ(std::string(buf, n),
            "op=15 contrl=15,0,0,0,0,0,0,0,0,0 intin=2 ptsin= -> intout=2 ptsout= result=0\n"
            "op=5 contrl=5,0,0,0,1,4,0,0,0,0 intin= ptsin= -> intout= ptsout= result=0\n");
}

// The alpha screen writes its sequences only to a terminal.
class FixedTerminal final : public AlphaScreen {
 public:
  using AlphaScreen::AlphaScreen;

 protected:
  bool terminal_size(int& rows, int& columns) override {
    rows = 24;
    columns = 80;
    return true;
  }
  bool cursor_position(int& row, int& column) override {
    row = 3;
    column = 7;
    return true;
  }
};

std::string run_escapes(bool terminal, const std::vector<int>& ids, std::vector<int16_t>* answers) {
  char* buf = nullptr;
  size_t len = 0;
  std::FILE* out = open_memstream(&buf, &len);
  FixedTerminal alpha(out, terminal);
  EchoScreen screen;
  RecordingInput input;
  VdiDriver driver({screen, alpha, input}, nullptr);
  int16_t contrl[10] = {}, intin[4] = {5, 9, 'h', 'i'}, intout[4] = {}, ptsout[4] = {};
  for (int id : ids) {
    contrl[0] = 5;
    contrl[5] = static_cast<int16_t>(id);
    contrl[3] = 2;
    // Only id 12 gets the letters; the others see 5 and 9, which id 11 turns into row and column
    // in "\x1b[5;9H".
    const int16_t* in = id == 12 ? intin + 2 : intin;
    driver.request({contrl, std::span<const int16_t>(in, 2), {}, intout, ptsout});
    // Word 4 is rewritten by each request, so an escape without an answer adds nothing left over
    // from the one before.
    if (answers && contrl[4] > 0) answers->insert(answers->end(), intout, intout + contrl[4]);
  }
  std::fclose(out);
  std::string s(buf, len);
  std::free(buf);
  return s;
}

TEST(AlphaScreen, EscapesBecomeTerminalSequences) {
  EXPECT_EQ(run_escapes(true, {4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}, nullptr),
            "\x1b[A\x1b[B\x1b[C\x1b[D\x1b[H\x1b[J\x1b[K\x1b[5;9Hhi\x1b[7m\x1b[27m");
  // Id 1 answers with the rows and columns, 15 with the cursor's row and column, and 16 with a
  // single 0.
  std::vector<int16_t> answers;
  run_escapes(true, {1, 15, 16}, &answers);
  EXPECT_EQ(answers, (std::vector<int16_t>{24, 80, 3, 7, 0}));
}

// FixedTerminal would still report 24 by 80 and a cursor at 3, 7, so the -1 answers show that
// neither is used when the output is no terminal. The text of id 12 is dropped along with the
// sequences.
TEST(AlphaScreen, NothingIsWrittenWhenNotATerminal) {
  std::vector<int16_t> answers;
  EXPECT_EQ(run_escapes(false, {1, 2, 3, 4, 6, 10, 11, 12, 13, 15}, &answers), "");
  EXPECT_EQ(answers, (std::vector<int16_t>{-1, -1, -1, -1}));
}

}  // namespace
}  // namespace vel::driver
