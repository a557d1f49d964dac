// The point-list parser on the interpreter's buffers, the console prompt and
// the verbose report.
#include "commands/arguments.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/interpreter_fixture.hpp"

namespace vel {
namespace {

using testing::InterpreterFixture;

// ---------------------------------------------------------------- parse_points

// Only the points after the command word of line_buffer, at most the 50 that
// point_buffer holds.
TEST(ParsePoints, AtMostFiftyPoints) {
  InterpreterFixture f;
  std::string line = "lin";
  for (int i = 0; i < 60; ++i) {
    line += ' ';
    line += std::to_string(i);
    line += ',';
    line += std::to_string(i + 1);
  }
  f.set_line(line);
  EXPECT_EQ(parse_points(f.in), 50);
  EXPECT_EQ(f.in.args.point_buffer[98], 49);
  EXPECT_EQ(f.in.args.point_buffer[99], 50);
}

// ---------------------------------------------------------------- prompt_int

TEST(PromptInt, AnswersAndEndOfInput) {
  InterpreterFixture f("12abc\nabc\n\n   -3\n+8");
  EXPECT_EQ(prompt_int(f.in, "Size"), 12);
  EXPECT_EQ(prompt_int(f.in, "Size"), 0);
  EXPECT_EQ(prompt_int(f.in, "Size"), 0);
  EXPECT_EQ(prompt_int(f.in, "Size"), -3);
  EXPECT_EQ(prompt_int(f.in, "Size"), 8) << "a last line without its end";
  EXPECT_EQ(prompt_int(f.in, "Size"), 0) << "end of input";
  EXPECT_EQ(f.out(), "Size : Size : Size : Size : Size : Size : ");
}

// Only 39 characters are the answer; the rest of the line, its end included,
// is what the next read of the console takes.
TEST(PromptInt, LongAnswerLeavesTheRestForTheNextRead) {
  std::string input(1, '5');
  input.append(38, '9');
  input.append("123456\n7\n");  // an answer of 45 characters, then 7
  InterpreterFixture f(input);
  EXPECT_EQ(prompt_int(f.in, "First"), 32767) << "the first 39 characters: 5 and 38 nines";
  char rest[64] = {};
  ASSERT_TRUE(f.console.read_line(rest, sizeof rest));
  EXPECT_STREQ(rest, "123456\n");
  EXPECT_EQ(prompt_int(f.in, "Next"), 7);

  std::string spill(1, '5');
  spill.append(44, 'x');
  spill.append("\n-2\n");
  InterpreterFixture g(spill);
  EXPECT_EQ(prompt_int(g.in, "A"), 5);
  EXPECT_EQ(prompt_int(g.in, "B"), 0) << "takes the remaining xxxxx";
  EXPECT_EQ(prompt_int(g.in, "C"), -2);
}

// ---------------------------------------------------------------- report_value

TEST(ReportValue, SilentWhileVerboseIsOff) {
  InterpreterFixture f;
  report_value(f.in, "Linetype = ", 2);
  EXPECT_TRUE(f.driver.requests.empty());
  EXPECT_EQ(f.out(), "");
}

TEST(ReportValue, CursorMovesThenTheLine) {
  for (int16_t value : {int16_t{2}, int16_t{-32768}, int16_t{0}}) {
    InterpreterFixture f;
    f.in.control.verbose = 1;
    report_value(f.in, "Linetype = ", value);
    std::vector<int> escapes;
    for (const auto& r : f.driver.requests) {
      EXPECT_EQ(r.opcode(), 5);
      EXPECT_EQ(r.contrl[1], 0);
      escapes.push_back(r.sub());
    }
    std::vector<int> expected = {4};
    expected.insert(expected.end(), 40, 6);
    expected.push_back(10);
    EXPECT_EQ(escapes, expected);
    EXPECT_EQ(f.out(), "Linetype =  " + std::to_string(value) + "\n");
  }
}

}  // namespace
}  // namespace vel
