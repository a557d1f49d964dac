// The printer and the metafile in the built program, as a user meets them.
// Each test is skipped while the program opens no printer (device 21).
#include <gtest/gtest.h>

#include <string>

#include "driver/vector/paper_compare.hpp"
#include "support/run_program.hpp"
#include "support/temp_dir.hpp"

namespace vel::testing {
namespace {

// Holds no `ope` of its own: each test puts the device in front, so the same commands can go to
// the printer, the metafile or the screen. It ends with a newline, so more commands can be
// appended directly.
constexpr const char* kDrawing =
    "lwi 615\nlco 2\nlin 2000,2000 30000,30000\nfin 3\nfst 3\nfco 4\nbar 4000,18000 14000,30000\n"
    "mty 4\nmsc 2000\nmar 24000,8000\ntex 2000,4000 /Paper\n";

// The probe runs the program once; the static keeps the answer for the later tests. An empty list
// counts as no printer and is ruled out before opens[0] is read.
bool program_has_paper() {
  static const bool has = [] {
    const ProgramRun r = run_program({.input = "ope 21\n"});
    const auto opens = r.ops(1);
    return !opens.empty() && opens[0].result == 0;
  }();
  return has;
}

TEST(PaperProgram, TwoPagesThatPdfinfoReads) {
  if (!program_has_paper()) GTEST_SKIP() << "the program opens no printer";
  if (!have_tool("pdfinfo")) GTEST_SKIP() << "pdfinfo is not installed";
  // `cle` ends the page that holds kDrawing and the circle falls on the next, hence two pages.
  const ProgramRun r =
      run_program({.input = std::string("ope 21\n") + kDrawing + "cle\ncir 16000,16000 6000\nclo\n"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(pdf_pages(r.dir + "/.screen.pdf"), 2);
}

TEST(PaperProgram, MetafileRendersAsTheScreenDraws) {
  if (!program_has_paper()) GTEST_SKIP() << "the program opens no printer";
  if (!have_tool("rsvg-convert")) GTEST_SKIP() << "rsvg-convert is not installed";
  const ProgramOptions size{.env = {{"VEL_SIZE", "160x120"}}};
  ProgramOptions screen_run = size, paper_run = size;
  screen_run.input = std::string("ope 1\n") + kDrawing;
  paper_run.input = std::string("ope 31\n") + kDrawing;
  const ProgramRun s = run_program(screen_run), p = run_program(paper_run);
  TempDir dir;
  RgbImage screen, paper, diff;
  ASSERT_TRUE(read_png_rgb(s.dir + "/.screen.png", screen));
  // Rendered at the size read from the screen's PNG, so that both pictures have the same pixels to
  // compare.
  ASSERT_TRUE(render_paper(p.dir + "/.screen.svg", screen.width, screen.height, paper));
  EXPECT_EQ(differing(screen, paper, diff), 0u);
}

TEST(PaperProgram, UnwritablePageIsSaidOnceAndTheProgramGoesOn) {
  if (!program_has_paper()) GTEST_SKIP() << "the program opens no printer";
  // The bar between the two `upd` changes the page, so the second has something to write and fails
  // again. Comparing the whole of err then catches a repeated message.
  const ProgramRun r = run_program({.input = std::string("ope 21\n") + kDrawing + "upd\nbar 0,0 99,99\nupd\nqui\n",
                                    .env = {{"VEL_OUTPUT", "no-such-dir/out.png"}}});
  EXPECT_EQ(r.status, 1) << "qui ran after the failures";
  EXPECT_EQ(r.err, "vel: cannot write the printer's page to no-such-dir/out.pdf: No such file or directory\n");
}

}  // namespace
}  // namespace vel::testing
