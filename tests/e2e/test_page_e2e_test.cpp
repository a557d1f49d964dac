// vel --test-page: the page on the screen against its reference, pixel for
// pixel, and on the printer and the metafile where the build has them.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/png_rgb.hpp"
#include "support/run_program.hpp"

namespace vel::testing {
namespace {

namespace fs = std::filesystem;

// The update branch below overwrites this file in the source tree itself, and the comparison reads
// it back from the same place.
const fs::path kReference = fs::path(VEL_SOURCE_DIR) / "tests" / "images" / "test_page" / "screen.png";

TEST(TestPageE2E, TheScreenPageMatchesItsReference) {
  const ProgramRun r = run_program({.args = {"--test-page", "-s", "640x480", "-o", "page.png"}});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "") << "every line of the page is one the interpreter takes";
  EXPECT_EQ(r.out, "") << "dca's questions are not shown";
  const fs::path actual = fs::path(r.dir) / "page.png";

  // Only the exact value 1 replaces the reference. The status check above is an ASSERT, so a run
  // that exits with an error never gets this far, and nothing is compared on this path.
  const char* update = std::getenv("VEL_UPDATE_IMAGES");
  if (update != nullptr && std::string(update) == "1") {
    fs::copy_file(actual, kReference, fs::copy_options::overwrite_existing);
    std::printf("updated %s\n", kReference.c_str());
    return;
  }
  RgbImage want, got;
  ASSERT_TRUE(read_png_rgb(actual.string(), got)) << "no picture: " << r.err;
  ASSERT_TRUE(read_png_rgb(kReference.string(), want)) << "no reference " << kReference;
  // Both sizes must be fatal checks: the counting loop below indexes want by the length of got.
  ASSERT_EQ(got.width, want.width);
  ASSERT_EQ(got.height, want.height);
  if (got.rgb == want.rgb) return;
  const fs::path out = fs::path(VEL_BINARY).parent_path() / "golden-failures" / "test_page";
  fs::create_directories(out);
  fs::copy_file(actual, out / "screen.actual.png", fs::copy_options::overwrite_existing);
  size_t differing = 0;
  // Three bytes make a pixel, so i = 3 is the second one. The || chain adds 0 or 1, so a pixel
  // wrong in all three channels still counts once.
  for (size_t i = 0; i + 2 < got.rgb.size(); i += 3) {
    differing += got.rgb[i] != want.rgb[i] || got.rgb[i + 1] != want.rgb[i + 1] || got.rgb[i + 2] != want.rgb[i + 2];
  }
  ADD_FAILURE() << differing << " pixels differ\n  expected " << kReference.string() << "\n  actual   "
                << (out / "screen.actual.png").string()
                << "\n  accept on purpose with: VEL_UPDATE_IMAGES=1 build/vel_tests --gtest_filter='TestPageE2E*'";
}

// The page on a device other than the screen, when this build has it.
void page_on(const std::string& device, const std::string& output) {
  // A separate run tries the device first, so that a build without it skips instead of failing.
  // GTEST_SKIP returns from this helper only, which is enough while the tests do nothing after
  // calling it.
  const ProgramRun probe = run_program({.input = "ver\nope " + device + "\n"});
  if (probe.out.find("Error code =  -1") != std::string::npos) GTEST_SKIP() << "no device " << device << " here";
  const ProgramRun r = run_program({.args = {"--test-page", device, "-o", output}});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  // There is no reference for these devices: any output that is not empty passes.
  EXPECT_GT(r.file(output).size(), 0u);
}

TEST(TestPageE2E, OnThePrinter) { page_on("21", "page.pdf"); }
TEST(TestPageE2E, OnTheMetafile) { page_on("31", "page.svg"); }

TEST(TestPageE2E, ADeviceThatCannotBeOpenedDrawsNoPage) {
  const ProgramRun r = run_program({.args = {"--test-page", "99", "-o", "page.png"}});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("device 99 cannot be opened"), std::string::npos) << r.err;
  EXPECT_FALSE(r.has_file("page.png"));
}

}  // namespace
}  // namespace vel::testing
