#include "base/scan.hpp"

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

int scan_points(const char* line, int16_t* words, int max_points) {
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
    // "%d,%d", read directly: this is the hot path of long command files.
    const char* after = read_conversion(p, words[2 * k]);
    if (after == nullptr || *after != ',') break;
    const char* end = read_conversion(after + 1, words[2 * k + 1]);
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

int16_t answer_value(const char* answer) {
  const char* p = answer;
  // Unlike "%d", the answer does not skip line ends before the sign.
  while (is_space_or_tab(*p)) ++p;
  int16_t v = 0;  // without digits
  read_number(p, kAtNul, v);
  return v;
}

}  // namespace vel
