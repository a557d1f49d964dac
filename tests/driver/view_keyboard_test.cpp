#include "driver/view_keyboard.hpp"

#include <gtest/gtest.h>

#include <cstdio>

#include "support/fake_view.hpp"

namespace vel::driver {
namespace {

class NoKeys final : public platform::KeyboardFirmware {
 public:
  platform::FirmwareRegisters call(int) override { return {}; }
};

class OneOrigin final : public PixelOrigins {
 public:
  uint32_t origin_at(PicturePoint) const override { return 1; }
};

// Between the lines of a command file: a key typed in the view is handed
// over, and a click that asks which line drew is answered on the way.
TEST(ViewKeyboard, HandsOverViewKeysAndAnswersAskingClicks) {
  testing::FakeView view;
  view.open(8, 8);
  OriginTable table;
  table.enter_typed("bar 1,1 2,2");
  OneOrigin pixels;
  std::FILE* err = std::tmpfile();
  OriginProbe probe(view, pixels, table, err);
  NoKeys terminal;
  ViewKeyboard keyboard(terminal, &view, &probe);
  view.press(2, 1, 1);
  view.key('q');
  const platform::FirmwareRegisters r = keyboard.call(6);
  EXPECT_EQ(r.ax, 'q');
  ASSERT_FALSE(view.titles.empty());
  EXPECT_EQ(view.titles.back(), "vel: drawn by a line typed at the prompt: bar 1,1 2,2");
  std::fclose(err);
}

}  // namespace
}  // namespace vel::driver
