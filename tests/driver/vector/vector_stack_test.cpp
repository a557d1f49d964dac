// The printer and the metafile behind the switch of workstations, driven by
// command files through the interpreter, the binding and the driver as the
// program runs them (vector_harness.hpp).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "driver/vector/paper_compare.hpp"
#include "support/temp_dir.hpp"

namespace vel::testing {
namespace {

constexpr const char* kDrawing =
    "lwi 615\nlco 2\nlin 2000,2000 30000,30000\nfin 2\nfst 10\nfco 4\nbar 4000,18000 14000,30000\n"
    "mty 4\nmsc 2000\nmar 24000,8000\ntex 2000,4000 /Paper\n";

TEST(VectorStack, PrinterPagesEndAtClearAndTheDocumentAtClose) {
  if (!have_tool("pdfinfo")) GTEST_SKIP() << "pdfinfo is not installed";
  TempDir dir;
  VectorStack stack(vector_settings("vel.png"));
  if (!stack.printer) GTEST_SKIP() << "built without cairo";
  TempDir::write("two.vel", std::string("ope 21\n") + kDrawing + "cle\ncir 16000,16000 6000\nclo\n");
  stack.run("two.vel");
  EXPECT_EQ(pdf_pages("vel.pdf"), 2) << stack.errors();
  EXPECT_EQ(stack.errors(), "");
}

TEST(VectorStack, ThreeClearsGiveFourPages) {
  if (!have_tool("pdfinfo")) GTEST_SKIP() << "pdfinfo is not installed";
  TempDir dir;
  VectorStack stack(vector_settings("vel.png"));
  if (!stack.printer) GTEST_SKIP() << "built without cairo";
  TempDir::write("four.vel",
                 "ope 21\nlin 0,0 9000,9000\ncle\nbar 0,0 9000,9000\ncle\ntex 100,100 /3\ncle\n"
                 "cir 9000,9000 900\n");
  stack.run("four.vel");  // the end of the program finishes the document
  EXPECT_EQ(pdf_pages("vel.pdf"), 4);
}

TEST(VectorStack, MetafileRendersAsTheScreenDrawsTheSameCommands) {
  if (!have_tool("rsvg-convert")) GTEST_SKIP() << "rsvg-convert is not installed";
  TempDir dir;
  {
    VectorStack stack(vector_settings("vel.png"));
    if (!stack.metafile) GTEST_SKIP() << "built without cairo";
    TempDir::write("screen.vel", std::string("ope 1\n") + kDrawing);
    TempDir::write("metafile.vel", std::string("ope 31\n") + kDrawing);
    stack.run("screen.vel");
  }
  {
    VectorStack stack(vector_settings("vel.png"));
    stack.run("metafile.vel");
  }
  RgbImage screen, paper, diff;
  ASSERT_TRUE(read_png_rgb("vel.png", screen));
  ASSERT_TRUE(render_paper("vel.svg", screen.width, screen.height, paper));
  EXPECT_EQ(differing(screen, paper, diff), 0u);
}

// Opening the screen closes the printer: its document is written then.
TEST(VectorStack, OpeningAnotherKindFinishesTheDocument) {
  if (!have_tool("pdfinfo")) GTEST_SKIP() << "pdfinfo is not installed";
  TempDir dir;
  VectorStack stack(vector_settings("vel.png"));
  if (!stack.printer) GTEST_SKIP() << "built without cairo";
  TempDir::write("switch.vel", std::string("ope 21\n") + kDrawing + "ope 1\n");
  const char* argv[] = {"vel", "switch.vel"};
  run_interpreter(stack.interpreter, 2, argv);  // not yet shut down
  EXPECT_EQ(pdf_pages("vel.pdf"), 1);
}

// The page cannot be written (its name is a directory's): said once, and the
// program goes on to draw on the screen.
TEST(VectorStack, UnwritablePageIsSaidOnceAndTheProgramGoesOn) {
  TempDir dir;
  mkdir("vel.pdf", 0700);
  VectorStack stack(vector_settings("vel.png"));
  if (!stack.printer) GTEST_SKIP() << "built without cairo";
  TempDir::write("fail.vel", std::string("ope 21\n") + kDrawing + "upd\nbar 0,0 100,100\nupd\nclo\nope 1\n" + kDrawing);
  stack.run("fail.vel");
  EXPECT_EQ(stack.errors(), "vel: cannot write the printer's page to vel.pdf: Is a directory\n");
  struct stat st;
  EXPECT_EQ(stat("vel.png", &st), 0) << "the screen drew after the failure";
  EXPECT_NE(stat("vel.pdf.tmp", &st), 0) << "no unfinished file stays";
}

}  // namespace
}  // namespace vel::testing
