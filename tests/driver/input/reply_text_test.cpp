// The text forms of input replies: what fits, what does not, and clamping.
#include "driver/input/reply_text.hpp"

#include <gtest/gtest.h>

#include <string>

namespace vel::driver::input {
namespace {

// The numbers are int, wider than the outputs they are compared with, so an expected value is not
// itself cut to 16 bits.
struct LocatorCase {
  std::string text;
  int x, y, key;
};

TEST(ReplyText, LocatorRepliesThatFit) {
  // A "#" followed by digits is a key number, and alone it is the key "#". Numbers are decimal
  // even with leading zeros, and those out of range are clamped: 99999 becomes 32767, -40000
  // becomes -32768.
  const LocatorCase cases[] = {
      {"500,700 #13", 500, 700, 13},
      {"500,700 x", 500, 700, 'x'},
      {"0,0 X", 0, 0, 'X'},
      {"1,2 #32", 1, 2, 32},
      {"1,2 #", 1, 2, '#'},
      {"1,2 ~", 1, 2, '~'},
      {"1,2 #0", 1, 2, 0},
      {"1,2 #-1", 1, 2, -1},
      {"1,2 #261", 1, 2, 261},
      {"  -5 , +7\t#32  ", -5, 7, 32},
      {"-32768,32767 !", -32768, 32767, '!'},
      {"99999999999999999999999999999999999999,-40000 A", 32767, -32768, 'A'},
      {"32768,-32769 a", 32767, -32768, 'a'},
      {"1,2 #99999", 1, 2, 32767},
      {"007,08 q", 7, 8, 'q'},
  };
  for (const auto& c : cases) {
    // Three different marks, none of them an expected result, so an output left unset or swapped
    // with another shows up.
    int16_t x = 1111, y = 2222, key = 3333;
    ASSERT_TRUE(parse_locator_reply(c.text, x, y, key)) << '"' << c.text << '"';
    EXPECT_EQ(x, c.x) << c.text;
    EXPECT_EQ(y, c.y) << c.text;
    EXPECT_EQ(key, c.key) << c.text;
  }
}

TEST(ReplyText, LocatorRepliesThatDoNotFitLeaveTheOutputs) {
  // Several of these hold two good coordinates and fail at the key, which is where a parser
  // storing as it goes would have changed x and y. A key has to be one printable ASCII character
  // or "#" with a number.
  const std::string cases[] = {
      "",      " ",     "500,700", "500,700 ", "500 700 x",    "500,700 xy", "500,700 #13x", "a,1 x",
      "1,b x", "1,2x",  "1,2#13",  ",1 x",     "1, x",         "1,2,3 x",    "1,2 #+",       "1,2 #13 #13",
      "+,1 x", "1,- x", "1;2 x",   "1,2 \x01", "1,2 \xc3\xa9", "1,2 \x7f",   "x 1,2",        "1.5,2 x",
  };
  for (const auto& text : cases) {
    int16_t x = 1111, y = 2222, key = 3333;
    EXPECT_FALSE(parse_locator_reply(text, x, y, key)) << '"' << text << '"';
    EXPECT_EQ(x, 1111);
    EXPECT_EQ(y, 2222);
    EXPECT_EQ(key, 3333);
  }
}

TEST(ReplyText, NumberReplies) {
  // Some values have more digits than any built-in integer holds; they must clamp, not wrap or
  // fail.
  const std::pair<std::string, int> fit[] = {
      {"42", 42},
      {" -7 ", -7},
      {"+3", 3},
      {"\t0\t", 0},
      {"40000", 32767},
      {"-32768", -32768},
      {"32767", 32767},
      {"-32769", -32768},
      {"-99999999999999999999999999", -32768},
      {"0000000000000000000000012", 12},
  };
  for (const auto& [text, want] : fit) {
    int16_t v = 99;
    ASSERT_TRUE(parse_number_reply(text, v)) << text;
    EXPECT_EQ(v, want) << text;
  }
  // The whole text has to be one number: "0x10" and "12a" begin with digits and still do not fit.
  const std::string misfit[] = {"", " ", "4 2", "0x10", "12a", "-", "+", "--1", "1,2", "a"};
  for (const auto& text : misfit) {
    int16_t v = 99;
    EXPECT_FALSE(parse_number_reply(text, v)) << '"' << text << '"';
    EXPECT_EQ(v, 99);
  }
}

}  // namespace
}  // namespace vel::driver::input
