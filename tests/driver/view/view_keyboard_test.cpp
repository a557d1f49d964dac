#include "driver/view/view_keyboard.hpp"

#include <gtest/gtest.h>

#include <cstdio>

#include "driver/origins/origin_probe.hpp"

#include "support/fake_view.hpp"
#include "support/interpreter_fixture.hpp"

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
  const platform::FirmwareRegisters r = keyboard.call(platform::kPollKey);
  EXPECT_EQ(r.ax, 'q');
  ASSERT_FALSE(view.titles.empty());
  EXPECT_EQ(view.titles.back(), "vel: drawn by a line typed at the prompt: bar 1,1 2,2");
  std::fclose(err);
}

// Keys typed together reach the poll one a call, however soon after one
// another it comes, and a poll with nothing waiting does not ask the
// terminal again at once.
TEST(ViewKeyboard, KeysTypedTogetherComeOneACall) {
  testing::FakeKeyboard terminal;
  const platform::FirmwareRegisters a{'a', 0xFF}, escape{27, 0xFF};
  terminal.answers = {a, a, escape};
  ViewKeyboard keyboard(terminal, nullptr);
  EXPECT_EQ(keyboard.call(platform::kPollKey).ax, 'a');
  EXPECT_EQ(keyboard.call(platform::kPollKey).ax, 'a');
  const platform::FirmwareRegisters r = keyboard.call(platform::kPollKey);
  EXPECT_EQ(r.ax, 27);
  EXPECT_EQ(r.cx & 0xFF, 0xFF);
  EXPECT_EQ(terminal.functions.size(), 3u);
  for (int i = 0; i < 1000; ++i) EXPECT_EQ(keyboard.call(platform::kPollKey).cx, 0);
  EXPECT_LT(terminal.functions.size(), 1003u) << "every poll asked the terminal";
}

}  // namespace
}  // namespace vel::driver
