/*
 * Feeds typed answers to parse_step_answer and compares the kind and line number it returns,
 * malformed answers included.
 */
#include "cli/step.hpp"

#include <gtest/gtest.h>

namespace vel::cli {
namespace {

TEST(StepAnswer, EachAnswerTheStopTakes) {
  using K = StepAnswer::Kind;
  struct Case {
    const char* typed;
    K kind;
    long line;
  };
  const Case cases[] = {
      {"", K::next, 0},      {"  \r", K::next, 0},    {"n 3", K::through, 3},  {" n\t12 ", K::through, 12},
      {"c", K::to_end, 0},   {" c ", K::to_end, 0},   {"q", K::quit, 0},       {"n", K::unknown, 0},
      {"n3", K::unknown, 0}, {"n x", K::unknown, 0},  {"n 3x", K::unknown, 0}, {"n -2", K::unknown, 0},
      {"cq", K::unknown, 0}, {"quit", K::unknown, 0},
  };
  for (const Case& c : cases) {
    const StepAnswer a = parse_step_answer(c.typed);
    EXPECT_EQ(a.kind, c.kind) << '"' << c.typed << '"';
    EXPECT_EQ(a.line, c.line) << '"' << c.typed << '"';
  }
}

}  // namespace
}  // namespace vel::cli
