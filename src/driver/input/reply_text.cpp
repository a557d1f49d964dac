#include "driver/input/reply_text.hpp"

namespace vel::driver::input {

namespace {

bool blank(char c) { return c == ' ' || c == '\t'; }

size_t skip_blanks(std::string_view s, size_t i) {
  while (i < s.size() && blank(s[i])) ++i;
  return i;
}

// A signed decimal number at s[i]; advances i past it. The magnitude stops
// growing once it is past the 16-bit range, so forty digits cannot overflow.
bool take_number(std::string_view s, size_t& i, int16_t& out) {
  size_t j = i;
  bool negative = false;
  if (j < s.size() && (s[j] == '+' || s[j] == '-')) negative = s[j++] == '-';
  if (j >= s.size() || s[j] < '0' || s[j] > '9') return false;
  int32_t magnitude = 0;
  for (; j < s.size() && s[j] >= '0' && s[j] <= '9'; ++j) {
    if (magnitude <= 32768) magnitude = magnitude * 10 + (s[j] - '0');
  }
  const int32_t v = negative ? -magnitude : magnitude;
  out = static_cast<int16_t>(v < -32768 ? -32768 : v > 32767 ? 32767 : v);
  i = j;
  return true;
}

}  // namespace

bool is_blank(std::string_view text) { return skip_blanks(text, 0) == text.size(); }

bool parse_number_reply(std::string_view text, int16_t& value) {
  size_t i = skip_blanks(text, 0);
  int16_t v = 0;
  if (!take_number(text, i, v) || skip_blanks(text, i) != text.size()) return false;
  value = v;
  return true;
}

bool parse_locator_reply(std::string_view text, int16_t& x, int16_t& y, int16_t& key) {
  int16_t px = 0, py = 0, k = 0;
  size_t i = skip_blanks(text, 0);
  if (!take_number(text, i, px)) return false;
  i = skip_blanks(text, i);
  if (i >= text.size() || text[i] != ',') return false;
  i = skip_blanks(text, i + 1);
  if (!take_number(text, i, py)) return false;
  const size_t after_y = i;
  i = skip_blanks(text, i);
  if (i == after_y || i >= text.size()) return false;
  // "#" alone is the key "#"; "#" followed by a number is a key code.
  size_t code = i + 1;
  if (text[i] == '#' && take_number(text, code, k)) {
    i = code;
  } else {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 0x21 || c > 0x7E) return false;
    k = static_cast<int16_t>(c);
    ++i;
  }
  if (skip_blanks(text, i) != text.size()) return false;
  x = px;
  y = py;
  key = k;
  return true;
}

}  // namespace vel::driver::input
