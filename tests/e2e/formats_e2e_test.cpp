// One drawing in every format, chosen by the outputs' names: -o (again for
// more outputs), VEL_OUTPUT, and -T in a batch; the options anywhere before
// "--"; and the outputs that cannot be written as named.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "driver/vector/paper_compare.hpp"
#include "support/run_program.hpp"
#include "support/temp_dir.hpp"

namespace vel::testing {
namespace {

// Far from the edges of the page, in colours paper and screen agree on.
constexpr const char* kDrawing =
    "fin 1\nfco 2\nbar 2000,2000 16000,16000\nlwi 300\nlco 4\nlin 1000,30000 31000,18000\n"
    "fin 3\nfst 2\nfco 3\nbar 18000,2000 30000,14000\n";
const std::map<std::string, std::string> kSize = {{"VEL_SIZE", "160x120"}, {"VEL_OUTPUT", ""}};

std::string head_of(const std::string& file) {
  if (file.rfind("\x89PNG", 0) == 0) return ".png";
  if (file.rfind("%PDF-", 0) == 0) return ".pdf";
  if (file.rfind("<?xml", 0) == 0) return ".svg";
  return "?";
}

bool have_readers() { return have_tool("pdftoppm") && have_tool("rsvg-convert"); }

std::vector<std::string> pictures_in(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    const std::string name = e.path().filename();
    if (name.ends_with(".png") || name.ends_with(".pdf") || name.ends_with(".svg")) names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// The screen's picture of the drawing, as a plain run writes it.
RgbImage screen_picture(const std::string& drawing) {
  ProgramOptions o{.input = "ope 1\n" + drawing, .args = {"-o", "screen.png"}, .env = kSize};
  const ProgramRun r = run_program(o);
  RgbImage img;
  EXPECT_TRUE(read_png_rgb(r.dir + "/screen.png", img)) << r.err;
  return img;
}

// The file read back as a picture of the screen's size and compared with
// the screen's: PNGs pixel for pixel, paper away from colour edges.
void expect_screen_drawing(const std::string& path, const RgbImage& screen, const std::string& what) {
  RgbImage got, diff;
  if (path.ends_with(".png")) {
    ASSERT_TRUE(read_png_rgb(path, got)) << what;
    EXPECT_TRUE(got.width == screen.width && got.height == screen.height && got.rgb == screen.rgb) << what;
    return;
  }
  ASSERT_TRUE(render_paper(path, screen.width, screen.height, got)) << what;
  EXPECT_EQ(differing(screen, got, diff), 0u) << what;
}

// Whichever workstation the file opens, each name gets its format, and
// nothing else is written.
TEST(FormatsE2E, EachNameGetsItsFormatWhicheverWorkstationOpens) {
  if (!have_readers()) GTEST_SKIP() << "pdftoppm or rsvg-convert is not installed";
  TempDir reads;  // where the read-backs are made
  const RgbImage screen = screen_picture(kDrawing);
  for (const char* open : {"ope 1\n", "ope 21\n", "ope 31\n"}) {
    for (const char* name : {"out.png", "out.pdf", "out.svg"}) {
      const std::string what = std::string(open, 6) + " -o " + name;
      ProgramOptions o{.input = open + std::string(kDrawing) + "upd\n", .args = {"-o", name}, .env = kSize};
      const ProgramRun r = run_program(o);
      EXPECT_EQ(r.status, 0) << what;
      EXPECT_EQ(r.err, "") << what;
      EXPECT_EQ(pictures_in(r.dir), std::vector<std::string>{name}) << what;
      const std::string ext = std::string(name).substr(3);
      EXPECT_EQ(head_of(r.file(name)), ext) << what;
      expect_screen_drawing(r.dir + "/" + name, screen, what);
    }
  }
}

TEST(FormatsE2E, VelOutputNamesTheFormatToo) {
  const ProgramRun named = run_program({.input = "ope 21\nbar 0,0 9000,9000\n", .env = {{"VEL_OUTPUT", "out.png"}}});
  EXPECT_EQ(named.err, "");
  EXPECT_EQ(pictures_in(named.dir), std::vector<std::string>{"out.png"}) << "the printer's drawing as a picture";
  EXPECT_EQ(head_of(named.file("out.png")), ".png");

  // No extension: each workstation its own, as ever.
  const ProgramRun plain = run_program({.input = "ope 21\nbar 0,0 9000,9000\n", .env = {{"VEL_OUTPUT", "out"}}});
  EXPECT_EQ(pictures_in(plain.dir), std::vector<std::string>{"out.pdf"});
  const ProgramRun none = run_program({.input = "ope 31\nbar 0,0 9000,9000\n", .env = {{"VEL_OUTPUT", ""}}});
  EXPECT_EQ(pictures_in(none.dir), std::vector<std::string>{"vel.svg"});
}

// Every output from the one run, the file's XOR drawn by the screen and
// said once for paper, which draws it as replace.
TEST(FormatsE2E, SeveralOutputsOfOneRunWithXor) {
  if (!have_readers()) GTEST_SKIP() << "pdftoppm or rsvg-convert is not installed";
  TempDir reads;
  const std::string xor_drawing = "wmo 3\n" + std::string(kDrawing) + "wmo 1\nbar 20000,20000 24000,24000\n";
  ProgramOptions o{.input = "ope 1\n" + xor_drawing + "upd\nver\nwmo 3\n",
                   .args = {"-o", "all.png", "-o", "all.pdf", "-o", "all.svg"},
                   .env = kSize};
  const ProgramRun r = run_program(o);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err,
            "vel: all.pdf, all.svg: XOR and reverse transparent are drawn as replace: paper cannot read back what lies "
            "under them\n");
  EXPECT_NE(r.body().find("3"), std::string::npos) << "the screen answers, XOR selected\n" << r.body();
  EXPECT_EQ(pictures_in(r.dir), (std::vector<std::string>{"all.pdf", "all.png", "all.svg"}));
  ProgramOptions alone = o;
  alone.args = {"-o", "alone.png"};
  const ProgramRun a = run_program(alone);
  EXPECT_EQ(r.file("all.png"), a.file("alone.png")) << "the screen's picture as a run of its own writes it";
  const RgbImage replaced = screen_picture("wmo 1\n" + std::string(kDrawing) + "bar 20000,20000 24000,24000\n");
  expect_screen_drawing(r.dir + "/all.pdf", replaced, "the printer");
  expect_screen_drawing(r.dir + "/all.svg", replaced, "the metafile");
}

TEST(FormatsE2E, BatchWritesEachFormatOfDashTBesideEachFile) {
  if (!have_readers()) GTEST_SKIP() << "pdftoppm or rsvg-convert is not installed";
  TempDir reads;
  const RgbImage screen = screen_picture(kDrawing);
  // A file elsewhere gets them beside it there.
  std::filesystem::create_directory(reads.path() + "/sub");
  TempDir::write(reads.path() + "/sub/b.vel", "ope 1\n" + std::string(kDrawing));
  ProgramOptions o{.args = {"-b", "a.vel", "-T", "svg,png,pdf", reads.path() + "/sub/b.vel"},
                   .files = {{"a.vel", "ope 21\n" + std::string(kDrawing)}},
                   .env = kSize};
  const ProgramRun r = run_program(o);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(pictures_in(r.dir), (std::vector<std::string>{"a.pdf", "a.png", "a.svg"}));
  EXPECT_EQ(pictures_in(reads.path() + "/sub"), (std::vector<std::string>{"b.pdf", "b.png", "b.svg"}));
  for (const std::string& path : {r.dir + "/a", reads.path() + "/sub/b"}) {
    for (const char* ext : {".png", ".pdf", ".svg"}) expect_screen_drawing(path + ext, screen, path + ext);
  }

  // Without -T, the picture as ever; the printer's page when the file opens it.
  const ProgramRun plain = run_program({.args = {"-b", "a.vel", "c.vel"},
                                        .files = {{"a.vel", "ope 1\n"}, {"c.vel", "ope 21\n"}},
                                        .env = {{"VEL_OUTPUT", ""}}});
  EXPECT_EQ(plain.status, 0) << plain.err;
  EXPECT_EQ(pictures_in(plain.dir), (std::vector<std::string>{"a.png", "c.pdf"}));
}

TEST(FormatsE2E, OptionsStandAnywhereBeforeTheEndOfThem) {
  const std::string file = "ope 1\nbar 0,0 9000,9000\n";
  const ProgramRun after = run_program({.args = {"f.vel", "-o", "x.svg", "-s", "64x48"}, .files = {{"f.vel", file}}});
  EXPECT_EQ(after.status, 0) << after.err;
  EXPECT_EQ(head_of(after.file("x.svg")), ".svg");
  EXPECT_NE(after.file("x.svg").find("64"), std::string::npos) << "-s after the file counts too";

  const ProgramRun batch = run_program({.args = {"a.vel", "-b", "-T", "pdf"}, .files = {{"a.vel", file}}});
  EXPECT_EQ(batch.status, 0) << batch.err;
  EXPECT_EQ(pictures_in(batch.dir), std::vector<std::string>{"a.pdf"});

  // After "--", a name that starts with "-" is a command file.
  const ProgramRun dashed = run_program({.args = {"-b", "--", "-odd.vel"}, .files = {{"-odd.vel", file}}});
  EXPECT_EQ(dashed.status, 0) << dashed.err;
  EXPECT_EQ(pictures_in(dashed.dir), std::vector<std::string>{"-odd.png"});
}

// Refused before anything runs, with status 2 and one line each.
TEST(FormatsE2E, OutputsThatCannotBeWrittenAsNamedAreRefused) {
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::string said;
    long lines = 1;  // of standard error; 0: the usage follows
  };
  const Case cases[] = {
      {"another extension", {"-o", "out.jpg"}, "vel: out.jpg: a picture is written as .png, .pdf or .svg, not .jpg"},
      {"in a batch", {"-b", "-o", "x.gif", "a.vel", "b.vel"}, "a.gif: a picture is written as .png, .pdf or .svg", 2},
      {"a name twice", {"-o", "a.png", "-o", "a.svg", "-o", "a.png"}, "vel: a.png is named twice among the outputs"},
      {"another spelling", {"-o", "a.pdf", "-o", "./a.pdf"}, "vel: a.pdf and ./a.pdf are one file"},
      {"a follower meeting a name", {"-o", "pic", "-o", "pic.svg"}, "vel: pic.svg is named twice among the outputs"},
      {"a directory", {"-o", "DIR/dir.png"}, "/dir.png is a directory, not a picture"},
      {"-T's unknown format", {"-b", "-T", "png,tiff", "a.vel"}, "vel: -T takes png, pdf and svg", 0},
      {"-T outside a batch", {"-T", "png", "a.vel"}, "vel: -T names the formats of a batch", 0},
  };
  for (const Case& c : cases) {
    TempDir dir;
    mkdir("dir.png", 0755);
    std::vector<std::string> args = c.args;
    for (std::string& a : args) {
      if (a.starts_with("DIR/")) a = dir.path() + a.substr(3);
    }
    if (std::find(args.begin(), args.end(), "a.vel") == args.end() && args[0] != "-b") args.push_back("a.vel");
    const ProgramRun r = run_program({.args = args, .files = {{"a.vel", "ope 1\n"}, {"b.vel", "ope 1\n"}}});
    EXPECT_EQ(r.status, 2) << c.what << "\n" << r.err;
    EXPECT_TRUE(r.trace_lines.empty()) << c.what << ": nothing ran";
    EXPECT_NE(r.err.find(c.said), std::string::npos) << c.what << "\n" << r.err;
    if (c.lines > 0) {
      EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), c.lines) << c.what << "\n" << r.err;
    }
    EXPECT_TRUE(pictures_in(r.dir).empty()) << c.what;
  }
}

// A folder that takes no file is said at the write, once; the others are written.
TEST(FormatsE2E, AnOutputThatCannotBeWrittenLeavesTheOthers) {
  const ProgramRun r = run_program(
      {.input = "ope 1\nbar 0,0 9000,9000\nupd\nbar 0,0 99,99\nupd\n", .args = {"-o", "no-dir/x.png", "-o", "ok.svg"}});
  EXPECT_EQ(r.err, "vel: cannot write the picture: no-dir/x.png: No such file or directory\n");
  EXPECT_EQ(head_of(r.file("ok.svg")), ".svg");
}

// An output a batch cannot write, the workstation's own or a mirror, is
// named and ends the batch with status 2; the other outputs are written all
// the same.
TEST(FormatsE2E, AnOutputABatchCannotWriteFailsIt) {
  struct Case {
    const char* opens;
    std::vector<std::string> outputs;
    const char* unwritten;
  };
  const Case cases[] = {
      {"ope 1\n", {"-o", "ok.png", "-o", "no-dir/x.pdf", "-o", "ok.svg"}, "no-dir/x.pdf"},
      {"ope 21\n", {"-o", "ok.png", "-o", "no-dir/x.pdf", "-o", "ok.svg"}, "no-dir/x.pdf"},
      {"ope 31\n", {"-o", "ok.png", "-o", "no-dir/x.svg"}, "no-dir/x.svg"},
      {"ope 1\n", {"-o", "no-dir/x", "-o", "ok.svg"}, "no-dir/x"},
  };
  for (const Case& c : cases) {
    const std::string what = std::string(c.opens, 6) + " " + c.unwritten;
    std::vector<std::string> args = {"-b"};
    args.insert(args.end(), c.outputs.begin(), c.outputs.end());
    args.push_back("a.vel");
    const ProgramRun r = run_program({.args = args, .files = {{"a.vel", c.opens + std::string(kDrawing)}}});
    EXPECT_EQ(r.status, 2) << what << "\n" << r.err;
    EXPECT_NE(r.err.find(std::string("vel: the picture of a.vel could not be written to ") + c.unwritten + "\n"),
              std::string::npos)
        << what << "\n"
        << r.err;
    for (const char* ok : {"ok.png", "ok.svg"}) {
      if (std::find(c.outputs.begin(), c.outputs.end(), ok) == c.outputs.end()) continue;
      EXPECT_EQ(head_of(r.file(ok)), std::string(ok).substr(2)) << what << ": " << ok << " written all the same";
    }
  }
}

}  // namespace
}  // namespace vel::testing
