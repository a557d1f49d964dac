// The printer and the metafile through their request entries: what they
// answer (the screen's answers but where paper differs), their paging, their
// files and what they do when a file cannot be written.
#include "driver/vector/vector_workstation.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>

#include "driver/raster/raster_screen.hpp"
#include "driver/raster/screen_call.hpp"
#include "driver/vector/paper_compare.hpp"
#include "driver/vector/vector_harness.hpp"
#include "support/png_rgb.hpp"
#include "support/temp_dir.hpp"

namespace vel::testing {
namespace {

using driver::raster::RasterScreen;

struct Device {
  const char* name;
  int16_t id;
  const char* extension;
  std::unique_ptr<driver::Workstation> (*make)(const driver::Settings&, std::FILE*, std::string);
};
const Device kPrinter{"printer", 21, ".pdf", driver::vector::make_printer};
const Device kMetafile{"metafile", 31, ".svg", driver::vector::make_metafile};
void PrintTo(const Device& d, std::ostream* os) { *os << d.name; }

// What the diagnostics stream received.
class Diagnostics {
 public:
  Diagnostics() : file_(open_memstream(&buf_, &len_)) {}
  ~Diagnostics() {
    std::fclose(file_);
    std::free(buf_);
  }
  std::FILE* file() const { return file_; }
  std::string text() {
    std::fflush(file_);
    return std::string(buf_, len_);
  }

 private:
  char* buf_ = nullptr;
  size_t len_ = 0;
  std::FILE* file_;
};

size_t occurrences(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

class PaperTest : public ::testing::TestWithParam<Device> {
 protected:
  void SetUp() override {
    if (!GetParam().make(vector_settings("probe.png"), nullptr, "")) GTEST_SKIP() << "built without cairo";
  }
  std::unique_ptr<driver::Workstation> make(const std::string& output, int w = 160, int h = 120,
                                            std::string font = driver::looks::default_stroke_font_path()) {
    return GetParam().make(vector_settings(output, w, h), diagnostics.file(), font);
  }
  std::string file(const std::string& stem) const { return stem + GetParam().extension; }
  Diagnostics diagnostics;
};

std::string device_name(const ::testing::TestParamInfo<Device>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(Devices, PaperTest, ::testing::Values(kPrinter, kMetafile), device_name);

TEST_P(PaperTest, OpenReplyIsTheScreensButWherePaperDiffers) {
  TempDir dir;
  RasterScreen raster(vector_settings("screen.png", 1024, 768));
  driver::Workstation& screen = raster;
  auto paper = make("paper.png", 1024, 768);
  const Answer want = open_device(screen, 1), got = open_device(*paper, GetParam().id);
  ASSERT_EQ(got.intout.size(), 45u);
  ASSERT_EQ(got.ptsout.size(), 12u);
  EXPECT_EQ(got.result, 0);
  // The words paper answers differently: precisely scaled, its pixel a
  // 1024th of 297 mm, every line width, no input devices, output only.
  const std::pair<size_t, int16_t> differ[] = {{2, 0},  {3, 290}, {4, 290}, {7, 39}, {40, 0},
                                               {41, 0}, {42, 0},  {43, 0},  {44, 0}};
  std::vector<int16_t> expected = want.intout;
  for (const auto& [word, value] : differ) expected[word] = value;
  EXPECT_EQ(got.intout, expected);
  EXPECT_EQ(got.ptsout, want.ptsout);
  // The same device ids of the other kinds, and ids no one has, are refused.
  const int16_t other = GetParam().id == 21 ? 31 : 21;
  for (int16_t id : {int16_t{1}, int16_t{10}, int16_t{20}, int16_t{41}, int16_t{0}, int16_t{-1}, other})
    EXPECT_EQ(open_device(*paper, id).result, -1) << id;
  for (int16_t id : {GetParam().id, static_cast<int16_t>(GetParam().id + 9)})
    EXPECT_EQ(open_device(*paper, id).result, 0) << id;
}

TEST_P(PaperTest, AttributeRepliesAreTheScreensButLineWidthsAndModesPaperCannotDo) {
  TempDir dir;
  RasterScreen raster(vector_settings("screen.png", 1024, 768));
  driver::Workstation& screen = raster;
  auto paper = make("paper.png", 1024, 768);
  open_device(screen, 1);
  open_device(*paper, GetParam().id);
  // Every attribute request the screen answers, with values in and out of range.
  const AttributeEntry word_entries[] = {&A::set_line_type,          &A::set_line_color, &A::set_marker_type,
                                         &A::set_marker_color,       &A::set_text_font,  &A::set_text_color,
                                         &A::set_fill_interior,      &A::set_fill_style, &A::set_fill_color,
                                         &A::set_character_direction};
  for (AttributeEntry e : word_entries)
    for (int16_t v : {-32768, -1, 0, 1, 2, 3, 4, 6, 7, 8, 9, 14, 15, 16, 450, 900, 2700, 32767}) {
      const Answer want = ask(screen, e, {v, 0, 0}), got = ask(*paper, e, {v, 0, 0});
      EXPECT_EQ(got.intout, want.intout) << v;
    }
  const AttributeEntry point_entries[] = {&A::set_marker_scale, &A::set_character_height};
  for (int16_t font : {1, 2}) {
    ask(screen, &A::set_text_font, {font});
    ask(*paper, &A::set_text_font, {font});
    for (AttributeEntry e : point_entries)
      for (int16_t v : {-32768, -1, 0, 1, 44, 598, 2000, 32767}) {
        const Answer want = ask(screen, e, {}, {v, v}), got = ask(*paper, e, {}, {v, v});
        EXPECT_EQ(got.ptsout, want.ptsout) << font << " " << v;
      }
  }
  // Widths are whole pixels, even ones too (32 x units a pixel), up to 39.
  const std::pair<int16_t, int16_t> widths[] = {{0, 32},    {1, 32},     {96, 96},     {128, 128},
                                                {144, 160}, {-128, 128}, {1248, 1248}, {32767, 1248}};
  for (const auto& [asked, answered] : widths)
    EXPECT_EQ(ask(*paper, &A::set_line_width, {}, {asked, 0}).ptsout, (std::vector<int16_t>{answered, 0})) << asked;
  // XOR and reverse transparent need the picture underneath: replace.
  const std::pair<int16_t, int16_t> modes[] = {{1, 1}, {2, 2}, {3, 1}, {4, 1}, {0, 1}, {5, 1}, {-1, 1}};
  for (const auto& [asked, answered] : modes)
    EXPECT_EQ(ask(*paper, &A::set_writing_mode, {asked}).intout, (std::vector<int16_t>{answered})) << asked;
}

TEST_P(PaperTest, ColoursAreRealizedAsSet) {
  TempDir dir;
  auto paper = make("paper.png");
  EXPECT_EQ(ask(*paper, &S::inquire_color_representation, {2, 0}).intout, (std::vector<int16_t>{2, 1000, 0, 0}));
  open_device(*paper, GetParam().id);
  ask(*paper, &S::set_color_representation, {5, 123, 1456, -7});
  for (int16_t flag : {0, 1})
    EXPECT_EQ(ask(*paper, &S::inquire_color_representation, {5, flag}).intout, (std::vector<int16_t>{5, 123, 1000, 0}));
  EXPECT_EQ(ask(*paper, &S::inquire_color_representation, {16, 0}).intout, (std::vector<int16_t>{-1}));
  // A new open starts from the default palette.
  open_device(*paper, GetParam().id);
  EXPECT_EQ(ask(*paper, &S::inquire_color_representation, {5, 1}).intout, (std::vector<int16_t>{5, 0, 1000, 1000}));
}

TEST_P(PaperTest, FileIsWrittenOnUpdateCloseAndTheEndNamedByTheOutput) {
  TempDir dir;
  auto paper = make("vel.png");
  ask(*paper, &S::polyline, {}, {0, 0, 32767, 32767});  // before the open: nowhere
  paper->shut_down();
  EXPECT_FALSE(std::ifstream(file("vel")).good());
  open_device(*paper, GetParam().id);
  ask(*paper, &S::update_workstation);
  ASSERT_TRUE(std::ifstream(file("vel")).good()) << "an open page is written even blank";
  EXPECT_FALSE(std::ifstream("vel.png").good());
  EXPECT_FALSE(std::ifstream(file("vel") + ".tmp").good());
  // Unchanged, it is not written again; changed, at close.
  std::remove(file("vel").c_str());
  ask(*paper, &S::update_workstation);
  EXPECT_FALSE(std::ifstream(file("vel")).good());
  ask(*paper, &S::bar, {}, {0, 0, 16000, 16000});
  ask(*paper, &S::close_workstation);
  EXPECT_TRUE(std::ifstream(file("vel")).good());
  // Closed, nothing more is drawn or written, even at the end.
  std::remove(file("vel").c_str());
  ask(*paper, &S::bar, {}, {0, 0, 16000, 16000});
  paper->shut_down();
  EXPECT_FALSE(std::ifstream(file("vel")).good());
  // Open, the end of the program writes what is unwritten, and a hard copy
  // writes at once.
  open_device(*paper, GetParam().id);
  ask(*paper, &S::hard_copy);
  EXPECT_TRUE(std::ifstream(file("vel")).good());
  std::remove(file("vel").c_str());
  ask(*paper, &S::circle, {}, {16000, 16000, 20000, 16000, 4000, 0});
  paper->shut_down();
  EXPECT_TRUE(std::ifstream(file("vel")).good());
}

TEST_P(PaperTest, UnwritableFileIsReportedOnceAndDrawingGoesOn) {
  TempDir dir;
  auto paper = make("no-such-dir/pic.png");
  open_device(*paper, GetParam().id);
  ask(*paper, &S::update_workstation);
  ask(*paper, &S::polyline, {}, {0, 0, 1000, 1000});
  ask(*paper, &S::update_workstation);
  ask(*paper, &S::close_workstation);
  const std::string said = diagnostics.text();
  const std::string what = GetParam().id == 21 ? "the printer's page" : "the metafile's picture";
  EXPECT_EQ(occurrences(said, "vel: cannot write " + what + " to no-such-dir/" + file("pic") +
                                  ": No such file or directory\n"),
            1u)
      << said;
  EXPECT_EQ(occurrences(said, "vel:"), 1u) << said;
}

// On a full disk the write fails with the system's reason, the unfinished
// file is removed, and the last whole file stays as it was.
TEST_P(PaperTest, FullDiskKeepsTheLastWholeFile) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root for a small tmpfs";
  TempDir dir;
  mkdir("small", 0700);
  if (std::system("mount -t tmpfs -o size=16k tmpfs small 2>/dev/null") != 0) GTEST_SKIP() << "cannot mount";
  {
    auto paper = make("small/pic.png", 1024, 768);
    open_device(*paper, GetParam().id);
    ask(*paper, &S::bar, {}, {0, 0, 1000, 1000});
    ask(*paper, &S::update_workstation);
    const std::string whole = TempDir::read(file("small/pic"));
    // Far more than 16k: cells of random colours.
    std::vector<int16_t> colours(200 * 200);
    uint32_t seed = 1;
    for (int16_t& c : colours) c = static_cast<int16_t>((seed = seed * 1103515245u + 12345u) >> 28);
    ask(*paper, &S::cell_array, colours, {0, 0, 32767, 32767}, {0, 0, 0, 0, 0, 200, 200, 200, 1, 0});
    ask(*paper, &S::update_workstation);
    ask(*paper, &S::update_workstation);
    EXPECT_EQ(TempDir::read(file("small/pic")), whole);
    EXPECT_FALSE(std::ifstream(file("small/pic") + ".tmp").good());
  }
  std::system("umount small");
  const std::string said = diagnostics.text();
  EXPECT_EQ(occurrences(said, ": No space left on device\n"), 1u) << said;
  EXPECT_EQ(occurrences(said, "vel:"), 1u) << said;
}

TEST_P(PaperTest, EvenLineWidthsAreDrawnAtTheirWidth) {
  if (!have_tool(renderer_of(file("x")))) GTEST_SKIP() << renderer_of(file("x")) << " is not installed";
  TempDir dir;
  auto paper = make("lines.png");
  open_device(*paper, GetParam().id);
  // 160 pixels across: 204.8 x units each. The screen draws 4 as 3.
  for (int16_t pixels : {1, 2, 4, 7}) {
    const Answer a = ask(*paper, &A::set_line_width, {}, {static_cast<int16_t>(pixels * 205), 0});
    const driver::looks::Mapping page{160, 120};
    EXPECT_EQ(a.ptsout[0], page.x_units(pixels));
    const int16_t y = static_cast<int16_t>(4000 + 6000 * (pixels / 2));
    ask(*paper, &S::polyline, {}, {2000, y, 30000, y});
  }
  ask(*paper, &S::close_workstation);
  // Ten times the size: the bands, in the middle column, are ten times the widths.
  RgbImage big;
  ASSERT_TRUE(render_file(file("lines"), 1600, 1200, big));
  std::vector<int> bands;
  int run = 0;
  for (int y = 0; y < big.height; ++y) {
    const bool ink = big.at(800, y)[0] < 128;
    if (ink) ++run;
    if (!ink && run > 0) bands.push_back(run), run = 0;
  }
  ASSERT_EQ(bands.size(), 4u);
  const int widths[] = {7, 4, 2, 1};  // from the top
  for (size_t i = 0; i < 4; ++i) EXPECT_NEAR(bands[i], 10 * widths[i], 1) << widths[i];
}

// A dashed line's file grows with its segments, not with its dashes: forty
// dotted polylines across the page take about what short ones do, where
// each dot written out would take six times as much.
TEST_P(PaperTest, LongDashedLinesTakeNoMoreThanShortOnes) {
  TempDir dir;
  auto bytes_for = [&](int16_t length) {
    auto paper = make("dots.png", 1024, 768);
    open_device(*paper, GetParam().id);
    ask(*paper, &A::set_line_type, {3});
    for (int16_t i = 0; i < 40; ++i) {
      const int16_t x = 500, y = static_cast<int16_t>(1000 + i * 700);
      ask(*paper, &S::polyline, {},
          {x, y, static_cast<int16_t>(x + length / 2), static_cast<int16_t>(y + 300), static_cast<int16_t>(x + length),
           y});
    }
    ask(*paper, &S::close_workstation);
    return TempDir::read(file("dots")).size();
  };
  const size_t short_lines = bytes_for(5000), long_lines = bytes_for(32000);
  EXPECT_LT(long_lines, short_lines * 6 / 5) << "short lines take " << short_lines;
}

// Circles are curves, and cell arrays are not smoothed: in the PDF an image
// that is not interpolated, in the SVG rectangles.
TEST_P(PaperTest, CurvesStayCurvesAndCellsStaySharp) {
  TempDir dir;
  auto paper = make("shapes.png");
  open_device(*paper, GetParam().id);
  ask(*paper, &A::set_fill_interior, {1});
  ask(*paper, &S::circle, {}, {16000, 16000, 26000, 16000, 10000, 0});
  ask(*paper, &S::close_workstation);
  const std::string circle = TempDir::read(file("shapes"));
  if (GetParam().id == 31) {
    bool curve = false;  // a cubic or an arc in some path's data
    for (size_t at = circle.find("<path d=\""); at != std::string::npos; at = circle.find("<path d=\"", at + 1)) {
      const size_t from = at + 9, to = circle.find('"', from);
      curve = curve || circle.find_first_of("cCaA", from) < to;
    }
    EXPECT_TRUE(curve) << "no curve in the SVG";
  }
  open_device(*paper, GetParam().id);
  ask(*paper, &S::cell_array, {2, 3, 4, 5}, {0, 0, 32767, 32767}, {0, 0, 0, 0, 0, 2, 2, 2, 1, 0});
  ask(*paper, &S::close_workstation);
  const std::string cells = TempDir::read(file("shapes"));
  if (GetParam().id == 21) {
    EXPECT_NE(cells.find("/Subtype /Image"), std::string::npos);
    EXPECT_NE(cells.find("/Interpolate false"), std::string::npos);
  } else {
    EXPECT_EQ(cells.find("<image"), std::string::npos);
    EXPECT_EQ(occurrences(cells, "<path"), 4u) << "a path per colour";
  }
}

// Draws a red bar on the left; cle; a blue bar on the right.
void two_drawings(driver::Workstation& paper) {
  ask(paper, &A::set_fill_interior, {1});
  ask(paper, &A::set_fill_color, {2});
  ask(paper, &S::bar, {}, {1000, 1000, 10000, 30000});
  ask(paper, &S::clear_workstation);
  ask(paper, &A::set_fill_color, {4});
  ask(paper, &S::bar, {}, {20000, 1000, 31000, 30000});
}

TEST(Printer, ClearEndsThePageAndUpdateWritesAValidDocumentSoFar) {
  if (!have_tool("pdfinfo")) GTEST_SKIP() << "pdfinfo is not installed";
  TempDir dir;
  auto printer = driver::vector::make_printer(vector_settings("doc.png"), nullptr, "");
  if (!printer) GTEST_SKIP() << "built without cairo";
  open_device(*printer, 21);
  ask(*printer, &S::clear_workstation);  // a blank page gives no blank sheet
  two_drawings(*printer);
  ask(*printer, &S::update_workstation);
  EXPECT_EQ(pdf_pages("doc.pdf"), 2) << "after upd the document so far is a whole PDF";
  ask(*printer, &S::clear_workstation);
  ask(*printer, &S::clear_workstation);
  ask(*printer, &S::text, {'4'}, {1000, 1000});
  ask(*printer, &S::clear_workstation);
  ask(*printer, &S::polyline, {}, {0, 0, 100, 100});
  ask(*printer, &S::close_workstation);
  EXPECT_EQ(pdf_pages("doc.pdf"), 4);
  // A new open is a new document.
  open_device(*printer, 21);
  ask(*printer, &S::close_workstation);
  EXPECT_EQ(pdf_pages("doc.pdf"), 1);
}

// Every upd leaves a whole document with the pages so far, and a page drawn
// across several writes of the file reads back as one drawn at once: what
// was written before is kept, what came after goes on from it.
TEST(Printer, EachUpdateWritesTheDocumentSoFarAndAPageGoesOnAcrossThem) {
  if (!have_tool("pdfinfo") || !have_tool("pdftoppm")) GTEST_SKIP() << "pdfinfo or pdftoppm is not installed";
  TempDir dir;
  auto split = driver::vector::make_printer(vector_settings("split.png"), nullptr, "");
  auto whole = driver::vector::make_printer(vector_settings("whole.png"), nullptr, "");
  if (!split) GTEST_SKIP() << "built without the printer";
  open_device(*split, 21);
  open_device(*whole, 21);
  for (driver::Workstation* p : {split.get(), whole.get()}) {
    ask(*p, &A::set_fill_interior, {2});
    ask(*p, &A::set_fill_color, {2});
    ask(*p, &S::bar, {}, {1000, 1000, 20000, 20000});
  }
  ask(*split, &S::update_workstation);
  EXPECT_EQ(pdf_pages("split.pdf"), 1);
  for (driver::Workstation* p : {split.get(), whole.get()}) {
    ask(*p, &A::set_fill_color, {4});
    ask(*p, &S::text, {'v', 'e', 'l'}, {10000, 10000});
    ask(*p, &S::bar, {}, {12000, 12000, 30000, 30000});
  }
  ask(*split, &S::update_workstation);
  ask(*whole, &S::update_workstation);
  EXPECT_EQ(pdf_pages("split.pdf"), 1);
  RgbImage a, b;
  ASSERT_TRUE(render_paper("split.pdf", 160, 120, a));
  ASSERT_TRUE(render_paper("whole.pdf", 160, 120, b));
  EXPECT_EQ(a.rgb, b.rgb);
  for (int page = 2; page <= 6; ++page) {
    ask(*split, &S::clear_workstation);
    ask(*split, &S::bar, {}, {0, 0, 9000, 9000});
    ask(*split, &S::update_workstation);
    EXPECT_EQ(pdf_pages("split.pdf"), page);
  }
}

TEST(Metafile, ClearStartsThePictureAnew) {
  if (!have_tool("rsvg-convert")) GTEST_SKIP() << "rsvg-convert is not installed";
  TempDir dir;
  auto metafile = driver::vector::make_metafile(vector_settings("pic.png"), nullptr, "");
  if (!metafile) GTEST_SKIP() << "built without cairo";
  open_device(*metafile, 31);
  two_drawings(*metafile);
  ask(*metafile, &S::close_workstation);
  ASSERT_EQ(command_output("rsvg-convert -w 160 -h 120 -o pic-svg.png pic.svg 2>&1"), "");
  RgbImage img;
  ASSERT_TRUE(read_png_rgb("pic-svg.png", img));
  const uint8_t white[3] = {255, 255, 255}, blue[3] = {0, 0, 255};
  EXPECT_TRUE(std::equal(white, white + 3, img.at(20, 60))) << "the red bar went with cle";
  EXPECT_TRUE(std::equal(blue, blue + 3, img.at(120, 60)));
}

}  // namespace
}  // namespace vel::testing
