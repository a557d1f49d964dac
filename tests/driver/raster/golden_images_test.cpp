// Reference images: every tests/images/<feature>/<case>.vel runs through the
// built program on a 160x120 raster (with <case>.stdin as standard input when
// present, for dca's answers), and its picture must equal <case>.png pixel
// for pixel. VEL_UPDATE_IMAGES=1 writes the pictures as the new references.
#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "support/run_program.hpp"

namespace vel::testing {
namespace {

namespace fs = std::filesystem;

// Collects the .vel scripts one directory below tests/images, runs each through the built program
// and compares the picture it leaves with the .png beside the script. The same list drives the
// parameterised test and a check that certain feature directories hold a script. Pictures are
// decoded to RGB before comparing, so how a file is compressed has no effect. On a mismatch the
// actual picture and, for equal sizes, a diff are saved near the binary; in update mode the
// picture becomes the reference and nothing is compared.
constexpr const char* kGoldenSize = "160x120";

struct Golden {
  std::string feature, name;
  fs::path script;
};

// Shown by gtest for a failing case.
void PrintTo(const Golden& g, std::ostream* os) { *os << g.feature << "/" << g.name; }

fs::path images_dir() { return fs::path(VEL_SOURCE_DIR) / "tests" / "images"; }

std::vector<Golden> all_goldens() {
  std::vector<Golden> out;
  std::error_code ec;
  // With the error code, a missing images directory gives an empty list instead of an exception;
  // the list is also built while gtest registers its cases.
  for (const auto& feature : fs::directory_iterator(images_dir(), ec)) {
    if (!feature.is_directory()) continue;
    for (const auto& f : fs::directory_iterator(feature.path()))
      if (f.path().extension() == ".vel")
        out.push_back({feature.path().filename().string(), f.path().stem().string(), f.path()});
  }
  // Directory iteration has no specified order, so sorting by path keeps the cases in the same
  // order between runs.
  std::sort(out.begin(), out.end(), [](const Golden& a, const Golden& b) { return a.script < b.script; });
  return out;
}

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

struct Rgb {
  unsigned width = 0, height = 0;
  std::vector<unsigned char> pixels;  // 3 bytes each
};

bool read_rgb(const fs::path& p, Rgb& out) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, p.c_str())) return false;
  image.format = PNG_FORMAT_RGB;
  out.width = image.width;
  out.height = image.height;
  // Sized after the format is set, because PNG_IMAGE_SIZE depends on it: 160 x 120 in RGB takes
  // 57600 bytes. The stride of 0 below means rows without padding.
  out.pixels.resize(PNG_IMAGE_SIZE(image));
  return png_image_finish_read(&image, nullptr, out.pixels.data(), 0, nullptr) != 0;
}

bool write_rgb(const fs::path& p, const Rgb& img) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = img.width;
  image.height = img.height;
  image.format = PNG_FORMAT_RGB;
  return png_image_write_to_file(&image, p.c_str(), 0, img.pixels.data(), 0, nullptr) != 0;
}

// Differing pixels in red over a faded copy of the expected image.
Rgb diff_image(const Rgb& want, const Rgb& got, size_t& differing) {
  // Offsets into want also index got, so both images must have the same size; the caller checks
  // that first.
  Rgb d = want;
  differing = 0;
  for (size_t i = 0; i + 2 < d.pixels.size(); i += 3) {
    const bool same = std::equal(want.pixels.begin() + i, want.pixels.begin() + i + 3, got.pixels.begin() + i);
    if (same) {
      // A quarter of the value on top of 191 turns 0 into 191 and 255 into 254, so matching pixels
      // stay light and none can look like the pure red of a difference.
      for (int k = 0; k < 3; ++k) d.pixels[i + k] = static_cast<unsigned char>(191 + want.pixels[i + k] / 4);
    } else {
      ++differing;
      d.pixels[i] = 255;
      d.pixels[i + 1] = 0;
      d.pixels[i + 2] = 0;
    }
  }
  return d;
}

class GoldenImage : public ::testing::TestWithParam<Golden> {};

TEST_P(GoldenImage, MatchesTheReference) {
  const Golden& g = GetParam();
  const fs::path expected = fs::path(g.script).replace_extension(".png");
  const fs::path stdin_file = fs::path(g.script).replace_extension(".stdin");
  ProgramOptions o;
  o.args = {g.script.string()};
  o.env = {{"VEL_SIZE", kGoldenSize}};
  if (fs::exists(stdin_file)) o.input = slurp(stdin_file);
  const ProgramRun run = run_program(o);
  const fs::path actual_file = fs::path(run.dir) / ".screen.png";
  // Checked before the update branch, so a run that made no picture cannot replace a reference.
  ASSERT_TRUE(fs::exists(actual_file)) << g.script << " wrote no picture; stderr: " << run.err;

  const char* update = std::getenv("VEL_UPDATE_IMAGES");
  if (update != nullptr && std::string(update) == "1") {
    fs::copy_file(actual_file, expected, fs::copy_options::overwrite_existing);
    std::printf("updated %s\n", expected.c_str());
    return;
  }
  const std::string how = "accept on purpose with: VEL_UPDATE_IMAGES=1 build/vel_tests --gtest_filter='*Golden*'";
  Rgb want, got;
  ASSERT_TRUE(read_rgb(actual_file, got)) << "unreadable picture from " << g.script;
  ASSERT_TRUE(read_rgb(expected, want)) << "no reference " << expected << "; " << how;
  if (want.width == got.width && want.height == got.height && want.pixels == got.pixels) return;

  const fs::path out_dir = fs::path(VEL_BINARY).parent_path() / "golden-failures" / g.feature;
  fs::create_directories(out_dir);
  const fs::path actual_copy = out_dir / (g.name + ".actual.png");
  const fs::path diff_file = out_dir / (g.name + ".diff.png");
  fs::copy_file(actual_file, actual_copy, fs::copy_options::overwrite_existing);
  std::string detail = "size differs";
  if (want.width == got.width && want.height == got.height) {
    size_t differing = 0;
    // The count comes back through the reference argument before write_rgb starts, so it is
    // complete when the message is built.
    write_rgb(diff_file, diff_image(want, got, differing));
    detail = std::to_string(differing) + " pixels differ";
  }
  ADD_FAILURE() << g.feature << "/" << g.name << ": " << detail << "\n  expected " << expected.string()
                << "\n  actual   " << actual_copy.string() << "\n  diff     " << diff_file.string() << "\n  " << how;
}

std::string case_name(const ::testing::TestParamInfo<Golden>& info) {
  std::string n = info.param.feature + "_" + info.param.name;
  // gtest accepts only letters, digits and underscores here and wants unique names: dash-dot and
  // dash_dot in one feature would clash.
  for (char& c : n)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return n;
}

INSTANTIATE_TEST_SUITE_P(Features, GoldenImage, ::testing::ValuesIn(all_goldens()), case_name);

// A deleted or renamed directory would otherwise only shrink the list of cases, with no failure.
// One .vel script is enough for a feature to count.
TEST(GoldenImages, EveryFeatureHasAReference) {
  std::vector<std::string> features;
  for (const Golden& g : all_goldens()) features.push_back(g.feature);
  for (const char* f : {"line_types", "line_widths", "markers", "fonts", "heights", "directions", "interiors",
                        "writing_modes", "palette", "cell_arrays", "gdps", "clipping"})
    EXPECT_NE(std::find(features.begin(), features.end(), f), features.end()) << f;
}

}  // namespace
}  // namespace vel::testing
