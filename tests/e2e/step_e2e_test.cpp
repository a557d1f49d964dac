// vel --step on a terminal, as a person steps through a command file: the
// stops, running through a line and on to the end, the picture at a stop,
// and quitting.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "driver/vector/paper_compare.hpp"
#include "e2e/live_program.hpp"
#include "support/run_program.hpp"
#include "support/temp_dir.hpp"

namespace vel::testing {
namespace {

// Steps through a five-line command file by typing answers at the step> prompt and waiting for the
// screen text that shows the program has reacted. Pictures are checked against a reference made by
// a separate run of just the lines that should have run so far. Waiting before typing or reading
// out.png matters, since the program runs alongside the test.
const std::string kFile =
    "ope 1\n"
    "fin 1\n"
    "bar 0,0 16000,16000\n"
    "fco 2\n"
    "bar 16000,16000 32000,32000\n";

// The size must match the one in picture_of, because the two PNG files are compared byte for byte.
const std::vector<std::string> kStep = {"--step", "-s", "64x48", "-o", "out.png", "steps.vel"};

std::string slurp(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

std::string picture_of(const std::string& file) {
  const ProgramRun r = run_program(
      {.args = {"-b", "-s", "64x48", "-o", "ref.png", "f.vel"}, .files = {{"f.vel", file}}});
  EXPECT_EQ(r.status, 0) << r.err;
  return r.file("ref.png");
}

TEST(StepE2E, ThroughLineThreeThenOnToTheEnd) {
  TempDir dir;
  TempDir::write("steps.vel", kFile);
  LiveProgram vel(dir.path(), kStep, LiveProgram::Streams::terminal);
  ASSERT_TRUE(vel.started());
  ASSERT_TRUE(vel.wait_until([&] { return vel.text.find("steps.vel:1: ope 1\r\nstep> ") != std::string::npos; }))
      << vel.text;
  EXPECT_FALSE(TempDir::read("out.png").size()) << "nothing has run";

  vel.type("n 3\n");
  ASSERT_TRUE(vel.wait_until([&] { return vel.text.find("steps.vel:4: fco 2\r\n") != std::string::npos; })) << vel.text;
  EXPECT_EQ(vel.count("step> "), 2u) << "no stop at lines 2 and 3";
  EXPECT_EQ(slurp("out.png"), picture_of("ope 1\nfin 1\nbar 0,0 16000,16000\n"))
      << "at the stop, the picture of the first three lines";

  vel.type("c\n");
  ASSERT_TRUE(vel.wait_until([&] { return vel.text.ends_with("* "); })) << "then the prompt: " << vel.text;
  EXPECT_EQ(vel.count("step> "), 2u);
  vel.type_end_of_input();
  EXPECT_EQ(vel.finish(), 0) << vel.text;
  EXPECT_EQ(slurp("out.png"), picture_of(kFile));
}

// Every output, not the screen's picture alone, is up to date at a stop:
// the printer's page and the metafile as the first lines drew them.
TEST(StepE2E, AStopBringsEveryOutputUpToDate) {
  TempDir dir;
  TempDir::write("steps.vel", kFile);
  const std::vector<std::string> args = {"--step", "-s",      "64x48", "-o",      "out.png",
                                         "-o",     "out.pdf", "-o",    "out.svg", "steps.vel"};
  LiveProgram vel(dir.path(), args, LiveProgram::Streams::terminal);
  ASSERT_TRUE(vel.wait_until([&] { return vel.count("step> ") == 1; })) << vel.text;
  vel.type("n 3\n");
  ASSERT_TRUE(vel.wait_until([&] { return vel.text.find("steps.vel:4: fco 2\r\n") != std::string::npos; })) << vel.text;
  // The picture byte for byte; paper, which may be written in more pieces
  // when it was written before, as it reads back.
  const bool readers = have_tool("pdftoppm") && have_tool("rsvg-convert");
  const auto expect_outputs_of = [&](const std::string& file, const char* when) {
    for (const std::string ext : {".png", ".pdf", ".svg"}) {
      const ProgramRun ref = run_program(
          {.args = {"-b", "-s", "64x48", "-o", "ref" + ext, "f.vel"}, .files = {{"f.vel", file}}});
      if (ext == ".png") {
        EXPECT_EQ(slurp("out.png"), ref.file("ref.png")) << when;
      } else if (readers) {
        RgbImage got, want;
        ASSERT_TRUE(render_paper("out" + ext, 64, 48, got)) << ext << " " << when;
        ASSERT_TRUE(render_paper(ref.dir + "/ref" + ext, 64, 48, want)) << ext << " " << when;
        EXPECT_EQ(got.rgb, want.rgb) << ext << " " << when;
      } else {
        EXPECT_FALSE(slurp("out" + ext).empty()) << ext << " " << when;
      }
    }
  };
  expect_outputs_of("ope 1\nfin 1\nbar 0,0 16000,16000\n", "at the stop");
  vel.type("c\n");
  ASSERT_TRUE(vel.wait_until([&] { return vel.text.ends_with("* "); })) << vel.text;
  vel.type_end_of_input();
  EXPECT_EQ(vel.finish(), 0) << vel.text;
  expect_outputs_of(kFile, "at the end");
}

TEST(StepE2E, ReturnRunsOneLineAndQEndsTheProgram) {
  TempDir dir;
  TempDir::write("steps.vel", kFile);
  LiveProgram vel(dir.path(), kStep, LiveProgram::Streams::terminal);
  ASSERT_TRUE(vel.wait_until([&] { return vel.count("step> ") == 1; })) << vel.text;
  vel.type("\n");
  ASSERT_TRUE(vel.wait_until([&] { return vel.text.find("steps.vel:2: fin 1\r\n") != std::string::npos; })) << vel.text;
  vel.type("what\n");
  ASSERT_TRUE(vel.wait_until([&] { return vel.count("step> ") == 3; })) << vel.text;
  EXPECT_NE(vel.text.find("what\r\nReturn runs the line"), std::string::npos) << "an answer it does not know: the keys";
  vel.type("q\n");
  EXPECT_EQ(vel.finish(), 0) << vel.text;
  EXPECT_EQ(slurp("out.png"), picture_of("ope 1\n")) << "the picture as it stood";
}

// A terminal's late answer to one of the program's queries (device
// attributes) ahead of the Return typed at a stop is no ESC typed: the
// Return runs the line, and a real ESC still ends the program.
TEST(StepE2E, ALateTerminalAnswerAtAStopIsNotTyped) {
  TempDir dir;
  TempDir::write("steps.vel", kFile);
  LiveProgram vel(dir.path(), kStep, LiveProgram::Streams::terminal);
  ASSERT_TRUE(vel.wait_until([&] { return vel.count("step> ") == 1; })) << vel.text;
  vel.type("\x1b[?62;4;6c\n");
  ASSERT_TRUE(vel.wait_until([&] { return vel.text.find("steps.vel:2: fin 1\r\n") != std::string::npos; })) << vel.text;
  vel.type("\x1b\n");
  EXPECT_EQ(vel.finish(), 0) << vel.text;
  EXPECT_EQ(slurp("out.png"), picture_of("ope 1\n"));
}

TEST(StepE2E, WithNoTerminalToAskOnNothingRuns) {
  // The input holds a valid answer, c, so the empty trace shows that it is not taken from a pipe.
  const ProgramRun r = run_program({.input = "c\n", .args = {"--step", "f.vel"}, .files = {{"f.vel", "ope 1\n"}}});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("--step needs a terminal"), std::string::npos) << r.err;
  EXPECT_TRUE(r.trace.empty()) << "not a line ran";
}

}  // namespace
}  // namespace vel::testing
