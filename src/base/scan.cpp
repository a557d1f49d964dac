#include "base/scan.hpp"

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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
const char* read_conversion(const char* p, int16_t& value) { return read_number(skip_blanks(p), kAtNul, value); }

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

#if defined(__SSE2__)

// The weights of the digit bytes of a point of digits, a comma and digits,
// by the counts of digits (1 to 5): x's weights over bytes 0 to 7, y's over
// bytes 0 to 15, zero wherever the other number, the comma or what follows
// stands. A row is 64 bytes, so that finding it is a shift.
struct alignas(64) PointWeights {
  int16_t x[8];
  int16_t y[16];
};
constexpr int kMostPlainDigits = 5;  // 10^4 is the largest weight a word holds
constexpr int kWeightRows = 8;       // rows a count of x digits, at least kMostPlainDigits + 1
constexpr auto kPointWeights = [] {
  std::array<PointWeights, kWeightRows * kWeightRows> t{};
  for (int nx = 1; nx <= kMostPlainDigits; ++nx) {
    for (int ny = 1; ny <= kMostPlainDigits; ++ny) {
      PointWeights& w = t[static_cast<size_t>(nx * kWeightRows + ny)];
      int16_t weight = 1;
      for (int i = nx - 1; i >= 0; --i, weight = static_cast<int16_t>(weight * 10)) w.x[i] = weight;
      weight = 1;
      for (int i = nx + ny; i > nx; --i, weight = static_cast<int16_t>(weight * 10)) w.y[i] = weight;
    }
  }
  return t;
}();

// The common point, one to five digits, a comma and one to five digits,
// read whole from the sixteen bytes at p: the digits found with one compare
// and summed by their weights. Stores x and y at xy and returns where the
// point ends, or returns nullptr for any other text, which the general
// reader then reads.
inline const char* digits_point(const char* p, int16_t* xy) {
  const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const __m128i d = _mm_sub_epi8(bytes, _mm_set1_epi8('0'));
  const __m128i is_digit = _mm_cmpeq_epi8(_mm_min_epu8(d, _mm_set1_epi8(9)), d);
  // Bits 16 and up are set, so neither count below looks at a zero.
  const unsigned not_digit = ~static_cast<unsigned>(_mm_movemask_epi8(is_digit));
  const unsigned nx = static_cast<unsigned>(__builtin_ctz(not_digit));
  if (nx - 1 >= unsigned{kMostPlainDigits} || p[nx] != ',') return nullptr;
  const unsigned ny = static_cast<unsigned>(__builtin_ctz(not_digit >> (nx + 1)));
  if (ny - 1 >= unsigned{kMostPlainDigits}) return nullptr;
  const PointWeights& w = kPointWeights[nx * kWeightRows + ny];
  const __m128i zero = _mm_setzero_si128();
  const __m128i low = _mm_unpacklo_epi8(d, zero), high = _mm_unpackhi_epi8(d, zero);
  const __m128i sx = _mm_madd_epi16(low, _mm_load_si128(reinterpret_cast<const __m128i*>(w.x)));
  const __m128i sy = _mm_add_epi32(_mm_madd_epi16(low, _mm_load_si128(reinterpret_cast<const __m128i*>(w.y))),
                                   _mm_madd_epi16(high, _mm_load_si128(reinterpret_cast<const __m128i*>(w.y + 8))));
  // The four partial sums of each, x in the even lanes and y in the odd.
  __m128i s = _mm_add_epi32(_mm_unpacklo_epi32(sx, sy), _mm_unpackhi_epi32(sx, sy));
  s = _mm_add_epi32(s, _mm_shuffle_epi32(s, _MM_SHUFFLE(3, 2, 3, 2)));
  // Five digits may pass 32767: the saturating pack is the clamp.
  const int32_t packed = _mm_cvtsi128_si32(_mm_packs_epi32(s, s));
  std::memcpy(xy, &packed, sizeof packed);
  return p + nx + 1 + ny;
}

// One to five digits at p, read whole from the sixteen bytes there as
// digits_point reads x; nullptr for any other text.
inline const char* digits_number(const char* p, int16_t& value) {
  const __m128i d = _mm_sub_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), _mm_set1_epi8('0'));
  const __m128i is_digit = _mm_cmpeq_epi8(_mm_min_epu8(d, _mm_set1_epi8(9)), d);
  const unsigned n = static_cast<unsigned>(__builtin_ctz(~static_cast<unsigned>(_mm_movemask_epi8(is_digit))));
  if (n - 1 >= unsigned{kMostPlainDigits}) return nullptr;
  const PointWeights& w = kPointWeights[n * kWeightRows + 1];
  __m128i s = _mm_madd_epi16(_mm_unpacklo_epi8(d, _mm_setzero_si128()),
                             _mm_load_si128(reinterpret_cast<const __m128i*>(w.x)));
  s = _mm_add_epi32(s, _mm_shuffle_epi32(s, _MM_SHUFFLE(3, 2, 3, 2)));
  s = _mm_add_epi32(s, _mm_shuffle_epi32(s, _MM_SHUFFLE(1, 1, 1, 1)));
  const int32_t v = _mm_cvtsi128_si32(s);
  value = static_cast<int16_t>(v > 32767 ? 32767 : v);
  return p + n;
}

#else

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

// Digits, a comma and digits read from two words of bytes (sixteen from p
// must be readable), stored at xy; nullptr for any other text.
inline const char* digits_point(const char* p, int16_t* xy) {
  if constexpr (std::endian::native != std::endian::little) return nullptr;
  const WordDigits a = word_digits(p);
  if (a.count == 0 || p[a.count] != ',') return nullptr;
  const WordDigits b = word_digits(p + a.count + 1);
  // Seven digits may be the start of more.
  if (b.count == 0 || b.count == 7) return nullptr;
  xy[0] = a.value;
  xy[1] = b.value;
  return p + a.count + 1 + b.count;
}

// Read by read_number_in_word instead.
inline const char* digits_number(const char*, int16_t&) { return nullptr; }

#endif

// The common point of a point list, digits_point then a blank or the line's
// end. Returns where the point ends, or nullptr; xy may then be written
// already, with the two values the general reader stores again.
inline const char* plain_point(const char* p, int16_t* xy) {
  const char* end = digits_point(p, xy);
  if (end == nullptr || (*end != '\0' && !is_blank(*end))) return nullptr;
  return end;
}

// scan_numbers, with limit the end of what may be read (nullptr: the NUL).
// Up to it, a "%d,%d" of plain digits is read as one point, and a "%d" of
// plain digits whole or else eight bytes at a time.
int scan_format(const char* line, const char* limit, const char* format, std::initializer_list<int16_t*> targets) {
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
      const char* q = limit != nullptr && target != targets.end() ? skip_blanks(p) : nullptr;
      if (q != nullptr && limit - q >= 16) {
        int16_t xy[2];
        const char* after = nullptr;
        if (f[2] == ',' && f[3] == '%' && f[4] == 'd' && targets.end() - target >= 2 &&
            (after = digits_point(q, xy)) != nullptr) {
          **target++ = xy[0];
          **target++ = xy[1];
          read += 2;
          p = after;
          f += 5;
          continue;
        }
        if ((after = digits_number(q, xy[0])) != nullptr) {
          **target++ = xy[0];
          ++read;
          p = after;
          f += 2;
          continue;
        }
      }
      int16_t v = 0;
      const char* after = limit != nullptr ? read_conversion_before(p, limit, v) : read_conversion(p, v);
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

}  // namespace

int scan_numbers(const char* line, const char* format, std::initializer_list<int16_t*> targets) {
  return scan_format(line, nullptr, format, targets);
}

int scan_numbers(const char* line, size_t readable, const char* format, std::initializer_list<int16_t*> targets) {
  return scan_format(line, line + readable, format, targets);
}

namespace {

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
  if constexpr (kPlain) {
    // The plain points one after the other, until one is not or sixteen
    // bytes are no longer readable; the general reader goes on from there.
    // The skip leaves p past line, so a line too short reads nothing here.
    const char* const last_whole = limit - line >= 16 ? limit - 16 : line;
    while (k < max_points && p <= last_whole) {
      const char* end = plain_point(p, words + 2 * k);
      if (end == nullptr) break;
      ++k;
      if (*end == '\0') return k;
      p = end + 1;
    }
  }
  while (k < max_points) {
    if constexpr (kPlain) {
      if (limit - p >= 16) {
        if (const char* end = plain_point(p, words + 2 * k)) {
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
