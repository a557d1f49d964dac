// Any request content reaches every workstation safely and in bounded time:
// hostile values on a full-size raster or page, in every writing mode and
// interior, and the picture or file written afterwards is whole. (Sanitizer
// runs check the memory side; the clock bound here is loose on purpose.)
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "driver/vector/vector_harness.hpp"
#include "support/every_device.hpp"
#include "support/temp_dir.hpp"
#include "support/workstation_call.hpp"

namespace vel::testing {
namespace {

// Yields n points, 2n words. With x = y = 32767 the first four are (-32768,-32768), (32767,32767),
// (-32768,32767) and (32767,-32768), so four points already touch each corner of the coordinate
// range. Negating and then subtracting 1 reaches -32768 without leaving the range of int16_t.
std::vector<int16_t> repeat_points(int n, int16_t x, int16_t y) {
  std::vector<int16_t> p;
  for (int i = 0; i < n; ++i) {
    p.push_back(i % 2 ? x : static_cast<int16_t>(-x - 1));
    p.push_back(i % 3 ? y : static_cast<int16_t>(-y - 1));
  }
  return p;
}

std::vector<int16_t> star(int n) {  // a self-crossing polygon over the raster or page
  std::vector<int16_t> p;
  for (int i = 0; i < n; ++i) {
    // Steps 23 vertices round the circle at a time. For n = 50 the order is 0, 23, 46, 19 and so
    // on; 23 and 50 share no factor, so each vertex comes up once and nearly every edge crosses
    // the middle. An n that is a multiple of 23 would visit just a few vertices over and over.
    const int k = (i * 23) % n;
    // The results lie between 384 and 32384, so the casts lose nothing but the fraction.
    p.push_back(static_cast<int16_t>(16384 + 16000 * std::cos(k * 6.2831853 / n)));
    p.push_back(static_cast<int16_t>(16384 + 16000 * std::sin(k * 6.2831853 / n)));
  }
  return p;
}

std::string kind_name(const ::testing::TestParamInfo<DeviceKind>& info) { return info.param.name; }

class BadInput : public ::testing::TestWithParam<DeviceKind> {
 protected:
  void SetUp() override {
    device = make_device(GetParam(), "bad.png", 1024, 768, driver::looks::default_stroke_font_path());
    // A skip here leaves out the test body, yet gtest still calls TearDown, which is why that
    // checks device again.
    if (!device) GTEST_SKIP() << "built without paper";
    open_device(*device, GetParam().id);
    // The largest width, marker and character sizes are set once, before any drawing, and so hold
    // for each test below unless it changes them.
    ask(*device, &A::set_line_width, {}, {32767, 0});
    ask(*device, &A::set_marker_scale, {}, {0, 32767});
    ask(*device, &A::set_character_height, {}, {0, 32767});
  }
  void TearDown() override {
    if (!device) return;
    // Whatever was drawn, the picture or file is written whole.
    ask(*device, &S::close_workstation);
    const std::string file = std::string("bad") + GetParam().extension;
    struct stat st;
    // A missing file ends TearDown here, so the tools below are not run on nothing.
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    if (GetParam().id == kPrinterKind.id && have_tool("pdfinfo")) {
      EXPECT_GE(pdf_pages(file), 1);
    }
    if (GetParam().id == kMetafileKind.id && have_tool("rsvg-convert")) {
      // Standard error is folded into the captured text, so a mere warning about the file fails
      // the check as well; the picture itself goes to check.png.
      EXPECT_EQ(command_output("rsvg-convert -w 64 -o check.png " + file + " 2>&1"), "");
    }
  }
  // Runs the drawing in every writing mode and interior, bounded in time.
  void survives(const std::function<void()>& draw) {
    // Sixteen combinations per call. The line type follows the interior, 1 to 4, rather than
    // adding a third loop.
    for (int16_t mode = 1; mode <= 4; ++mode)
      for (int16_t interior = 0; interior <= 3; ++interior) {
        ask(*device, &A::set_writing_mode, {mode});
        ask(*device, &A::set_fill_interior, {interior});
        ask(*device, &A::set_fill_style, {3});
        ask(*device, &A::set_line_type, {static_cast<int16_t>(interior + 1)});
        // The clock starts after the attributes are set and covers one run of draw, so the bound
        // is for all requests of one combination together, not for the whole test.
        const auto t0 = std::chrono::steady_clock::now();
        draw();
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
        EXPECT_LT(ms, 1500.0) << "mode " << mode << " interior " << interior;
      }
  }
  // Declared before device and therefore destroyed after it: the directory outlives the
  // workstation.
  TempDir dir;
  std::unique_ptr<driver::Workstation> device;
};

INSTANTIATE_TEST_SUITE_P(Devices, BadInput, ::testing::Values(kScreenKind, kPrinterKind, kMetafileKind), kind_name);

TEST_P(BadInput, Counts) {
  survives([&] {
    // Zero, one and two points are too few to enclose an area; 50 is the ordinary case beside
    // them.
    for (int n : {0, 1, 2, 50}) {
      const std::vector<int16_t> p = repeat_points(n, 32767, 32767);
      ask(*device, &S::polyline, {}, p);
      ask(*device, &S::polymarker, {}, p);
      ask(*device, &S::fill_area, {}, p);
    }
    ask(*device, &S::bar, {}, {});
    // One lone word: neither a full centre nor a radius is there to be read.
    ask(*device, &S::circle, {}, {100});
    ask(*device, &S::arc, {}, {});
    ask(*device, &S::pie_slice, {}, {});
    ask(*device, &S::text, {}, {});
    ask(*device, &S::graphic_characters, {}, {});
  });
}

TEST_P(BadInput, ExtremeCoordinatesAndSizes) {
  survives([&] {
    // Joined in this order the corners make a bow tie whose diagonals cross. Each side spans 65535
    // units, more than int16_t can hold, so differences need a wider type.
    const std::vector<int16_t> corners = {-32768, -32768, 32767, 32767, -32768, 32767, 32767, -32768};
    ask(*device, &S::polyline, {}, corners);
    ask(*device, &S::polymarker, {}, corners);
    ask(*device, &S::fill_area, {}, corners);
    ask(*device, &S::bar, {}, {-32768, 32767, 32767, -32768});
    for (int16_t r : {-32768, 32767, 0, -1})
      for (int16_t c : {-32768, 0, 32767}) {
        // The cast wraps on purpose: c = 32767 with r = 32767 gives 65534, stored as -2, so the
        // point on the rim can disagree with the radius.
        ask(*device, &S::circle, {}, {c, c, static_cast<int16_t>(c + r), c, r, 0});
        // The angle pairs cover the widest span, an empty one and, for the pie slice, one that
        // runs backwards.
        ask(*device, &S::arc, {-32768, 32767}, {c, c, 0, 0, 0, 0, r, 0});
        ask(*device, &S::arc, {0, 0}, {c, c, 0, 0, 0, 0, r, 0});
        ask(*device, &S::pie_slice, {32767, -32768}, {c, c, 0, 0, 0, 0, r, 0});
      }
  });
}

TEST_P(BadInput, SelfCrossingPolygonOfFiftyPoints) {
  survives([&] {
    ask(*device, &S::fill_area, {}, star(50));
    ask(*device, &S::polyline, {}, star(50));
  });
}

TEST_P(BadInput, HugeTextInBothFontsAndEveryDirection) {
  for (int length : {50, 500}) {
    std::vector<int16_t> codes;
    // Each third code, starting with the first, is -1, which is no character, so valid and invalid
    // codes are mixed throughout the string.
    for (int i = 0; i < length; ++i) codes.push_back(static_cast<int16_t>(i % 3 ? 'W' : -1));
    for (int16_t font : {1, 2})
      for (int16_t angle : {0, 450, 900, 1800, 2700, -32768, 32767}) {
        ask(*device, &A::set_text_font, {font});
        ask(*device, &A::set_character_direction, {angle, 0, 0});
        // Called once per length, font and direction, so the time bound applies to these three
        // requests and not to the whole nest of loops.
        survives([&] {
          ask(*device, &S::text, codes, {-32768, 32767});
          ask(*device, &S::text, codes, {0, 0});
          ask(*device, &S::graphic_characters, codes, {16000, 16000});
        });
      }
  }
}

TEST_P(BadInput, HugeCellArray) {
  // One colour throughout, and every index, in range or not, in turn.
  std::vector<int16_t> varied(512);
  // The values run from -10 to 29. For i = 0 the unsigned subtraction wraps, and the cast to
  // int16_t brings it back to -10.
  for (size_t i = 0; i < varied.size(); ++i) varied[i] = static_cast<int16_t>(i % 40 - 10);
  for (const std::vector<int16_t>& colours : {std::vector<int16_t>(50, 3), varied})
    for (int16_t dim : {30000, 32767, -32768, 0, 1}) {
      // Three words carry dim, up to 32767, while the colour list holds just 50 or 512 entries, so
      // a reader that trusted them would run past its end.
      std::array<int16_t, 10> c{};
      c[5] = dim;
      c[6] = dim;
      c[7] = dim;
      c[8] = 1;
      survives([&] {
        ask(*device, &S::cell_array, colours, {-32768, -32768, 32767, 32767}, c);
        ask(*device, &S::cell_array, colours, {0, 0, 32767, 32767}, c);
        // The same rectangle as the line before with its corners swapped.
        ask(*device, &S::cell_array, colours, {32767, 32767, 0, 0}, c);
      });
    }
}

}  // namespace
}  // namespace vel::testing
