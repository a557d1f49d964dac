// lin, fil, mar, tex, esc, bar, cir, arc and dca on the recording driver.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "commands/commands.hpp"
#include "core/interpreter.hpp"
#include "support/interpreter_fixture.hpp"

namespace vel {
namespace {

using testing::InterpreterFixture;
using testing::prefix;
using testing::RecordedRequest;
using Words = std::vector<int16_t>;
using Handler = void (*)(Interpreter&);

// Each byte becomes one signed word, whatever the sign of plain char on the platform: codes from
// 128 up come out negative, so 0xe9 (233) gives -23 and 0xff gives -1.
Words text_words(const std::string& s) {
  Words w;
  for (unsigned char c : s) w.push_back(static_cast<int16_t>(c >= 128 ? c - 256 : c));
  return w;
}

struct DrawCase {
  const char* line;
  Handler handler;
  int16_t opcode;
  int16_t sub;    // CONTRL word 5, checked for escapes and primitives
  int16_t count;  // CONTRL word 1
  Words intin;    // the words the request takes
  Words ptsin;
};

// Each line draws with exactly one request, whatever the line lacks.
TEST(DrawingCommands, RequestsOfEachLine) {
  // A circle sends its centre, the centre moved right by the radius, then the radius and 0.
  // Numbers in the line are held to the 16-bit range, but the sum wraps: 32767 + 10 gives -32759,
  // and radius 123456789 becomes 32767, so 1 + 32767 gives -32768. In "cir 7 9" the 9 has no comma
  // before it and counts neither as y nor as radius.
  const DrawCase cases[] = {
      {"lin 0,0 100,100", lin_command, 6, -1, 2, {}, {0, 0, 100, 100}},
      {"lin", lin_command, 6, -1, 0, {}, {}},
      {"lin 5,5", lin_command, 6, -1, 1, {}, {5, 5}},
      {"line 0,0 5,5", lin_command, 6, -1, 2, {}, {0, 0, 5, 5}},
      {"fil 0,0 10,0 10,10", fil_command, 9, -1, 3, {}, {0, 0, 10, 0, 10, 10}},
      {"fill 1,2 3,4", fil_command, 9, -1, 2, {}, {1, 2, 3, 4}},
      {"fil", fil_command, 9, -1, 0, {}, {}},
      {"mar 10,10", mar_command, 7, -1, 1, {}, {10, 10}},
      {"mar", mar_command, 7, -1, 0, {}, {}},
      {"esc 8", esc_command, 5, 8, 0, {}, {}},
      {"esc 0", esc_command, 5, 0, 0, {}, {}},
      {"esc 99", esc_command, 5, 99, 0, {}, {}},
      {"esc", esc_command, 5, 0, 0, {}, {}},
      {"esc x", esc_command, 5, 0, 0, {}, {}},
      {"bar 10,10 20,30", bar_command, 11, 1, 2, {}, {10, 10, 20, 30}},
      {"bar 20,30 10,10", bar_command, 11, 1, 2, {}, {20, 30, 10, 10}},
      {"bar 99999,-99999 1,1", bar_command, 11, 1, 2, {}, {32767, -32768, 1, 1}},
      {"cir 10,20 5", cir_command, 11, 4, 3, {}, {10, 20, 15, 20, 5, 0}},
      {"circle 100,100 50", cir_command, 11, 4, 3, {}, {100, 100, 150, 100, 50, 0}},
      {"cir 10,20 -5", cir_command, 11, 4, 3, {}, {10, 20, 5, 20, -5, 0}},
      {"cir 32767,0 10", cir_command, 11, 4, 3, {}, {32767, 0, -32759, 0, 10, 0}},
      {"cir 1,1 123456789", cir_command, 11, 4, 3, {}, {1, 1, -32768, 1, 32767, 0}},
      {"cir", cir_command, 11, 4, 3, {}, {0, 0, 0, 0, 0, 0}},
      {"cir 7,8", cir_command, 11, 4, 3, {}, {7, 8, 7, 8, 0, 0}},
      {"cir 7 9", cir_command, 11, 4, 3, {}, {7, 0, 7, 0, 0, 0}},
      {"arc 0,900 100,100 0,0 0,0 50", arc_command, 11, 2, 4, {0, 900}, {100, 100, 0, 0, 0, 0, 50, 0}},
      {"arc 1800,-900 1,2 3,4 5,6 7", arc_command, 11, 2, 4, {1800, -900}, {1, 2, 3, 4, 5, 6, 7, 0}},
      {"arc", arc_command, 11, 2, 4, {0, 0}, {0, 0, 0, 0, 0, 0, 0, 0}},
      {"arc 5", arc_command, 11, 2, 4, {5, 0}, {0, 0, 0, 0, 0, 0, 0, 0}},
  };
  // A new fixture for each line keeps the cases independent. With a shared one, the words that
  // "cir", "bar" or "arc" leave unfilled would show the numbers of the case before instead of the
  // expected zeros.
  for (const DrawCase& c : cases) {
    SCOPED_TRACE(c.line);
    InterpreterFixture f;
    f.set_line(c.line);
    c.handler(f.in);
    // This must be an ASSERT, because requests[0] is read right after it.
    ASSERT_EQ(f.driver.requests.size(), 1u);
    const RecordedRequest& r = f.driver.requests[0];
    EXPECT_EQ(r.opcode(), c.opcode);
    if (c.sub >= 0) {
      EXPECT_EQ(r.sub(), c.sub);
    }
    EXPECT_EQ(r.contrl[1], c.count);
    // INTIN is compared only over the expected words, while PTSIN is compared whole, so a point
    // too many or too few fails as well: count 3 for a circle goes with exactly 6 words.
    EXPECT_EQ(prefix(r.intin, c.intin.size()), c.intin);
    EXPECT_EQ(r.ptsin, c.ptsin);
    EXPECT_EQ(f.out(), "") << "drawing commands print nothing";
  }
}

// point_buffer is never cleared: bar and arc send what earlier commands
// left in the words their line does not fill.
TEST(DrawingCommands, PointBufferKeepsEarlierWords) {
  InterpreterFixture f;
  for (const char* line : {"lin 1,1 2,2 3,3 4,4", "bar 10,10", "arc 0,900 100,100 0,0 0,0 50", "lin 9,9", "bar",
                           "bar 5,5 6", "arc 1,2 3,4"}) {
    f.set_line(line);
    const std::string word(line, 3);
    if (word == "lin") lin_command(f.in);
    if (word == "bar") bar_command(f.in);
    if (word == "arc") arc_command(f.in);
  }
  const auto& q = f.driver.requests;
  ASSERT_EQ(q.size(), 7u);
  EXPECT_EQ(q[1].ptsin, (Words{10, 10, 2, 2})) << "second corner left by lin";
  EXPECT_EQ(q[2].ptsin, (Words{100, 100, 0, 0, 0, 0, 50, 4})) << "word 7 left by lin";
  EXPECT_EQ(q[3].ptsin, (Words{9, 9}));
  EXPECT_EQ(q[4].ptsin, (Words{9, 9, 0, 0})) << "bar alone sends the buffer as it stands";
  EXPECT_EQ(q[5].ptsin, (Words{5, 5, 6, 0}));
  EXPECT_EQ(prefix(q[6].intin, 2), (Words{1, 2}));
  EXPECT_EQ(q[6].ptsin, (Words{3, 4, 6, 0, 0, 0, 50, 4}));
  // All of them wrote point_buffer itself.
  EXPECT_EQ(f.in.args.point_buffer[0], 3);
  EXPECT_EQ(f.in.args.point_buffer[7], 4);
}

// The first slash ends the search, so later slashes belong to the text and anything between the
// position and that slash is dropped: "a/b/c" draws "b/c". Blanks after the slash are kept, at the
// end of the line too.
TEST(DrawingCommands, TextAfterTheFirstSlash) {
  struct Case {
    const char* line;
    Words position;
    std::string text;
  };
  // Missing coordinates are 0, as in "tex 7 /abc", which draws at 7,0. In "tex/1,2 /x" the slash
  // follows the command word at once, so 1,2 is text and the position stays 0,0.
  const Case cases[] = {
      {"tex 100,200 /AB", {100, 200}, "AB"},
      {"tex 100,100 /Hello, world", {100, 100}, "Hello, world"},
      {"tex 100,100 a/b/c", {100, 100}, "b/c"},
      {"tex 100,100 /", {100, 100}, ""},
      {"text 10,20 /abc", {10, 20}, "abc"},
      {"tex 5,6 /  two  blanks  ", {5, 6}, "  two  blanks  "},
      {"tex/1,2 /x", {0, 0}, "1,2 /x"},  // the command word is searched too
      {"tex /abc", {0, 0}, "abc"},
      {"tex 7 /abc", {7, 0}, "abc"},
      {"tex 1,1 /\xe9\xff", {1, 1}, "\xe9\xff"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    InterpreterFixture f;
    // Set before the command runs, because the INTIN comparison below goes over the full length of
    // the text.
    f.driver.intin_words = vdi::kIntinWords;
    f.set_line(c.line);
    tex_command(f.in);
    ASSERT_EQ(f.driver.requests.size(), 1u);
    const RecordedRequest& r = f.driver.requests[0];
    EXPECT_EQ(r.opcode(), 8);
    EXPECT_EQ(r.contrl[1], 1);
    // CONTRL word 3 counts characters, one INTIN word for each. An empty text after the slash
    // still goes out as a request, with count 0.
    EXPECT_EQ(r.contrl[3], static_cast<int16_t>(c.text.size()));
    EXPECT_EQ(prefix(r.intin, c.text.size()), text_words(c.text));
    EXPECT_EQ(r.ptsin, c.position);
    EXPECT_EQ(f.out(), "");
  }
}

// A missing slash is the one error tex reports here. The message is compared exactly, with its
// blank before the line end, and no request may go out, even when the position is valid.
TEST(DrawingCommands, TextWithoutSlashDrawsNothing) {
  for (const char* line : {"tex 100,100 hello", "tex", "text 1,2 abc"}) {
    InterpreterFixture f;
    f.set_line(line);
    tex_command(f.in);
    EXPECT_TRUE(f.driver.requests.empty()) << line;
    EXPECT_EQ(f.out(), "Text must begin with a '/' \n") << line;
  }
}

// The longest text the line can carry is drawn whole.
TEST(DrawingCommands, LongTextsAreDrawnWhole) {
  // "tex 1,1 /" takes 9 characters, so 502 more make a line of 511, or 512 bytes with the closing
  // NUL.
  for (size_t n : {200u, 500u, 502u}) {
    InterpreterFixture f;
    f.driver.intin_words = vdi::kIntinWords;
    std::string text;
    // The letters run through the alphabet so that a lost, repeated or shifted character shows up
    // in the comparison, which a text of one letter would hide.
    for (size_t i = 0; i < n; ++i) text += static_cast<char>('A' + i % 26);
    f.set_line("tex 1,1 /" + text);
    tex_command(f.in);
    ASSERT_EQ(f.driver.requests.size(), 1u);
    EXPECT_EQ(f.driver.requests[0].contrl[3], static_cast<int16_t>(n));
    EXPECT_EQ(prefix(f.driver.requests[0].intin, n), text_words(text));
  }
}

// ---------------------------------------------------------------- dca

const char* const kDcaLabels =
    "Lenght of color index array : Length of each row : No. of elements per row : "
    "Number of rows in CIA : Pixel Operation : Lower left X : Lower left Y : "
    "Upper right X : Upper right Y : ";

// For 0 this is the empty string, so the expected output is then the nine labels alone.
std::string entry_prompts(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += "Enter color index array : ";
  return s;
}

// The fixture must already hold the answers as its input. The count is checked with EXPECT because
// a gtest ASSERT cannot be used in a function that returns a value; the empty record then keeps
// back() from being called on an empty vector.
RecordedRequest run_dca(InterpreterFixture& f) {
  f.set_line("dca");
  dca_command(f.in);
  EXPECT_EQ(f.driver.requests.size(), 1u);
  return f.driver.requests.empty() ? RecordedRequest{} : f.driver.requests.back();
}

TEST(DcaCommand, NineQuestionsThenTheEntries) {
  // The first five answers go to CONTRL words 3, 5, 6, 7 and 8, the next four are the corners, and
  // the rest are entries. "7abc" reads as 7 and the empty line as 0. The lin line at the end must
  // stay unread.
  InterpreterFixture f("3\n4\n5\n1\n3\n0\n-1\n100\n200\n7abc\n\n-2\nlin 0,0 1,1\n");
  const RecordedRequest r = run_dca(f);
  EXPECT_EQ(f.out(), kDcaLabels + entry_prompts(3));
  EXPECT_EQ(r.opcode(), 10);
  EXPECT_EQ(r.contrl[1], 2);
  EXPECT_EQ(r.contrl[3], 3) << "length";
  EXPECT_EQ(r.contrl[5], 4) << "row length";
  EXPECT_EQ(r.contrl[6], 5) << "elements per row";
  EXPECT_EQ(r.contrl[7], 1) << "rows";
  EXPECT_EQ(r.contrl[8], 3) << "pixel operation";
  EXPECT_EQ(prefix(r.intin, 3), (Words{7, 0, -2}));
  EXPECT_EQ(r.ptsin, (Words{0, -1, 100, 200}));
  // The corners are point_buffer's first words; the entries were read
  // elsewhere, so the line to record is still the dca line.
  EXPECT_EQ(f.in.args.point_buffer[3], 200);
  EXPECT_STREQ(f.in.main.line_buffer, "dca");
  char next[64] = {};
  ASSERT_TRUE(f.console.read_line(next, sizeof next));
  EXPECT_STREQ(next, "lin 0,0 1,1\n") << "no more than the entries is read";
}

TEST(DcaCommand, LengthsOutsideTheArray) {
  struct Case {
    const char* length;
    int asked;       // entry prompts shown
    int16_t passed;  // CONTRL word 3
  };
  const Case cases[] = {{"0", 0, 0},       {"-5", 0, -5},           {"10", 10, 10}, {"11", 10, 10},
                        {"30000", 10, 10}, {"99999999999", 10, 10}, {"abc", 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    std::string input = std::string(c.length) + "\n1\n1\n1\n3\n0\n0\n9\n9\n";
    for (int i = 0; i < 40; ++i) input += std::to_string(i + 1) + "\n";
    InterpreterFixture f(input);
    f.driver.intin_words = vdi::kIntinWords;
    const RecordedRequest r = run_dca(f);
    EXPECT_EQ(f.out(), kDcaLabels + entry_prompts(c.asked));
    EXPECT_EQ(r.contrl[3], c.passed);
    Words entries;
    for (int i = 0; i < c.asked; ++i) entries.push_back(static_cast<int16_t>(i + 1));
    EXPECT_EQ(prefix(r.intin, entries.size()), entries);
    if (c.asked < 10) {
      EXPECT_EQ(f.binding.intin[c.asked], 0) << "nothing copied beyond the entries";
    }
    char next[64] = {};
    ASSERT_TRUE(f.console.read_line(next, sizeof next));
    EXPECT_STREQ(next, (std::to_string(c.asked + 1) + "\n").c_str()) << "entries left unread";
  }
}

TEST(DcaCommand, EndOfInput) {
  // Input ends after the length: every question is answered 0, one entry
  // prompt is shown, and the cell array still goes out with the length.
  InterpreterFixture f("2\n");
  const RecordedRequest r = run_dca(f);
  // The prompt is written before the read that fails, and that failure ends the loop, so a length
  // of 2 shows one prompt and not two.
  EXPECT_EQ(f.out(), kDcaLabels + entry_prompts(1));
  EXPECT_EQ(r.contrl[3], 2);
  EXPECT_EQ((Words{r.contrl[5], r.contrl[6], r.contrl[7], r.contrl[8]}), (Words{0, 0, 0, 0}));
  EXPECT_EQ(prefix(r.intin, 2), (Words{0, 0})) << "entries never read are 0";
  EXPECT_EQ(r.ptsin, (Words{0, 0, 0, 0}));

  // Input ends among the entries.
  InterpreterFixture g("4\n1\n1\n1\n3\n1\n2\n3\n4\n8\n9");
  // After nine answers only 8 and 9 remain for four entries. The 9 counts although it has no line
  // end; the third prompt meets the end of input, and the last two entries stay 0.
  const RecordedRequest s = run_dca(g);
  EXPECT_EQ(g.out(), kDcaLabels + entry_prompts(3));
  EXPECT_EQ(s.contrl[3], 4);
  EXPECT_EQ(prefix(s.intin, 4), (Words{8, 9, 0, 0}));
  EXPECT_EQ(s.ptsin, (Words{1, 2, 3, 4}));

  // Nothing at all.
  InterpreterFixture h("");
  const RecordedRequest t = run_dca(h);
  // The length itself reads as 0 here, so the entry loop never starts and not even one entry
  // prompt appears.
  EXPECT_EQ(h.out(), kDcaLabels);
  EXPECT_EQ(t.contrl[3], 0);
}

// An answer longer than 39 characters answers the next question with its rest.
TEST(DcaCommand, LongAnswerSpillsIntoTheNextQuestion) {
  // The first line has 45 characters: the first read takes "5" and 38 x's, and the 6 x's left
  // answer the row length with 0. Every later answer moves one question on, so the corners become
  // 3, 0, 0, 9 and the second 9 is the first entry.
  InterpreterFixture f("5" + std::string(44, 'x') + "\n1\n1\n1\n3\n0\n0\n9\n9\n4\n4\n4\n4\n4\n");
  const RecordedRequest r = run_dca(f);
  EXPECT_EQ(r.contrl[3], 5);
  EXPECT_EQ(r.contrl[5], 0) << "the rest of the long line";
  EXPECT_EQ((Words{r.contrl[6], r.contrl[7], r.contrl[8]}), (Words{1, 1, 1}));
  EXPECT_EQ(r.ptsin, (Words{3, 0, 0, 9}));
  EXPECT_EQ(prefix(r.intin, 5), (Words{9, 4, 4, 4, 4}));
}

// A long entry line is read whole as one entry, as the main loop reads lines.
TEST(DcaCommand, LongEntryLineIsOneEntry) {
  // This entry line has 403 characters. Read in pieces of 39 like an answer, its rest would become
  // the second entry, and 34 would never be reached.
  InterpreterFixture f("2\n1\n1\n1\n3\n0\n0\n9\n9\n12" + std::string(400, ' ') + "x\n34\n");
  const RecordedRequest r = run_dca(f);
  EXPECT_EQ(prefix(r.intin, 2), (Words{12, 34}));
}

}  // namespace
}  // namespace vel
