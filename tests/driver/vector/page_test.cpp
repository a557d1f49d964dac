// The paper's size and the file it goes to.
#include "driver/vector/page.hpp"

#include <gtest/gtest.h>

namespace vel::testing {
namespace {

using driver::vector::output_path;
using driver::vector::page_size;

// The longer side is 297 mm and the other follows the pixel ratio: 297 * 768 / 1024 = 222.75. The
// pixel pitch is rounded to whole micrometres, 297000 / 4096 = 72.5 up to 73, and held to a 16-bit
// word, so 297000 / 8 = 37125 becomes 32767.
TEST(Page, LongerSideIs297MillimetresInTheScreensAspect) {
  const struct {
    int width, height;
    double width_mm, height_mm;
    int micrometres;
  } cases[] = {
      {1024, 768, 297, 222.75, 290},  // A4 landscape cut to 4:3
      {768, 1024, 222.75, 297, 290},  // portrait
      {160, 120, 297, 222.75, 1856}, {4096, 4096, 297, 297, 73},
      {8, 8, 297, 297, 32767},  // wider than the reply word holds
  };
  for (const auto& c : cases) {
    const auto p = page_size(c.width, c.height);
    EXPECT_NEAR(p.width_points / driver::vector::kPointsPerMillimetre, c.width_mm, 1e-9) << c.width << "x" << c.height;
    EXPECT_NEAR(p.height_points / driver::vector::kPointsPerMillimetre, c.height_mm, 1e-9)
        << c.width << "x" << c.height;
    EXPECT_NEAR(p.points_per_pixel * c.width, p.width_points, 1e-9);
    EXPECT_EQ(p.micrometres_per_pixel, c.micrometres) << c.width << "x" << c.height;
  }
}

// Only a dot inside the last path component, and not at its start, begins an extension. The dot in
// "dir.d/out" belongs to the directory and the one in ".hidden" to the name, so both get the
// extension appended; "a.b.png" loses just its last part.
TEST(Page, FileIsTheOutputWithTheDevicesExtension) {
  const struct {
    const char *output, *pdf, *svg;
  } cases[] = {
      {"vel.png", "vel.pdf", "vel.svg"},
      {"out.pdf", "out.pdf", "out.svg"},
      {"out.svg", "out.pdf", "out.svg"},
      {"out", "out.pdf", "out.svg"},
      {"dir.d/out", "dir.d/out.pdf", "dir.d/out.svg"},
      {"/tmp/a.b.png", "/tmp/a.b.pdf", "/tmp/a.b.svg"},
      {".hidden", ".hidden.pdf", ".hidden.svg"},
      {"dir/.screen.png", "dir/.screen.pdf", "dir/.screen.svg"},
      {"out.PDF", "out.pdf", "out.svg"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(output_path(c.output, ".pdf"), c.pdf) << c.output;
    EXPECT_EQ(output_path(c.output, ".svg"), c.svg) << c.output;
  }
}

}  // namespace
}  // namespace vel::testing
