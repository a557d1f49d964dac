#include "commands/arguments.hpp"

#include <array>
#include <cstring>

#include "core/interpreter.hpp"

namespace vel {

namespace {

// The C library's white space, looked up rather than compared six times:
// this runs for every character of every command line.
constexpr auto kBlanks = [] {
  std::array<bool, 256> t{};
  for (unsigned char c : {' ', '\t', '\n', '\r', '\v', '\f'}) t[c] = true;
  return t;
}();

inline bool blank(char c) { return kBlanks[static_cast<unsigned char>(c)]; }

}  // namespace

bool is_blank(char c) { return blank(c); }

namespace {

const char* skip_blanks(const char* p) {
  while (blank(*p)) ++p;
  return p;
}

const char* skip_word(const char* p) {
  while (*p != '\0' && !blank(*p)) ++p;
  return p;
}

// "%d" at p: blanks, an optional sign, at least one digit. Saturates instead
// of overflowing. Returns the position after the number, or nullptr.
const char* read_number(const char* p, int16_t& value) {
  p = skip_blanks(p);
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  unsigned digit = static_cast<unsigned char>(*p) - '0';
  if (digit > 9) return nullptr;
  int32_t v = 0;
  do {
    if (v < 40000) v = v * 10 + static_cast<int32_t>(digit);
    digit = static_cast<unsigned char>(*++p) - '0';
  } while (digit <= 9);
  if (negative) v = -v;
  value = static_cast<int16_t>(v < -32768 ? -32768 : v > 32767 ? 32767 : v);
  return p;
}

int scan(const char* line, const char* format, std::initializer_list<int16_t*> targets) {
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
      const char* after = read_number(p, v);
      if (after == nullptr || target == targets.end()) {
        failed = true;
      } else {
        **target++ = v;
        ++read;
        p = after;
      }
      f += 2;
    } else if (blank(*f)) {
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
  return scan(line, format, targets);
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

int16_t answer_value(const char* answer) {
  const char* p = answer;
  while (*p == ' ' || *p == '\t') ++p;
  int16_t v = 0;
  // Unlike "%d", the answer conversion does not skip line ends before the
  // sign; only spaces and tabs were skipped above.
  if (blank(*p)) return 0;
  return read_number(p, v) != nullptr ? v : 0;
}

int parse_points(Interpreter& in) {
  const char* p = in.main.line_buffer;
  int16_t* points = in.args.point_buffer;
  // Skips a word and the one blank that ends it; false when the line ends first.
  auto skip = [&p]() {
    p = skip_word(skip_blanks(p));
    if (*p == '\0') return false;
    ++p;
    return true;
  };
  if (!skip()) return 0;
  int k = 0;
  while (k < 50) {
    // "%d,%d", read directly: this is the hot path of long command files.
    const char* after = read_number(p, points[2 * k]);
    if (after == nullptr || *after != ',') break;
    const char* end = read_number(after + 1, points[2 * k + 1]);
    if (end == nullptr) break;
    ++k;
    // When no blank stood inside the point, the word it stands in runs on
    // from its end: the skip need not walk the digits again.
    if (!blank(*p) && !blank(after[1])) {
      p = skip_word(end);
      if (*p == '\0') break;
      ++p;
    } else if (!skip()) {
      break;
    }
  }
  return k;
}

int16_t prompt_int(Interpreter& in, const char* label) {
  in.console.print("%s : ", label);
  char answer[40] = {};
  if (!in.console.read_line(answer, sizeof answer)) return 0;
  return answer_value(answer);
}

void report_value(Interpreter& in, const char* label, int16_t value) {
  if (in.control.verbose == 0) return;
  in.console.flush();
  in.vdi.cursor_up();
  for (int i = 0; i < 40; ++i) in.vdi.cursor_right();
  in.vdi.erase_to_end_of_line();
  in.console.print("%s %d\n", label, value);
}

}  // namespace vel
