/*
 * Checks how read_key turns the firmware's answers into key codes. The fake keyboard hands out
 * prepared answers in order and notes which function was called, so a test can fix both the result
 * and the calls made to get it. The last test goes through the whole function-key table, directly
 * and through read_key.
 */
#include "core/keyboard.hpp"

#include <gtest/gtest.h>

#include <iterator>

#include "support/interpreter_fixture.hpp"

namespace vel {
namespace {

using platform::FirmwareRegisters;
using platform::kPollKey;
using platform::kTakeKey;

// The key comes first in the registers and the status second, as an unsigned byte: -1 becomes
// 0xFF.
FirmwareRegisters answer(int status, uint16_t key) { return {key, static_cast<uint16_t>(status & 0xFF)}; }

// A key counts only with status -1. A high byte of 1 marks a function key, whose low byte indexes
// the map: 0x165 finds 0x05 at 65h and gives 0x105. An entry of FFh, or a code past the map's end
// such as F0h, gives 0x13F.
TEST(ReadKey, StatusHandling) {
  const struct {
    const char* what;
    std::vector<FirmwareRegisters> answers;
    int key;
  } cases[] = {
      {"nothing waiting", {}, 0},
      {"ESC", {answer(-1, 27)}, 27},
      {"letter, high bits dropped", {answer(-1, 0xFE41)}, 0x41},
      {"low byte zero is no key", {answer(-1, 0x0200)}, 0},
      {"other negative status", {answer(-2, 27)}, 0},
      {"positive status other than 1", {answer(2, 27)}, 0},
      {"function key 02h", {answer(-1, 0x102)}, 0x100},
      {"function key 65h", {answer(-1, 0x165)}, 0x105},
      {"function key without number", {answer(-1, 0x104)}, 0x13F},
      {"function key above the map", {answer(-1, 0x1F0)}, 0x13F},
      {"status 1 takes off and polls again",
       {answer(1, 0), answer(-1, 99), answer(1, 0), answer(-1, 99), answer(-1, 27)},
       27},
  };
  for (const auto& c : cases) {
    testing::FakeKeyboard kb;
    kb.answers.assign(c.answers.begin(), c.answers.end());
    EXPECT_EQ(read_key(kb), c.key) << c.what;
  }
}

TEST(ReadKey, StatusOneCallsTakeThenPoll) {
  testing::FakeKeyboard kb;
  // Answers 1, 3 and 5 are for polls, 2 and 4 for takes. The 5 that a take returns is thrown away.
  kb.answers = {answer(1, 0), answer(-1, 5), answer(1, 0), answer(-1, 5), answer(-1, 65)};
  EXPECT_EQ(read_key(kb), 65);
  EXPECT_EQ(kb.functions, (std::vector<int>{kPollKey, kTakeKey, kPollKey, kTakeKey, kPollKey}));
}

// The function-key number of each firmware code 00h to 65h; FFh: none.
constexpr int kWantedNumbers[102] = {
    0x0F, 0x10, 0x00, 0x02, 0xFF, 0x04, 0xFF, 0x06, 0xFF, 0x07, 0xFF, 0x08, 0xFF, 0x09, 0xFF, 0x0A,  // 00h
    0xFF, 0x0E, 0xFF, 0x11, 0xFF, 0x12, 0xFF, 0x13, 0xFF, 0x14, 0xFF, 0x15, 0xFF, 0x16, 0xFF, 0x17,  // 10h
    0xFF, 0x18, 0xFF, 0x19, 0xFF, 0x1A, 0xFF, 0x1B, 0xFF, 0x1D, 0xFF, 0x1E, 0xFF, 0x1C, 0xFF, 0x1F,  // 20h
    0xFF, 0xFF, 0x20, 0xFF, 0xFF, 0x21, 0xFF, 0xFF, 0x22, 0xFF, 0xFF, 0x23, 0xFF, 0xFF, 0x24, 0xFF,  // 30h
    0xFF, 0x25, 0xFF, 0xFF, 0x26, 0xFF, 0xFF, 0x27, 0xFF, 0xFF, 0x28, 0xFF, 0xFF, 0x2A, 0xFF, 0xFF,  // 40h
    0x29, 0xFF, 0xFF, 0x2B, 0xFF, 0xFF, 0x30, 0xFF, 0xFF, 0x2C, 0xFF, 0xFF, 0x2D, 0xFF, 0xFF, 0x2E,  // 50h
    0xFF, 0xFF, 0x2F, 0xFF, 0xFF, 0x05,                                                              // 60h
};

TEST(FunctionKeyMap, WholeTable) {
  ASSERT_EQ(function_key_map.size(), std::size(kWantedNumbers));
  for (int code = 0; code < 102; ++code) {
    const int want = kWantedNumbers[code];
    EXPECT_EQ(function_key_map[code], want) << "code " << code;
    testing::FakeKeyboard kb;
    kb.answers = {answer(-1, static_cast<uint16_t>(0x100 | code))};
    // Six bits of the entry are kept, so FFh, no number, comes out as 0x13F.
    EXPECT_EQ(read_key(kb), 0x100 | (want & 0x3F)) << "code " << code;
  }
}

}  // namespace
}  // namespace vel
