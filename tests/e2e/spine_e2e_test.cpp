// The interpreter spine as a user meets it: the built program on pipes.
#include <gtest/gtest.h>

#include "support/run_program.hpp"

namespace vel::testing {
namespace {

TEST(SpineE2E, UnknownCommandThenQuitExitsOne) {
  const ProgramRun r = run_program({.input = "foo\nqui\n"});
  // Piped input is not echoed, so each "* " is followed straight by what the command prints: the
  // message for foo, then nothing for qui, which ends the run with status 1.
  EXPECT_EQ(r.out, std::string(kBanner) + "* \nUnknown command\n* ");
  EXPECT_EQ(r.status, 1);
}

TEST(SpineE2E, TerGraQuiSendEscapesThreeTwoThree) {
  const ProgramRun r = run_program({.input = "ter\ngra\nqui\n"});
  ASSERT_TRUE(r.trace_ok);
  // Fatal on a wrong count, because the loop below indexes three entries.
  ASSERT_EQ(r.trace.size(), 3u);
  // One escape for each command in input order; qui sends the same id 3 that ter does.
  const int ids[] = {3, 2, 3};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(r.trace[i].op, 5);
    EXPECT_EQ(r.trace[i].contrl.size(), 10u);
    EXPECT_EQ(r.trace[i].contrl[5], ids[i]);
    EXPECT_TRUE(r.trace[i].intin.empty());
    // Searching backwards from position 0 can match only there, so this is a prefix test.
    EXPECT_EQ(r.trace_lines[i].rfind("op=5 contrl=5,0,", 0), 0u) << r.trace_lines[i];
  }
}

}  // namespace
}  // namespace vel::testing

namespace vel::testing {
namespace {

TEST(SpineE2E, AnyBytesNeverCrash) {
  std::string junk;
  // A fixed seed and wrapping unsigned arithmetic give the same bytes on every run, so a failure
  // can be repeated.
  unsigned seed = 7;
  for (int i = 0; i < 20000; ++i) {
    seed = seed * 1103515245u + 12345u;
    // The remainder is 0 to 254, so the byte is 1 to 255 and never NUL; the first is 1 + 52332 %
    // 255 = 58, a colon.
    junk += static_cast<char>(1 + (seed >> 16) % 255);
  }
  // The explicit length 11 keeps the NUL bytes; without it the string would end at the first one
  // and be empty.
  junk += std::string("\0\0lin\0 1,1\n", 11) + std::string(10000, 'z') + "\nsav\nloa " + std::string(300, 'z') +
          "\nhel\n";
  const ProgramRun r = run_program({.input = junk, .timeout_seconds = 30});
  EXPECT_TRUE(r.status == 0 || r.status == 1) << r.status;
  EXPECT_TRUE(r.trace_ok);
}

TEST(SpineE2E, HelpFromTheInstalledCopyWhenNoneIsHere) {
  const ProgramRun r = run_program({.input = "hel\n"});
  EXPECT_NE(r.body().find("Example session"), std::string::npos) << r.body();
}

TEST(SpineE2E, VersionAndHelpOptions) {
  const ProgramRun v = run_program({.args = {"--version"}});
  EXPECT_EQ(v.status, 0);
  EXPECT_EQ(v.out.rfind("vel ", 0), 0u);
  const ProgramRun h = run_program({.args = {"--help"}});
  EXPECT_EQ(h.status, 0);
  for (const char* setting : {"VEL_TRACE", "VEL_INPUT", "VEL_OUTPUT", "VEL_SIZE", "VEL_DISPLAY"}) {
    EXPECT_NE(h.out.find(setting), std::string::npos) << setting;
  }
  // The commands are listed from the command table, each with its arguments.
  for (const char* row : {"  lin x,y x,y ...", "  cir x,y r", "  imo mode device", "  ver [n]", "  app file"}) {
    EXPECT_NE(h.out.find(row), std::string::npos) << row;
  }
}

TEST(SpineE2E, CommandFileNamedOnTheCommandLineRunsFirst) {
  const ProgramRun r = run_program({.input = "foo\n", .args = {"c.vel"}, .files = {{"c.vel", "foo\n\nver"}}});
  // Lines from the file show no prompt: foo and the blank line each give a message, and the
  // unterminated ver prints nothing. The first "* " comes once the file is done, then foo from
  // standard input gives the third message.
  EXPECT_EQ(r.out, std::string(kBanner) + "\nUnknown command\n\nUnknown command\n* \nUnknown command\n* ");
  const ProgramRun missing = run_program({.input = "ver\n", .args = {"nosuch.vel"}});
  // No prompt follows the message, so the session stops before the ver waiting on standard input.
  EXPECT_EQ(missing.out, std::string(kBanner) + "can't open file nosuch.vel");
  EXPECT_EQ(missing.err, "vel: cannot open nosuch.vel: No such file or directory\n");
  EXPECT_EQ(missing.status, 2) << "a failure is not reported as success";
}

}  // namespace
}  // namespace vel::testing
