#include "driver/view_keyboard.hpp"

#include <gtest/gtest.h>

#include "support/interpreter_fixture.hpp"

namespace vel::driver {
namespace {

// Keys typed together reach the poll one a call, however soon after one
// another it comes, and a poll with nothing waiting does not ask the
// terminal again at once.
TEST(ViewKeyboard, KeysTypedTogetherComeOneACall) {
  testing::FakeKeyboard terminal;
  const platform::FirmwareRegisters a{'a', 0xFF}, escape{27, 0xFF};
  terminal.answers = {a, a, escape};
  ViewKeyboard keyboard(terminal, nullptr);
  EXPECT_EQ(keyboard.call(6).ax, 'a');
  EXPECT_EQ(keyboard.call(6).ax, 'a');
  const platform::FirmwareRegisters r = keyboard.call(6);
  EXPECT_EQ(r.ax, 27);
  EXPECT_EQ(r.cx & 0xFF, 0xFF);
  EXPECT_EQ(terminal.functions.size(), 3u);
  for (int i = 0; i < 1000; ++i) EXPECT_EQ(keyboard.call(6).cx, 0);
  EXPECT_LT(terminal.functions.size(), 1003u) << "every poll asked the terminal";
}

}  // namespace
}  // namespace vel::driver
