// Any request valid on the screen is valid on paper, in bounded time and
// with nothing drawn beyond the page's own size: the screen's hostile
// values, on a full-size page, in every writing mode and interior, and the
// file written afterwards is whole.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <sys/stat.h>
#include <vector>

#include "driver/raster/screen_call.hpp"
#include "driver/vector/vector_harness.hpp"
#include "support/temp_dir.hpp"

namespace vel::testing {
namespace {

// Gives n points as 2n words, jumping between x and -x-1 and between y and -y-1. With 32767 these
// are the two ends of int16_t, since -32767-1 is -32768: the first points are (-32768, -32768),
// (32767, 32767), (-32768, 32767).
std::vector<int16_t> repeat_points(int n, int16_t x, int16_t y) {
  std::vector<int16_t> p;
  for (int i = 0; i < n; ++i) {
    p.push_back(i % 2 ? x : static_cast<int16_t>(-x - 1));
    p.push_back(i % 3 ? y : static_cast<int16_t>(-y - 1));
  }
  return p;
}

std::vector<int16_t> star(int n) {  // a self-crossing polygon over the page
  std::vector<int16_t> p;
  for (int i = 0; i < n; ++i) {
    // For n = 50 the order runs 0, 23, 46, 19 and so on, nearly half way round at each step, so
    // the edges cross near the middle. 23 shares no factor with 50, so each corner is used once;
    // an n divisible by 23 would repeat corners.
    const int k = (i * 23) % n;
    p.push_back(static_cast<int16_t>(16384 + 16000 * std::cos(k * 6.2831853 / n)));
    p.push_back(static_cast<int16_t>(16384 + 16000 * std::sin(k * 6.2831853 / n)));
  }
  return p;
}

struct Kind {
  const char* name;
  int16_t id;
  const char* file;
};

// GoogleTest finds this by argument lookup and prints the name in place of the raw bytes of the
// struct.
void PrintTo(const Kind& k, std::ostream* os) { *os << k.name; }

class PaperBadInput : public ::testing::TestWithParam<Kind> {
 protected:
  void SetUp() override {
    paper = GetParam().id == 21 ? driver::vector::make_printer(vector_settings("bad.png", 1024, 768), nullptr)
                                : driver::vector::make_metafile(vector_settings("bad.png", 1024, 768), nullptr);
    // A null device means there is no cairo to draw with. TearDown runs even after a skip, which
    // is why it tests the pointer again.
    if (!paper) GTEST_SKIP() << "built without cairo";
    open_device(*paper, GetParam().id);
    // These sizes are set once and stay for the whole test, so each drawing below is made with the
    // widest line and the largest markers and characters that a word can ask for.
    ask(*paper, &A::set_line_width, {}, {32767, 0});
    ask(*paper, &A::set_marker_scale, {}, {0, 32767});
    ask(*paper, &A::set_character_height, {}, {0, 32767});
  }
  void TearDown() override {
    if (!paper) return;
    // Whatever was drawn, the file is written whole.
    ask(*paper, &S::close_workstation);
    struct stat st;
    // A missing file ends TearDown here, before the tools are run on it. Where a tool is not
    // installed, the file's existence is all that is checked.
    ASSERT_EQ(stat(GetParam().file, &st), 0);
    if (GetParam().id == 21 && have_tool("pdfinfo")) {
      EXPECT_GE(pdf_pages(GetParam().file), 1);
    }
    if (GetParam().id == 31 && have_tool("rsvg-convert")) {
      // The picture goes to check.png and errors are folded into the output, so an empty string
      // means the renderer had no complaint.
      EXPECT_EQ(command_output(std::string("rsvg-convert -w 64 -o check.png ") + GetParam().file + " 2>&1"), "");
    }
  }
  // Runs the drawing in every writing mode and interior, bounded in time.
  void survives(const std::function<void()>& draw) {
    // Sixteen runs of draw, four modes by four interiors, with line types 1 to 4 following the
    // interior. The limit holds for one whole run of draw, not for a single request, and a slow
    // run does not stop the others.
    for (int16_t mode = 1; mode <= 4; ++mode)
      for (int16_t interior = 0; interior <= 3; ++interior) {
        ask(*paper, &A::set_writing_mode, {mode});
        ask(*paper, &A::set_fill_interior, {interior});
        ask(*paper, &A::set_fill_style, {3});
        ask(*paper, &A::set_line_type, {static_cast<int16_t>(interior + 1)});
        const auto t0 = std::chrono::steady_clock::now();
        draw();
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
        EXPECT_LT(ms, 1500.0) << "mode " << mode << " interior " << interior;
      }
  }
  TempDir dir;
  std::unique_ptr<driver::Workstation> paper;
};

std::string kind_name(const ::testing::TestParamInfo<Kind>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(Devices, PaperBadInput,
                         ::testing::Values(Kind{"printer", 21, "bad.pdf"}, Kind{"metafile", 31, "bad.svg"}), kind_name);

TEST_P(PaperBadInput, Counts) {
  survives([&] {
    for (int n : {0, 1, 2, 50}) {
      const std::vector<int16_t> p = repeat_points(n, 32767, 32767);
      ask(*paper, &S::polyline, {}, p);
      ask(*paper, &S::polymarker, {}, p);
      ask(*paper, &S::fill_area, {}, p);
    }
    ask(*paper, &S::bar, {}, {});
    // One word is only half a point, so the circle has neither a full centre nor a radius.
    ask(*paper, &S::circle, {}, {100});
    ask(*paper, &S::arc, {}, {});
    ask(*paper, &S::pie_slice, {}, {});
    ask(*paper, &S::text, {}, {});
    ask(*paper, &S::graphic_characters, {}, {});
  });
}

TEST_P(PaperBadInput, ExtremeCoordinatesAndSizes) {
  survives([&] {
    // Taken in this order the corners form a bow tie, so the filled outline crosses itself.
    const std::vector<int16_t> corners = {-32768, -32768, 32767, 32767, -32768, 32767, 32767, -32768};
    ask(*paper, &S::polyline, {}, corners);
    ask(*paper, &S::polymarker, {}, corners);
    ask(*paper, &S::fill_area, {}, corners);
    ask(*paper, &S::bar, {}, {-32768, 32767, 32767, -32768});
    for (int16_t r : {-32768, 32767, 0, -1})
      for (int16_t c : {-32768, 0, 32767}) {
        // The sum is made in int and wraps when narrowed: -32768 + -32768 gives 0, so the point on
        // the rim may disagree with the radius in word 4.
        ask(*paper, &S::circle, {}, {c, c, static_cast<int16_t>(c + r), c, r, 0});
        ask(*paper, &S::arc, {-32768, 32767}, {c, c, 0, 0, 0, 0, r, 0});
        ask(*paper, &S::arc, {0, 0}, {c, c, 0, 0, 0, 0, r, 0});
        ask(*paper, &S::pie_slice, {32767, -32768}, {c, c, 0, 0, 0, 0, r, 0});
      }
  });
}

TEST_P(PaperBadInput, SelfCrossingPolygonOfFiftyPoints) {
  survives([&] {
    ask(*paper, &S::fill_area, {}, star(50));
    ask(*paper, &S::polyline, {}, star(50));
  });
}

TEST_P(PaperBadInput, HugeTextInBothFontsAndEveryDirection) {
  std::vector<int16_t> codes;
  // Every third code is -1, which is no character, mixed in with the wide W.
  for (int i = 0; i < 500; ++i) codes.push_back(static_cast<int16_t>(i % 3 ? 'W' : -1));
  for (int16_t font : {1, 2})
    for (int16_t angle : {0, 450, 900, 1800, 2700, -32768, 32767}) {
      // Font and direction are set outside survives, which changes only the writing mode, fill and
      // line type, so they hold for its sixteen runs.
      ask(*paper, &A::set_text_font, {font});
      ask(*paper, &A::set_character_direction, {angle, 0, 0});
      survives([&] {
        ask(*paper, &S::text, codes, {-32768, 32767});
        ask(*paper, &S::text, codes, {0, 0});
        ask(*paper, &S::graphic_characters, codes, {16000, 16000});
      });
    }
}

TEST_P(PaperBadInput, HugeCellArray) {
  std::vector<int16_t> colours(512, 3);
  // The colours run from -10 to 29 and so include negative indices. The subtraction wraps in
  // size_t, and narrowing to 16 bits brings the negative value back.
  for (size_t i = 0; i < colours.size(); ++i) colours[i] = static_cast<int16_t>(i % 40 - 10);
  for (int16_t dim : {30000, 32767, -32768, 0, 1}) {
    // The same dimension goes into words 5 to 7, so 30000 asks for far more cells than the 512
    // colours supply; visiting 30000 * 30000 cells one by one would not fit the time limit.
    std::array<int16_t, 10> c{};
    c[5] = dim;
    c[6] = dim;
    c[7] = dim;
    c[8] = 1;
    survives([&] {
      ask(*paper, &S::cell_array, colours, {-32768, -32768, 32767, 32767}, c);
      ask(*paper, &S::cell_array, colours, {0, 0, 32767, 32767}, c);
      ask(*paper, &S::cell_array, colours, {32767, 32767, 0, 0}, c);
    });
  }
}

}  // namespace
}  // namespace vel::testing
