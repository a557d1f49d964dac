// The screen's pixels as each of their readers sees them once shapes have
// gone to the render threads: every shape pushed is drawn first, the last
// batch too, which no thread has been handed until then.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "driver/raster/raster_screen.hpp"
#include "driver/raster/screen_call.hpp"
#include "support/fake_view.hpp"

namespace vel::testing {
namespace {

// Far more bars than are drawn at once, in turns of colour, each over the
// last: the picture differs if any of the last is missing.
void draw_bars(RS& s) {
  open_screen(s);
  ask(s, &A::set_fill_interior, {1});
  for (int i = 0; i < 5000; ++i) {
    ask(s, &A::set_fill_color, {static_cast<int16_t>(1 + i % 15)});
    const int16_t x = static_cast<int16_t>(i * 97 % 28000), y = static_cast<int16_t>(i * 61 % 28000);
    ask(s, &RS::bar, {}, {x, y, static_cast<int16_t>(x + 4000), static_cast<int16_t>(y + 4000)});
  }
}

std::vector<uint8_t> indices(const driver::Picture& p) {
  return {p.indices, p.indices + static_cast<size_t>(p.width) * static_cast<size_t>(p.height)};
}

TEST(RasterScreenThreads, EveryReaderOfThePixelsSeesEveryShapePushed) {
  // Drawn with a view, every shape at once.
  FakeView shown;
  RS reference(small_settings());
  reference.set_view(&shown);
  draw_bars(reference);
  const std::vector<uint8_t> expected = reference.surface().pixels;

  struct Case {
    const char* reader;
    std::function<std::vector<uint8_t>(RS&, FakeView&)> read;
  };
  const Case cases[] = {
      {"the raster", [](RS& s, FakeView&) { return s.surface().pixels; }},
      {"the echo", [](RS& s, FakeView&) { return indices(s.echo({}, 0, 0)); }},
      {"a view set afterwards",
       [](RS& s, FakeView& view) {
         s.set_view(&view);
         ask(s, &RS::set_color_representation, {15, 500, 500, 500});  // shows the picture
         return indices(view.picture);
       }},
  };
  for (const Case& c : cases) {
    FakeView view;
    RS s(small_settings());
    draw_bars(s);
    EXPECT_TRUE(c.read(s, view) == expected) << c.reader;
  }
}

}  // namespace
}  // namespace vel::testing
