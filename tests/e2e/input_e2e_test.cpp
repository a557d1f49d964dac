// The input devices as a user meets them: the built program with an input
// script, without one, and with a bad one. The runner gives the program no
// controlling terminal, so the script is the only source.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "support/run_program.hpp"

namespace vel::testing {
namespace {

// Standard input, and the input script when script is given.
ProgramRun run(const std::string& input, const std::string* script,
               const std::map<std::string, std::string>& env = {}) {
  ProgramOptions o;
  o.input = input;
  // A null pointer leaves use_input_script as ProgramOptions sets it, so "no script" and "an empty
  // script" stay two different runs.
  if (script != nullptr) {
    o.input_script = *script;
    o.use_input_script = true;
  }
  o.env = env;
  o.timeout_seconds = 10;
  return run_program(o);
}

// Taking the address is fine here because the reference outlives the call, which returns only the
// finished run.
ProgramRun run(const std::string& input, const std::string& script) { return run(input, &script); }

TEST(InputE2E, InlPrintsThePointTheScriptGives) {
  const ProgramRun r = run("ope 1\ninl\n", "500,700 #13\n");
  EXPECT_NE(r.body().find("X = 500, Y = 700\n"), std::string::npos) << r.out;
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  ASSERT_TRUE(r.trace_ok);
  const auto loc = r.ops(28);
  // Stops the test on a wrong count, since loc[0] below would otherwise index an empty vector.
  ASSERT_EQ(loc.size(), 1u);
  // The number after # in the script line comes back as the key, here 13, apart from the point in
  // ptsout.
  EXPECT_EQ(loc[0].intout, std::vector<int>({13}));
  EXPECT_EQ(loc[0].ptsout, std::vector<int>({500, 700}));
}

TEST(InputE2E, WithoutInputTheLocatorEndsTheProgramAtOnce) {
  struct Case {
    std::string script;
    bool use_script;
    std::string printed;
  };
  const Case cases[] = {
      {"", false, ""},                      // no script at all
      {"", true, ""},                       // an empty script
      {"1,2 x\n", true, "X = 1, Y = 2\n"},  // used up by the first inl
  };
  for (const auto& c : cases) {
    const ProgramRun r = run("ope 1\ninl\ninl\nqui\n", c.use_script ? &c.script : nullptr);
    // Status 0 shows that the program ended at the locator request: had the qui line run, the
    // status would be 1.
    EXPECT_EQ(r.status, 0) << c.script;
    EXPECT_EQ(r.err, "vel: no input for the locator request\n") << c.script;
    // One prompt comes before each line read. Without input the first inl ends the run after two
    // prompts; with "1,2 x" it prints its point, and a third prompt precedes the inl that ends it.
    EXPECT_EQ(r.body(), "* * " + c.printed + (c.printed.empty() ? "" : "* ")) << c.script;
  }
}

TEST(InputE2E, AnInputScriptThatCannotBeOpenedIsReportedThenIgnored) {
  const ProgramRun r = run("ope 1\ninl\n", nullptr, {{"VEL_INPUT", "missing-input.txt"}});
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.err.find("missing-input.txt"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("vel: no input for the locator request\n"), std::string::npos) << r.err;
}

TEST(InputE2E, ALineThatDoesNotFitEndsTheProgramNamingTheLine) {
  const ProgramRun r = run("ope 1\ninl\ninl\nqui\n", "1,2 a\nhello\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.err.find("line 2 "), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("locator"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("\"hello\""), std::string::npos) << r.err;
  // The search starts one character past the first point, so a second "X = " printed for the
  // misfit line would be found.
  EXPECT_EQ(r.body().find("X = ", r.body().find("X = 1, Y = 2") + 1), std::string::npos) << r.out;
}

TEST(InputE2E, IstRepliesStayWithinTheLengthAndTheBuffer) {
  // Each ist takes one whole input line: the 400 Qs are cut to 131, -5 and 0 use up the two
  // skipped lines and return nothing, and 3 keeps "abc" of "abcdef".
  const ProgramRun r = run("ope 1\nist 30000 1\nist -5 1\nist 0 1\nist 3 0\n",
                           std::string(400, 'Q') + "\nskipped\nskipped too\nabcdef\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  ASSERT_TRUE(r.trace_ok);
  const auto strings = r.ops(31);
  ASSERT_EQ(strings.size(), 4u);
  // Parentheses matter: braces would make a vector of the two values 131 and 'Q'.
  EXPECT_EQ(strings[0].intout, std::vector<int>(131, 'Q'));
  EXPECT_TRUE(strings[1].intout.empty());
  EXPECT_TRUE(strings[2].intout.empty());
  EXPECT_EQ(strings[3].intout, std::vector<int>({'a', 'b', 'c'})) << "a maximum of 0 or less takes its line too";
  // Five command lines give five prompts, and the sixth meets the end of input.
  EXPECT_EQ(r.body(), "* * * * * * ") << "ist prints nothing";
}

TEST(InputE2E, SampleModeAnswersWithoutWaitingOrUsingTheScript) {
  const ProgramRun r = run("ope 1\nimo 2 1\ninl\nimo 1 1\ninl\n", "500,700 #13\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  ASSERT_TRUE(r.trace_ok);
  const auto modes = r.ops(33);
  ASSERT_EQ(modes.size(), 2u);
  // The typed order is reversed in the trace: "imo 2 1" arrives as 1, 2, and the mode comes back
  // in intout.
  EXPECT_EQ(modes[0].intin, std::vector<int>({1, 2}));
  EXPECT_EQ(modes[0].intout, std::vector<int>({2}));
  EXPECT_EQ(modes[1].intout, std::vector<int>({1}));
  const auto loc = r.ops(28);
  ASSERT_EQ(loc.size(), 2u);
  EXPECT_TRUE(loc[0].intout.empty()) << "no key in sample mode";
  EXPECT_EQ(loc[0].ptsout, std::vector<int>({16000, 16000}));
  // The script's only line is still there for the second inl, which shows that the sampled one did
  // not consume it.
  EXPECT_EQ(loc[1].intout, std::vector<int>({13}));
  const std::string body = r.body();
  const size_t first = body.find("X = 16000, Y = 16000\n");
  EXPECT_NE(first, std::string::npos) << body;
  // Searching from the first match also checks the order of the two points.
  EXPECT_NE(body.find("X = 500, Y = 700\n", first), std::string::npos) << body;
}

}  // namespace
}  // namespace vel::testing
