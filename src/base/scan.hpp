#pragma once
// The line scanner: how command lines, console answers and input replies are
// read, with no knowledge of who reads them.
//
// Command lines are read the way standard formatted input reads them with
// formats made of "%s", "%d", blanks and commas: "%s" takes a word, "%d"
// skips blanks and reads an optional sign and digits, a blank matches any run
// of blanks, a comma must stand exactly where the previous number ends, and
// reading stops at the first conversion that fails. Blanks there are the C
// library's white space. Every number, wherever it is read, is clamped to
// -32768..32767.

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>

namespace vel {

namespace scan_detail {
// Looked up rather than compared six times: this runs for every character of
// every command line.
inline constexpr auto kBlanks = [] {
  std::array<bool, 256> t{};
  for (unsigned char c : {' ', '\t', '\n', '\r', '\v', '\f'}) t[c] = true;
  return t;
}();
}  // namespace scan_detail

// The C library's white space: the blanks of command lines.
inline bool is_blank(char c) { return scan_detail::kBlanks[static_cast<unsigned char>(c)]; }

// The blanks of console answers and input replies.
constexpr bool is_space_or_tab(char c) { return c == ' ' || c == '\t'; }

// The end of a NUL-terminated text for read_number. It needs no test: the
// NUL is neither a sign nor a digit, so no reading passes it.
struct AtNul {};
inline constexpr AtNul kAtNul{};

constexpr bool before_end(const char* p, const char* end) { return p < end; }
constexpr bool before_end(const char*, AtNul) { return true; }

// An optional sign and decimal digits at p, up to end (a pointer past the
// last character, or kAtNul): the one number reader of command lines,
// answers and replies. Blanks before it are the caller's to skip. Clamps to
// -32768..32767. Returns the position after the last digit, or nullptr,
// leaving value unchanged, when no digit follows the sign.
template <class End>
constexpr const char* read_number(const char* p, End end, int16_t& value) {
  bool negative = false;
  if (before_end(p, end) && (*p == '+' || *p == '-')) negative = *p++ == '-';
  if (!before_end(p, end)) return nullptr;
  unsigned digit = static_cast<unsigned char>(*p) - '0';
  if (digit > 9) return nullptr;
  int32_t v = 0;
  do {
    // Growth stops once past the range, so any number of digits fits.
    if (v < 40000) v = v * 10 + static_cast<int32_t>(digit);
    ++p;
  } while (before_end(p, end) && (digit = static_cast<unsigned char>(*p) - '0') <= 9);
  if (negative) v = -v;
  value = static_cast<int16_t>(v < -32768 ? -32768 : v > 32767 ? 32767 : v);
  return p;
}

// Reads line by format, whose first conversion must be the "%s" that skips
// the command word and whose others are "%d". Each "%d" fills the next
// target; a target whose value is not read is left as it was. Returns the
// number of "%d" values read.
int scan_numbers(const char* line, const char* format, std::initializer_list<int16_t*> targets);
// The same, from a line that may be read readable bytes far (its buffer, at
// least to its NUL): the plain numbers and points there are read whole.
int scan_numbers(const char* line, size_t readable, const char* format, std::initializer_list<int16_t*> targets);

// "%s %s": copies the second word of line into word (capacity bytes, cut to
// fit). Returns false, leaving word unchanged, when the line holds none.
bool scan_second_word(const char* line, char* word, size_t capacity);

// The points after the command word of line, each "%d,%d" read from the start
// of its word, into words (x, y, x, y, ...); at most max_points. Stops at the
// first point that does not read, whose x alone may already be stored.
// Returns how many points were read.
int scan_points(const char* line, int16_t* words, int max_points);
// The same, from a line that may be read readable bytes far (its buffer, at
// least to its NUL): numbers with eight bytes ahead are read eight bytes at
// a time.
int scan_points(const char* line, size_t readable, int16_t* words, int max_points);

// The value of an answer line: spaces and tabs, an optional sign, digits; 0
// without digits.
int16_t answer_value(const char* answer);

}  // namespace vel
