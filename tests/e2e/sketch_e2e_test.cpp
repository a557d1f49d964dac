// Sketch mode on the built program: scripted locator and string input,
// the records it writes while recording, and the replay of those records.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "support/run_program.hpp"

namespace vel::testing {
namespace {

ProgramRun sketch(const std::string& script) {
  ProgramOptions o;
  o.input = "ope 1\nsav s.txt\nscr\nnos\n";
  o.input_script = script;
  return run_program(o);
}

ProgramRun replay(const std::string& saved) {
  ProgramOptions o;
  o.input = "ope 1\nloa s.txt\n";
  o.files = {{"s.txt", saved}};
  return run_program(o);
}

using Shape = std::tuple<int, int, std::vector<int>, std::vector<int>, std::vector<int>>;

// Polylines, text, fill areas and the drawing primitives: opcode, the
// sub-function, CONTRL words 1 and 3, PTSIN and INTIN.
std::vector<Shape> shapes(const ProgramRun& r) {
  std::vector<Shape> out;
  for (const TraceLine& t : r.trace) {
    if (t.op != 6 && t.op != 8 && t.op != 9 && t.op != 11) continue;
    out.emplace_back(t.op, t.op == 11 ? t.sub() : 0, std::vector<int>{t.contrl[1], t.contrl[3]},
                     t.ptsin, t.intin);
  }
  return out;
}

std::string source_file(const std::string& path) {
  std::ifstream f(std::string(VEL_SOURCE_DIR) + "/" + path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// Each shape from the points 100,200 and 300,400, and a text, while recording.
const char* const kEveryShape =
    "1,1 c\n100,200 #13\n300,400 #13\n"
    "1,1 b\n100,200 #13\n300,400 #32\n"
    "1,1 R\n100,200 #13\n300,400 #13\n"
    "1,1 l\n100,200 #32\n300,400 #13\n"
    "1,1 F\n100,200 #32\n300,400 #13\n"
    "5,5 q\n"
    "16000,16000 t\nABC\n"
    "0,0 x\n";

TEST(SketchE2E, EveryShapeWritesExactlyItsRecordLine) {
  const ProgramRun r = sketch(kEveryShape);
  ASSERT_TRUE(r.trace_ok);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.file("s.txt"),
            "circle 100,200 200\n"
            "bar 100,200 300,400\n"
            "line 100,200 100,400 300,400 300,200 100,200\n"
            "line 100,200 300,400 \n"
            "fill 100,200 300,400 \n"
            "text 16000,16000 /ABC\n");
  EXPECT_EQ(r.body(), "* * * * * ") << "sketch mode prints nothing";
  // Nothing is left in XOR mode, and every marker drawn was removed.
  EXPECT_EQ(r.ops(7).size() % 2, 0u);
  ASSERT_FALSE(r.ops(32).empty());
  EXPECT_EQ(r.ops(32).back().intin, std::vector<int>{2});
}

TEST(SketchE2E, ReplayingTheSaveFileSendsTheSameShapeRequests) {
  const ProgramRun drawn = sketch(kEveryShape);
  ASSERT_TRUE(drawn.trace_ok);
  const ProgramRun replayed = replay(drawn.file("s.txt"));
  ASSERT_TRUE(replayed.trace_ok);
  EXPECT_EQ(shapes(drawn).size(), 6u);
  EXPECT_EQ(shapes(replayed), shapes(drawn));
  EXPECT_TRUE(replayed.ops(28).empty()) << "no sketch mode in the replay";
}

TEST(SketchE2E, SixtyPointPolylineEndsAtTheLimitAndReplaysTheSame) {
  std::string script = "5,5 l\n";
  for (int i = 1; i <= 60; ++i) script += std::to_string(i) + "," + std::to_string(i) + " #32\n";
  script += "1,1 #13\n0,0 x\n";
  const ProgramRun drawn = sketch(script);
  ASSERT_TRUE(drawn.trace_ok);
  const std::string saved = drawn.file("s.txt");
  ASSERT_EQ(std::count(saved.begin(), saved.end(), '\n'), 1) << saved;
  EXPECT_LE(saved.size(), 256u);
  ASSERT_EQ(drawn.ops(6).size(), 1u);
  const TraceLine line = drawn.ops(6)[0];
  EXPECT_GT(line.contrl[1], 0);
  EXPECT_LE(line.contrl[1], 50);
  const ProgramRun replayed = replay(saved);
  ASSERT_EQ(replayed.ops(6).size(), 1u);
  EXPECT_EQ(replayed.ops(6)[0].ptsin, line.ptsin);
  EXPECT_EQ(replayed.ops(6)[0].contrl[1], line.contrl[1]);
}

TEST(SketchE2E, BundledExampleReproducesItsSaveFileAndReplays) {
  ProgramOptions o;
  o.args = {"sketch.vel"};
  o.files = {{"sketch.vel", source_file("examples/sketch/sketch.vel")}};
  o.input_script = source_file("examples/sketch/sketch.input");
  const ProgramRun drawn = run_program(o);
  ASSERT_TRUE(drawn.trace_ok);
  EXPECT_EQ(drawn.status, 0) << drawn.err;
  const std::string committed = source_file("examples/sketch/sketch.sav");
  ASSERT_FALSE(committed.empty());
  EXPECT_EQ(drawn.file("sketch.sav"), committed);

  ProgramOptions again;
  again.args = {"replay.vel"};
  again.files = {{"replay.vel", source_file("examples/sketch/replay.vel")},
                 {"sketch.sav", committed}};
  const ProgramRun replayed = run_program(again);
  ASSERT_TRUE(replayed.trace_ok);
  EXPECT_EQ(shapes(replayed), shapes(drawn));
  EXPECT_EQ(replayed.file("sketch.sav"), committed) << "replaying leaves the file alone";
}

}  // namespace
}  // namespace vel::testing
