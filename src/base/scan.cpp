#include "base/scan.hpp"

#include <bit>
#include <cstdint>
#include <cstring>

namespace vel {

namespace {

const char* skip_blanks(const char* p) {
  while (is_blank(*p)) ++p;
  return p;
}

const char* skip_word(const char* p) {
  while (*p != '\0' && !is_blank(*p)) ++p;
  return p;
}

// "%d" at p: blanks, then the number.
const char* read_conversion(const char* p, int16_t& value) {
  return read_number(skip_blanks(p), kAtNul, value);
}

// read_number at p, the eight bytes from p readable: the digits found and
// summed as a word, with no branch on how many there are (the ends of
// numbers of three to five digits are too irregular to predict). Falls back
// to read_number for eight digits or more.
const char* read_number_in_word(const char* p, int16_t& value) {
  const char* digits = p + (*p == '+' || *p == '-');
  uint64_t w;
  std::memcpy(&w, digits, 8);
  if constexpr (std::endian::native != std::endian::little) return read_number(p, kAtNul, value);
  const uint64_t x = w ^ 0x3030303030303030ull;  // a digit byte becomes 0..9
  // The top bit of a byte is set where it is no digit; a byte past the first
  // such may be wrong, and is never looked at.
  const uint64_t not_digit = (x | (x + 0x7676767676767676ull)) & 0x8080808080808080ull;
  if (not_digit == 0) return read_number(p, kAtNul, value);
  const int n = std::countr_zero(not_digit) / 8;
  if (n == 0) return nullptr;
  // The n digits at the top, the first most significant, then pairs, fours
  // and eights of them summed.
  uint64_t v = x << (8 * (8 - n));
  v = (v * 10 + (v >> 8)) & 0x00FF00FF00FF00FFull;
  v = (v * 100 + (v >> 16)) & 0x0000FFFF0000FFFFull;
  v = (v * 10000 + (v >> 32)) & 0xFFFFFFFFull;
  const int64_t signed_v = *p == '-' ? -static_cast<int64_t>(v) : static_cast<int64_t>(v);
  value = static_cast<int16_t>(signed_v < -32768 ? -32768 : signed_v > 32767 ? 32767 : signed_v);
  return digits + n;
}

// "%d" at p as read_conversion, eight bytes at a time where limit allows.
const char* read_conversion_before(const char* p, const char* limit, int16_t& value) {
  p = skip_blanks(p);
  // The sign, then eight bytes.
  if (limit - p >= 9) return read_number_in_word(p, value);
  return read_number(p, kAtNul, value);
}

}  // namespace

int scan_numbers(const char* line, const char* format, std::initializer_list<int16_t*> targets) {
  auto target = targets.begin();
  int read = 0;
  const char* p = line;
  const char* f = format;
  bool failed = false;
  while (*f != '\0' && !failed) {
    if (f[0] == '%' && f[1] == 's') {
      p = skip_blanks(p);
      if (*p == '\0') failed = true;
      p = skip_word(p);
      f += 2;
    } else if (f[0] == '%' && f[1] == 'd') {
      int16_t v = 0;
      const char* after = read_conversion(p, v);
      if (after == nullptr || target == targets.end()) {
        failed = true;
      } else {
        **target++ = v;
        ++read;
        p = after;
      }
      f += 2;
    } else if (is_blank(*f)) {
      p = skip_blanks(p);
      ++f;
    } else {
      // A literal must stand exactly here; the end of the line never matches.
      if (*p != *f) {
        failed = true;
      } else {
        ++p;
      }
      ++f;
    }
  }
  return read;
}

bool scan_second_word(const char* line, char* word, size_t capacity) {
  const char* p = skip_blanks(line);
  if (*p == '\0') return false;
  p = skip_blanks(skip_word(p));
  if (*p == '\0' || capacity == 0) return false;
  const char* end = skip_word(p);
  size_t n = static_cast<size_t>(end - p);
  if (n > capacity - 1) n = capacity - 1;
  std::memcpy(word, p, n);
  word[n] = '\0';
  return true;
}

namespace {

// The digits at the start of the eight bytes from p, as x holds them (each
// byte xor '0'): how many (0 to 7), and their value, clamped.
struct WordDigits {
  int count;
  int16_t value;
};
inline WordDigits word_digits(const char* p) {
  uint64_t w;
  std::memcpy(&w, p, 8);
  const uint64_t x = w ^ 0x3030303030303030ull;
  const uint64_t not_digit = ((x | (x + 0x7676767676767676ull)) & 0x8080808080808080ull) | (uint64_t{1} << 63);
  const int n = std::countr_zero(not_digit) / 8;
  uint64_t v = n == 0 ? 0 : x << (8 * (8 - n));
  v = (v * 10 + (v >> 8)) & 0x00FF00FF00FF00FFull;
  v = (v * 100 + (v >> 16)) & 0x0000FFFF0000FFFFull;
  v = (v * 10000 + (v >> 32)) & 0xFFFFFFFFull;
  return {n, static_cast<int16_t>(v > 32767 ? 32767 : v)};
}

// The common point, digits, a comma, digits, then a blank or the line's end,
// read from two words of bytes (sixteen from p must be readable). Returns
// where the point ends, or nullptr for any other point, which the general
// reader then reads.
inline const char* plain_point(const char* p, int16_t& x, int16_t& y) {
  const WordDigits a = word_digits(p);
  if (a.count == 0 || p[a.count] != ',') return nullptr;
  const char* q = p + a.count + 1;
  const WordDigits b = word_digits(q);
  const char* end = q + b.count;
  if (b.count == 0 || (*end != '\0' && !is_blank(*end))) return nullptr;
  x = a.value;
  y = b.value;
  return end;
}

// scan_points, with the numbers read by read(p, value), and with kPlain the
// common points read whole where limit allows.
template <bool kPlain = false, class Read>
int scan_points_with(const char* line, int16_t* words, int max_points, Read&& read, const char* limit = nullptr) {
  const char* p = line;
  // Skips a word and the one blank that ends it; false when the line ends first.
  auto skip = [&p]() {
    p = skip_word(skip_blanks(p));
    if (*p == '\0') return false;
    ++p;
    return true;
  };
  if (!skip()) return 0;
  int k = 0;
  while (k < max_points) {
    if constexpr (kPlain) {
      if (limit - p >= 16) {
        if (const char* end = plain_point(p, words[2 * k], words[2 * k + 1])) {
          ++k;
          if (*end == '\0') break;
          p = end + 1;
          continue;
        }
      }
    }
    // "%d,%d", read directly: this is the hot path of long command files.
    const char* after = read(p, words[2 * k]);
    if (after == nullptr || *after != ',') break;
    const char* end = read(after + 1, words[2 * k + 1]);
    if (end == nullptr) break;
    ++k;
    // When no blank stood inside the point, the word it stands in runs on
    // from its end: the skip need not walk the digits again.
    if (!is_blank(*p) && !is_blank(after[1])) {
      p = skip_word(end);
      if (*p == '\0') break;
      ++p;
    } else if (!skip()) {
      break;
    }
  }
  return k;
}

}  // namespace

int scan_points(const char* line, int16_t* words, int max_points) {
  return scan_points_with(line, words, max_points, read_conversion);
}

int scan_points(const char* line, size_t readable, int16_t* words, int max_points) {
  const char* limit = line + readable;
  return scan_points_with<true>(
      line, words, max_points, [limit](const char* p, int16_t& v) { return read_conversion_before(p, limit, v); },
      limit);
}

int16_t answer_value(const char* answer) {
  const char* p = answer;
  // Unlike "%d", the answer does not skip line ends before the sign.
  while (is_space_or_tab(*p)) ++p;
  int16_t v = 0;  // without digits
  read_number(p, kAtNul, v);
  return v;
}

}  // namespace vel
