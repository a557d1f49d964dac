// The line scanner: the argument rules of command lines, the point lists,
// console answers, and the number reader they and the input replies share.
#include "base/scan.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace vel {
namespace {

using Words = std::vector<int16_t>;

constexpr int16_t kUnread = -999;  // a target the scanner did not reach keeps this

// ---------------------------------------------------------------- scan_numbers

struct ScanCase {
  const char* format;
  const char* line;
  int read;
  Words values;  // all targets afterwards
};

// Both readers of numbers, the second from a line buffer whose bytes after
// the NUL are digits: they must agree.
Words scan(const char* format, const char* line, int& read) {
  Words v(9, kUnread);
  read = scan_numbers(line, format, {&v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7], &v[8]});
  char buffer[512];
  std::memset(buffer, '7', sizeof buffer);
  std::memcpy(buffer, line, std::min(std::strlen(line) + 1, sizeof buffer));
  buffer[sizeof buffer - 1] = '\0';
  Words w(9, kUnread);
  const int read_whole = scan_numbers(buffer, sizeof buffer, format,
                                      {&w[0], &w[1], &w[2], &w[3], &w[4], &w[5], &w[6], &w[7], &w[8]});
  EXPECT_EQ(read_whole, read) << format << " on \"" << line << "\"";
  EXPECT_EQ(w, v) << format << " on \"" << line << "\"";
  int conversions = 0;
  for (const char* f = format; *f; ++f) conversions += (f[0] == '%' && f[1] == 'd');
  v.resize(static_cast<size_t>(conversions));
  return v;
}

TEST(ScanNumbers, ArgumentRules) {
  const int16_t U = kUnread;
  const ScanCase cases[] = {
      {"%s %d", "lty 2", 1, {2}},
      {"%s %d", "lty", 0, {U}},
      {"%s %d", "lty   ", 0, {U}},
      {"%s %d", "", 0, {U}},
      {"%s %d", "lty2", 0, {U}},  // the number belongs to the command word
      {"%s %d", "lty x", 0, {U}},
      {"%s %d", "lty +", 0, {U}},
      {"%s %d", "lty -", 0, {U}},
      {"%s %d", "lty - 4", 0, {U}},
      {"%s %d", "lty +4", 1, {4}},
      {"%s %d", "lty -4", 1, {-4}},
      {"%s %d", "lty 007", 1, {7}},
      {"%s %d", "lty 12abc", 1, {12}},
      {"%s %d", "linetype\t\t3 9", 1, {3}},
      {"%s %d", "  lty 5", 1, {5}},
      {"%s %d", "lty \v\f\r5", 1, {5}},
      {"%s %d,%d", "tex 100,200 /AB", 2, {100, 200}},
      {"%s %d,%d", "tex 100, 200", 2, {100, 200}},
      {"%s %d,%d", "tex 100 ,200", 1, {100, U}},
      {"%s %d,%d", "tex 100", 1, {100, U}},
      {"%s %d,%d", "tex 100,", 1, {100, U}},
      {"%s %d,%d", "tex /abc", 0, {U, U}},
      {"%s %d,%d", "tex 1;2", 1, {1, U}},
      {"%s %d %d", "imo 2 1", 2, {2, 1}},
      {"%s %d %d", "imo 2,1", 1, {2, U}},
      {"%s %d %d %d %d", "col 1 x 3 4", 1, {1, U, U, U}},
      {"%s %d %d %d %d", "col 1 1000 0 0", 4, {1, 1000, 0, 0}},
      {"%s %d,%d %d,%d", "bar 10,10", 2, {10, 10, U, U}},
      {"%s %d,%d %d,%d", "bar 1,2 3,4 5,6", 4, {1, 2, 3, 4}},
      {"%s %d,%d %d", "circle 100,100 50", 3, {100, 100, 50}},
      {"%s %d,%d %d,%d %d,%d %d,%d %d", "arc 0,900 100,100 0,0 0,0 50", 9, {0, 900, 100, 100, 0, 0, 0, 0, 50}},
      {"%s %d,%d %d,%d %d,%d %d,%d %d", "arc 0,900 100,100 0,0", 6, {0, 900, 100, 100, 0, 0, U, U, U}},
      // Out of range: clamped, never wrapped.
      {"%s %d", "lty 32767", 1, {32767}},
      {"%s %d", "lty -32768", 1, {-32768}},
      {"%s %d", "lty 32768", 1, {32767}},
      {"%s %d", "lty -32769", 1, {-32768}},
      {"%s %d", "lty 65538", 1, {32767}},
      {"%s %d", "lty 1234567890123456789012345678901234567890", 1, {32767}},
      {"%s %d", "lty -1234567890123456789012345678901234567890", 1, {-32768}},
      {"%s %d", "lty 0000000000000000000000000000000000000012", 1, {12}},
      {"%s %d,%d", "lin 99999999999999999999,-99999999999999999999", 2, {32767, -32768}},
      {"%s %d,%d %d,%d", "bar 32768,99999 00001,123456", 4, {32767, 32767, 1, 32767}},
      {"%s %d,%d %d,%d", "bar 12,34x5,6", 2, {12, 34, U, U}},
      {"%s %d,%d %d,%d", "bar 1,2,3,4", 2, {1, 2, U, U}},
      {"%s %d,%d %d", "cir 1,2/ 3", 2, {1, 2, U}},
  };
  for (const ScanCase& c : cases) {
    int read = -1;
    const Words v = scan(c.format, c.line, read);
    EXPECT_EQ(read, c.read) << c.format << " on \"" << c.line << "\"";
    EXPECT_EQ(v, c.values) << c.format << " on \"" << c.line << "\"";
  }
}

// A command word of any length is skipped whole.
TEST(ScanNumbers, LongCommandWordIsSkippedWhole) {
  std::string line(500, 'w');
  line += " 42";
  int read = 0;
  EXPECT_EQ(scan("%s %d", line.c_str(), read), (Words{42}));
  EXPECT_EQ(read, 1);
}

// The C library's own sscanf is the reference on lines whose numbers fit.
class Generator {
 public:
  explicit Generator(uint32_t seed) : rng_(seed) {}

  std::string line() {
    std::string s;
    if (pick(8) == 0) s += blanks();
    s += word();
    const int parts = static_cast<int>(pick(14));
    for (int i = 0; i < parts; ++i) s += part();
    return s;
  }

 private:
  uint32_t pick(uint32_t n) { return std::uniform_int_distribution<uint32_t>(0, n - 1)(rng_); }

  std::string blanks() {
    static const char kBlanks[] = {' ', ' ', ' ', '\t', '\n', '\v', '\f', '\r'};
    std::string s;
    const uint32_t n = pick(4);
    for (uint32_t i = 0; i < n; ++i) s += kBlanks[pick(sizeof kBlanks)];
    return s;
  }
  std::string word() {
    static const char kChars[] = "abcdefghijklmnopqrstuvwxyzLTY/.;:x+-,0123456789";
    std::string s;
    const uint32_t n = 1 + pick(8);
    for (uint32_t i = 0; i < n; ++i) s += kChars[pick(sizeof kChars - 1)];
    return s;
  }
  std::string number() {
    std::string s;
    switch (pick(5)) {
      case 0: s += '-'; break;
      case 1: s += '+'; break;
      default: break;
    }
    if (pick(6) == 0) s += std::string(pick(5), '0');
    const int32_t limit = pick(3) == 0 ? 32768 : 1000;
    s += std::to_string(pick(static_cast<uint32_t>(limit)));
    return s;
  }
  std::string part() {
    switch (pick(10)) {
      case 0:
      case 1:
      case 2:
      case 3: {
        const std::string b = blanks();
        return b.empty() ? " " : b;
      }
      case 4:
      case 5:
      case 6: return number();
      case 7: return ",";
      case 8: return pick(2) ? std::string(1, "+-"[pick(2)]) : std::string(1, "/x;"[pick(3)]);
      default: return word();
    }
  }
  std::mt19937 rng_;
};

// Whether every run of digits of the line fits a 16-bit word, so that the
// C library's int conversion and ours have to agree.
bool numbers_fit(const std::string& s) {
  long run = 0;
  bool in_run = false;
  for (char ch : s) {
    if (ch >= '0' && ch <= '9') {
      run = in_run ? run * 10 + (ch - '0') : ch - '0';
      in_run = true;
      if (run > 32767) return false;
    } else {
      in_run = false;
    }
  }
  return true;
}

TEST(ScanNumbers, AgreesWithTheCLibrary) {
  const char* formats[] = {"%s %d", "%s %d,%d", "%s %d,%d %d,%d", "%s %d %d %d %d", "%s %d,%d %d,%d %d,%d %d,%d %d"};
  Generator gen(20240518u);
  int compared = 0, with_all_values = 0;
  for (int n = 0; n < 40000; ++n) {
    const std::string line = gen.line();
    if (!numbers_fit(line)) continue;
    for (const char* format : formats) {
      char word[600];
      int c[9];
      for (int& x : c) x = kUnread;
      const int ret = std::sscanf(line.c_str(), format, word, &c[0], &c[1], &c[2], &c[3], &c[4], &c[5], &c[6], &c[7],
                                  &c[8]);
      const int expected_read = ret <= 0 ? 0 : ret - 1;  // the command word counts in sscanf
      int read = -1;
      const Words ours = scan(format, line.c_str(), read);
      ASSERT_EQ(read, expected_read) << format << " on \"" << line << "\"";
      for (size_t i = 0; i < ours.size(); ++i) {
        ASSERT_EQ(ours[i], c[i]) << format << " on \"" << line << "\", value " << i;
      }
      ++compared;
      if (expected_read == static_cast<int>(ours.size())) ++with_all_values;
    }
  }
  // The generator must reach the interesting cases, not only early failures.
  EXPECT_GT(compared, 100000);
  EXPECT_GT(with_all_values, 2000);
}

// ---------------------------------------------------------------- scan_second_word

TEST(ScanSecondWord, CopiesTheSecondWord) {
  char word[8] = "keep";
  EXPECT_FALSE(scan_second_word("sav", word, sizeof word));
  EXPECT_FALSE(scan_second_word("sav  \t ", word, sizeof word));
  EXPECT_FALSE(scan_second_word("", word, sizeof word));
  EXPECT_STREQ(word, "keep");
  EXPECT_TRUE(scan_second_word("sav  out.txt more", word, sizeof word));
  EXPECT_STREQ(word, "out.txt");
  EXPECT_TRUE(scan_second_word("sav averyveryverylongname", word, sizeof word));
  EXPECT_STREQ(word, "averyve") << "cut to the capacity";
}

// ---------------------------------------------------------------- answer_value

TEST(AnswerValue, Conversion) {
  struct Case {
    const char* answer;
    int16_t value;
  };
  const Case cases[] = {
      {"12abc\n", 12},
      {"abc\n", 0},
      {"\n", 0},
      {"", 0},
      {"   -3\n", -3},
      {"\t+4\n", 4},
      {"- 5\n", 0},
      {"+\n", 0},
      {"7", 7},
      {"0x1f\n", 0},
      {"  12 34\n", 12},
      {"99999999999999999999\n", 32767},
      {"-40000\n", -32768},
      // Only spaces and tabs are skipped before the sign.
      {" \v7\n", 0},
      {"\r7\n", 0},

  };
  for (const Case& c : cases) EXPECT_EQ(answer_value(c.answer), c.value) << '"' << c.answer << '"';
}

// ---------------------------------------------------------------- scan_points

struct PointsCase {
  const char* line;
  int count;
  Words words;  // words 0.. afterwards; kUnread where untouched
};

// Reads line into a buffer of 50 points pre-filled with kUnread.
// Both readers of points, the second from a line buffer whose bytes after
// the NUL are digits: they must agree.
Words points_of(const std::string& line, int& count) {
  Words w(100, kUnread);
  count = scan_points(line.c_str(), w.data(), 50);
  char buffer[512];
  std::memset(buffer, '7', sizeof buffer);
  std::memcpy(buffer, line.c_str(), std::min(line.size() + 1, sizeof buffer));
  buffer[sizeof buffer - 1] = '\0';
  Words by_words(100, kUnread);
  EXPECT_EQ(scan_points(buffer, sizeof buffer, by_words.data(), 50), count) << line;
  EXPECT_EQ(by_words, w) << line;
  return w;
}

TEST(ScanPoints, Lines) {
  const int16_t U = kUnread;
  const PointsCase cases[] = {

      {"lin 0,0 100,100 200,0", 3, {0, 0, 100, 100, 200, 0, U}},
      {"line 0,0 5,5", 2, {0, 0, 5, 5, U}},
      {"lin", 0, {U, U}},
      {"lin    ", 0, {U, U}},
      {"lin 0,0 5,5 ", 2, {0, 0, 5, 5, U}},
      {"lin   0,0   5,5", 2, {0, 0, 5, 5, U}},
      {"lin\t1,1\t2,2", 2, {1, 1, 2, 2, U}},
      {"lin 1,2,3 4,5", 2, {1, 2, 4, 5, U}},
      {"lin 10, 20 30,40", 1, {10, 20, 20, U}},  // the x of the failed point is stored
      {"lin 1 2 3,4", 0, {1, U}},
      {"lin -5,+7", 1, {-5, 7, U}},
      {"lin0,0 5,5", 1, {5, 5, U}},
      {"lin 10,20abc 7,8", 2, {10, 20, 7, 8, U}},
      {"lin 1,", 0, {1, U}},
      {"lin ,5 6,6", 0, {U, U}},
      {"lin 3,4 x 5,5", 1, {3, 4, U}},
      {"lin 99999999999999999999,-99999999999999999999 40000,-40000", 2, {32767, -32768, 32767, -32768, U}},
      {"lin 32767,32768 99999,00000 00001,123456 7,8", 4, {32767, 32767, 32767, 0, 1, 32767, 7, 8, U}},
      {"lin 1,2\v3,4\f5,6/ 7,8", 4, {1, 2, 3, 4, 5, 6, 7, 8, U}},
  };
  for (const PointsCase& c : cases) {
    int count = -1;
    const Words w = points_of(c.line, count);
    EXPECT_EQ(count, c.count) << c.line;
    EXPECT_EQ(Words(w.begin(), w.begin() + static_cast<std::ptrdiff_t>(c.words.size())), c.words) << c.line;
  }
}

TEST(ScanPoints, AtMostTheCapacity) {
  std::string line = "lin";
  for (int i = 0; i < 60; ++i) {
    line += ' ';
    line += std::to_string(i);
    line += ',';
    line += std::to_string(i + 1);
  }
  Words w(7, kUnread);
  EXPECT_EQ(scan_points(line.c_str(), w.data(), 3), 3);
  EXPECT_EQ(w, (Words{0, 1, 1, 2, 2, 3, kUnread}));
}

// Random lines of digits, signs, commas and blanks, the points read eight
// bytes at a time as they are read one at a time.
TEST(ScanPoints, ReadByWordsAsByCharacters) {
  std::mt19937 g(17);
  const char alphabet[] = "0123456789000000,,,,   -+\tx9";
  for (int i = 0; i < 20000; ++i) {
    std::string line = "lin ";
    const int n = std::uniform_int_distribution<int>(0, 120)(g);
    for (int k = 0; k < n; ++k) line += alphabet[std::uniform_int_distribution<size_t>(0, sizeof alphabet - 2)(g)];
    int count = -1;
    points_of(line, count);
  }
}

// The longest line the main loop hands over, made of points without blanks
// between them or of blanks alone: nothing is read beyond its end.
TEST(ScanPoints, FullLinesOfOddCharacters) {
  const std::string fills[] = {std::string(507, ','), std::string(507, ' '), std::string(507, '1'),
                               std::string(507, '-')};
  int count = -1;
  for (const std::string& fill : fills) {
    points_of("lin " + fill, count);
    EXPECT_EQ(count, 0);
  }
  std::string line = "lin";
  while (line.size() + 4 <= 511) line += " 1,1";
  points_of(line, count);
  EXPECT_EQ(count, 50);
}


// ---------------------------------------------------------------- read_number

// The shared number reader at its edges: the value and where it stopped.
TEST(ReadNumber, EdgesAndStops) {
  struct Case {
    std::string text;
    bool reads;
    int value;
    size_t stop;  // characters taken
  };
  const std::string nines(30, '9');
  const Case cases[] = {
      {"-32768", true, -32768, 6},
      {"32767", true, 32767, 5},
      {"32768", true, 32767, 5},
      {"-32769", true, -32768, 6},
      {"+5", true, 5, 2},
      {"-0", true, 0, 2},
      {"12abc", true, 12, 2},
      {"7,8", true, 7, 1},
      {nines, true, 32767, 30},
      {"-" + nines, true, -32768, 31},
      {std::string(28, '0') + "12", true, 12, 30},
      {"-", false, 0, 0},
      {"+", false, 0, 0},
      {"--1", false, 0, 0},
      {"+-1", false, 0, 0},
      {"- 1", false, 0, 0},
      {" 5", false, 0, 0},  // blanks are the caller's to skip
      {"\t5", false, 0, 0},
      {"", false, 0, 0},
      {"x1", false, 0, 0},
  };
  for (const Case& c : cases) {
    // Through both ends: the NUL, and a pointer one past the last character.
    for (bool bounded : {false, true}) {
      int16_t v = kUnread;
      const char* p = c.text.c_str();
      const char* after = bounded ? read_number(p, p + c.text.size(), v) : read_number(p, kAtNul, v);
      ASSERT_EQ(after != nullptr, c.reads) << '"' << c.text << '"';
      if (!c.reads) {
        EXPECT_EQ(v, kUnread) << '"' << c.text << '"';
        continue;
      }
      EXPECT_EQ(v, c.value) << '"' << c.text << '"';
      EXPECT_EQ(static_cast<size_t>(after - p), c.stop) << '"' << c.text << '"';
    }
  }
}

// A bounded text ends where it is told to, whatever follows in memory.
TEST(ReadNumber, StopsAtTheEndItIsGiven) {
  const char text[] = "12345";
  int16_t v = kUnread;
  EXPECT_EQ(read_number(text, text + 3, v), text + 3);
  EXPECT_EQ(v, 123);
  EXPECT_EQ(read_number(text, text, v), nullptr);
  const char sign[] = "-5";
  EXPECT_EQ(read_number(sign, sign + 1, v), nullptr) << "a sign with its digits cut off";
  EXPECT_EQ(v, 123);
}

// ---------------------------------------------------------------- blanks

TEST(Blanks, TheTwoSets) {
  for (int c = 0; c < 256; ++c) {
    const char ch = static_cast<char>(c);
    const bool white = c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
    EXPECT_EQ(is_blank(ch), white) << c;
    EXPECT_EQ(is_space_or_tab(ch), c == ' ' || c == '\t') << c;
  }
}


}  // namespace
}  // namespace vel
