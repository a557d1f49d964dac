// Any request content reaches the renderer safely and in bounded time: a
// list of hostile values, each on a full-size raster. (Sanitizer runs
// check the memory side; the clock bound here is loose on purpose.)
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <vector>

#include "driver/raster/screen_call.hpp"

namespace vel::testing {
namespace {

// Draws malformed and extreme requests under each pairing of four writing modes and four
// interiors, and fails when one pass takes 1500 ms or more. The fixture first sets the largest
// line width, marker scale and character height, and each test hands its drawing to survives,
// which sets the mode, interior, fill style and line type before every pass. No pixels are
// checked. The point helpers supply the shapes: with 32767 for both arguments, repeat_points
// starts at (-32768, -32768), then (32767, 32767), then (-32768, 32767).
std::vector<int16_t> repeat_points(int n, int16_t x, int16_t y) {
  std::vector<int16_t> p;
  for (int i = 0; i < n; ++i) {
    p.push_back(i % 2 ? x : static_cast<int16_t>(-x - 1));
    p.push_back(i % 3 ? y : static_cast<int16_t>(-y - 1));
  }
  return p;
}

std::vector<int16_t> star(int n) {  // a self-crossing polygon over the raster
  std::vector<int16_t> p;
  for (int i = 0; i < n; ++i) {
    // Steps of 23 visit 0, 23, 46, 19 and so on. As 23 and 50 share no factor, 50 points are all
    // used once, and each edge turns through about 166 degrees, so the edges crowd and cross near
    // the centre.
    const int k = (i * 23) % n;
    p.push_back(static_cast<int16_t>(16384 + 16000 * std::cos(k * 6.2831853 / n)));
    p.push_back(static_cast<int16_t>(16384 + 16000 * std::sin(k * 6.2831853 / n)));
  }
  return p;
}

class BadInput : public ::testing::Test {
 protected:
  void SetUp() override {
    open_screen(s);
    ask(s, &A::set_line_width, {}, {32767, 0});
    ask(s, &A::set_marker_scale, {}, {0, 32767});
    ask(s, &A::set_character_height, {}, {0, 32767});
  }
  // Runs the drawing in every writing mode and interior, bounded in time.
  void survives(const std::function<void()>& draw) {
    for (int16_t mode = 1; mode <= 4; ++mode)
      for (int16_t interior = 0; interior <= 3; ++interior) {
        ask(s, &A::set_writing_mode, {mode});
        ask(s, &A::set_fill_interior, {interior});
        ask(s, &A::set_fill_style, {3});
        ask(s, &A::set_line_type, {static_cast<int16_t>(interior + 1)});
        // Only the drawing is timed, not the attribute calls. A slow pass is recorded and the
        // remaining combinations still run.
        const auto t0 = std::chrono::steady_clock::now();
        draw();
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
        EXPECT_LT(ms, 1500.0) << "mode " << mode << " interior " << interior;
      }
  }
  RS s{small_settings("/dev/null", 1024, 768)};
};

TEST_F(BadInput, Counts) {
  survives([&] {
    for (int n : {0, 1, 2, 50}) {
      const std::vector<int16_t> p = repeat_points(n, 32767, 32767);
      ask(s, &RS::polyline, {}, p);
      ask(s, &RS::polymarker, {}, p);
      ask(s, &RS::fill_area, {}, p);
    }
    ask(s, &RS::bar, {}, {});
    // A single value is not even one whole point, while the calls around it get no points at all.
    ask(s, &RS::circle, {}, {100});
    ask(s, &RS::arc, {}, {});
    ask(s, &RS::pie_slice, {}, {});
    ask(s, &RS::text, {}, {});
    ask(s, &RS::graphic_characters, {}, {});
  });
}

TEST_F(BadInput, ExtremeCoordinatesAndSizes) {
  survives([&] {
    const std::vector<int16_t> corners = {-32768, -32768, 32767, 32767, -32768, 32767, 32767, -32768};
    ask(s, &RS::polyline, {}, corners);
    ask(s, &RS::polymarker, {}, corners);
    ask(s, &RS::fill_area, {}, corners);
    ask(s, &RS::bar, {}, {-32768, 32767, 32767, -32768});
    for (int16_t r : {-32768, 32767, 0, -1})
      for (int16_t c : {-32768, 0, 32767}) {
        // The sum is cast back to 16 bits and wraps: 32767 + 32767 = 65534 becomes -2. The second
        // point can therefore disagree with the radius given in the fifth value.
        ask(s, &RS::circle, {}, {c, c, static_cast<int16_t>(c + r), c, r, 0});
        ask(s, &RS::arc, {-32768, 32767}, {c, c, 0, 0, 0, 0, r, 0});
        ask(s, &RS::pie_slice, {32767, -32768}, {c, c, 0, 0, 0, 0, r, 0});
      }
  });
}

TEST_F(BadInput, SelfCrossingPolygonOfFiftyPoints) {
  survives([&] {
    ask(s, &RS::fill_area, {}, star(50));
    ask(s, &RS::polyline, {}, star(50));
  });
}

TEST_F(BadInput, HugeTextInBothFontsAndEveryDirection) {
  std::vector<int16_t> codes;
  // Every third code, starting with the first, is -1, which is no character, so bad codes sit
  // among the wide letters.
  for (int i = 0; i < 50; ++i) codes.push_back(static_cast<int16_t>(i % 3 ? 'W' : -1));
  for (int16_t font : {1, 2})
    for (int16_t angle : {0, 450, 900, 1800, 2700, -32768, 32767}) {
      // Font and direction are set out here because survives leaves them alone; they hold for all
      // 16 of its passes.
      ask(s, &A::set_text_font, {font});
      ask(s, &A::set_character_direction, {angle, 0, 0});
      survives([&] {
        ask(s, &RS::text, codes, {-32768, 32767});
        ask(s, &RS::text, codes, {0, 0});
        ask(s, &RS::graphic_characters, codes, {16000, 16000});
      });
    }
}

TEST_F(BadInput, HugeCellArray) {
  std::vector<int16_t> colours(50, 3);
  for (int16_t dim : {30000, 32767, -32768, 0, 1}) {
    std::array<int16_t, 10> c{};
    // The array can claim far more cells than there are colours: 30000 x 30000 is 900 million
    // against 50 values. Zero and negative sizes go the same way, and the last rectangle has its
    // corners swapped.
    c[5] = dim;
    c[6] = dim;
    c[7] = dim;
    c[8] = 1;
    survives([&] {
      ask(s, &RS::cell_array, colours, {-32768, -32768, 32767, 32767}, c);
      ask(s, &RS::cell_array, colours, {0, 0, 32767, 32767}, c);
      ask(s, &RS::cell_array, colours, {32767, 32767, 0, 0}, c);
    });
  }
}

}  // namespace
}  // namespace vel::testing
