// The reference command files of tests/images drawn on paper: each is run
// with `ope 1` made `ope 21` (PDF) or `ope 31` (SVG), and the file, turned
// back into a picture (paper_compare.hpp), must agree with the screen's
// 160x120 reference picture away from its colour edges. On failure the file,
// the picture and a diff are left in vel-paper-failures/ of the directory
// the tests run in.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "driver/vector/paper_compare.hpp"
#include "support/temp_dir.hpp"

namespace vel::testing {
namespace {

namespace fs = std::filesystem;

// This file's folder is tests/driver/vector.
fs::path images_dir() { return fs::path(__FILE__).parent_path().parent_path().parent_path() / "images"; }

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

struct Case {
  const char* file;  // under tests/images, without .vel
  int16_t device;    // 21 or 31
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.file << " on " << c.device; }

class PaperMatchesScreen : public ::testing::TestWithParam<Case> {};

TEST_P(PaperMatchesScreen, AwayFromEdges) {
  const Case& c = GetParam();
  const std::string file = c.device == 21 ? "picture.pdf" : "picture.svg";
  if (!have_tool(renderer_of(file))) GTEST_SKIP() << renderer_of(file) << " is not installed";
  const fs::path failures = fs::current_path() / "vel-paper-failures";
  TempDir dir;
  VectorStack stack(vector_settings("picture.png"), slurp(images_dir() / (std::string(c.file) + ".stdin")));
  if (!stack.printer) GTEST_SKIP() << "built without cairo";
  std::string script = slurp(images_dir() / (std::string(c.file) + ".vel"));
  ASSERT_EQ(script.rfind("ope 1\n", 0), 0u) << c.file;
  script.replace(0, 5, "ope " + std::to_string(c.device));
  TempDir::write("script.vel", script);
  stack.run("script.vel");
  ASSERT_TRUE(fs::exists(file)) << stack.errors();
  RgbImage screen, paper, diff;
  ASSERT_TRUE(read_png_rgb((images_dir() / (std::string(c.file) + ".png")).string(), screen));
  ASSERT_TRUE(render_paper(file, screen.width, screen.height, paper)) << file << " does not render";
  const size_t n = differing(screen, paper, diff);
  if (n == 0) return;
  fs::create_directories(failures);
  std::string name = std::string(c.file) + (c.device == 21 ? ".pdf" : ".svg");
  std::replace(name.begin(), name.end(), '/', '_');
  fs::copy_file(file, failures / name, fs::copy_options::overwrite_existing);
  write_png((failures / (name + ".png")).string(), paper);
  write_png((failures / (name + ".diff.png")).string(), diff);
  ADD_FAILURE() << c.file << " on " << c.device << ": " << n << " pixels away from edges differ; see "
                << (failures / name).string() << " and its .png and .diff.png";
}

std::vector<Case> cases() {
  std::vector<Case> out;
  for (const char* f :
       {"line_types/six_types", "line_types/pattern_across_vertices", "line_widths/odd_widths",
        "line_widths/wide_joints_and_types", "markers/six_types_three_heights", "fonts/bitmap_and_stroke",
        "heights/bitmap_scales", "heights/stroke_heights", "directions/stroke_angles",
        "directions/bitmap_quarter_turns", "interiors/hollow_solid_pattern_hatch", "interiors/hatch_styles",
        "interiors/pattern_styles", "interiors/neighbours_line_up", "gdps/arcs_and_circles", "palette/default_sixteen",
        "cell_arrays/grid_scaled", "clipping/outside_the_raster"})
    for (int16_t device : {21, 31}) out.push_back({f, device});
  return out;
}

std::string case_name(const ::testing::TestParamInfo<Case>& info) {
  std::string n = std::string(info.param.file) + (info.param.device == 21 ? "_pdf" : "_svg");
  for (char& ch : n)
    if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
  return n;
}

INSTANTIATE_TEST_SUITE_P(ReferenceFiles, PaperMatchesScreen, ::testing::ValuesIn(cases()), case_name);

}  // namespace
}  // namespace vel::testing
