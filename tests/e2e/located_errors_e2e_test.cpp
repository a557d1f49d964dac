// Where a command file went wrong, as a user running it sees it: each failed
// line named on standard error by its file and number, standard output as it
// always was, and the status of a batch saying it failed.
#include <gtest/gtest.h>

#include <string>

#include "support/run_program.hpp"

namespace vel::testing {
namespace {

const std::string kUnknown = "\nUnknown command\n";

// Each kind of report, in a file loaded from the one named: the line is
// named in the file where it stands, by its number there; the lines that
// ran well and the lines typed at the prompt are not named.
TEST(LocatedErrorsE2E, EachFailedLineOfALoadChainIsNamedWhereItStands) {
  const struct {
    const char* what;
    std::string inner;  // inner.vel, loaded by line 2 of chart.vel
    std::string out;    // what standard output says after the banner
    std::string err;
  } cases[] = {
      {"an unknown command", "ver\nfxo 3\n", kUnknown + "* ", "vel: inner.vel:2: Unknown command: fxo 3\n"},
      {"a file that is not there", "ver\n\nloa walls.vel\n", kUnknown + "\ncan't open file walls.vel\n* ",
       "vel: inner.vel:2: Unknown command: (an empty line)\nvel: inner.vel:3: can't open file walls.vel: loa "
       "walls.vel\n"},
      {"the file being recorded", "sav rec.vel\nloa rec.vel\nnos\n", "\ncan't load rec.vel: it is being recorded\n* ",
       "vel: inner.vel:2: can't load rec.vel: it is being recorded: loa rec.vel\n"},
      {"text without its slash", "ope 1\ntex 100,100 abc\n", "Text must begin with a '/' \n* ",
       "vel: inner.vel:2: Text must begin with a '/': tex 100,100 abc\n"},
      {"a save file that cannot be made", "app no/such/dir/s.vel\n", "\n Can't open file no/such/dir/s.vel\n* ",
       "vel: inner.vel:1: Can't open file no/such/dir/s.vel: app no/such/dir/s.vel\n"},
      {"every line good", "ope 1\nbar 0,0 100,100\n", "* ", ""},
  };
  for (const auto& c : cases) {
    const ProgramRun r = run_program({.input = "fxo typed\nloa nosuch.vel\n",
                                      .args = {"chart.vel"},
                                      .files = {{"chart.vel", "ver n\nloa inner.vel\n"}, {"inner.vel", c.inner}}});
    EXPECT_EQ(r.body(), c.out + kUnknown + "* \ncan't open file nosuch.vel\n* ") << c.what;
    EXPECT_EQ(r.err, c.err) << c.what;
    EXPECT_EQ(r.status, 0) << c.what << ": a session's status is as it was";
  }
}

// One bad file among good ones: every picture is written, the bad line is
// named, and the status says the batch failed.
TEST(LocatedErrorsE2E, ABatchWithAFailedLineWritesEveryPictureAndEndsWithTwo) {
  const std::string draw = "ope 1\nfin 1\nbar 0,0 16000,16000\n";
  const ProgramRun bad = run_program({.args = {"-b", "-s", "80x60", "good.vel", "bad.vel"},
                                      .files = {{"good.vel", draw}, {"bad.vel", draw + "fxo 3\ncir 100,100 50\n"}}});
  EXPECT_EQ(bad.status, 2);
  EXPECT_EQ(bad.out, kUnknown) << "standard output says what it always said";
  EXPECT_EQ(bad.err, "vel: bad.vel:4: Unknown command: fxo 3\n");
  EXPECT_TRUE(bad.has_file("good.png"));
  EXPECT_TRUE(bad.has_file("bad.png")) << "the picture of a file with a failed line is still written";
  // The trace is the last file's.
  EXPECT_EQ(bad.ops(11, 1).size(), 1u);
  EXPECT_EQ(bad.ops(11, 4).size(), 1u) << "the circle after the bad line";

  const ProgramRun good = run_program({.args = {"-b", "good.vel"}, .files = {{"good.vel", draw}}});
  EXPECT_EQ(good.status, 0) << good.err;
  EXPECT_EQ(good.err, "");
}

// A line longer than the line buffer runs in pieces as it always has; it is
// named once, its pieces keep its number, and the lines after it keep theirs.
TEST(LocatedErrorsE2E, ALineTooLongIsNamedOnceAndTheLinesAfterKeepTheirNumbers) {
  std::string points = "lin";
  while (points.size() < 1200) points += " 100,100";
  const ProgramRun r = run_program(
      {.args = {"-b", "big.vel"}, .files = {{"big.vel", "ope 1\nver\nver n\n" + points + "\nfxo\n"}}});
  const std::string notice = "vel: big.vel:4: line longer than 511 characters, run in pieces\n";
  EXPECT_EQ(r.err.find(notice), 0u) << r.err;
  EXPECT_EQ(r.err.find(notice, 1), std::string::npos) << "once: " << r.err;
  EXPECT_NE(r.err.find("vel: big.vel:4: Unknown command: "), std::string::npos) << "a tail is line 4's\n" << r.err;
  EXPECT_NE(r.err.find("vel: big.vel:5: Unknown command: fxo\n"), std::string::npos) << r.err;
  EXPECT_EQ(r.ops(6).size(), 1u) << "the first piece drew its line";
}

}  // namespace
}  // namespace vel::testing
