// The interpreter spine as a user meets it: the built program on pipes.
#include <gtest/gtest.h>

#include "support/run_program.hpp"

namespace vel::testing {
namespace {

TEST(SpineE2E, UnknownCommandThenQuitExitsOne) {
  const ProgramRun r = run_program({.input = "foo\nqui\n"});
  EXPECT_EQ(r.out, std::string(kBanner) + "* \nUnknown command\n* ");
  EXPECT_EQ(r.status, 1);
}

TEST(SpineE2E, TerGraQuiSendEscapesThreeTwoThree) {
  const ProgramRun r = run_program({.input = "ter\ngra\nqui\n"});
  ASSERT_TRUE(r.trace_ok);
  ASSERT_EQ(r.trace.size(), 3u);
  const int ids[] = {3, 2, 3};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(r.trace[i].op, 5);
    EXPECT_EQ(r.trace[i].contrl.size(), 10u);
    EXPECT_EQ(r.trace[i].contrl[5], ids[i]);
    EXPECT_TRUE(r.trace[i].intin.empty());
    EXPECT_EQ(r.trace_lines[i].rfind("op=5 contrl=5,0,", 0), 0u) << r.trace_lines[i];
  }
}

}  // namespace
}  // namespace vel::testing
