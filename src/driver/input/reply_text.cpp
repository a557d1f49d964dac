/*
 * Parses one line of reply text into a number or a locator answer of the form x,y key. Each parser
 * moves an index along the text, skipping blanks between the parts, and refuses the line if
 * anything is left over. Results are gathered in locals and stored only on success, so a refused
 * line leaves the caller's values untouched.
 */
#include "driver/input/reply_text.hpp"

#include "base/scan.hpp"

namespace vel::driver::input {

namespace {

size_t skip_blanks(std::string_view s, size_t i) {
  while (i < s.size() && is_space_or_tab(s[i])) ++i;
  return i;
}

// A number at s[i]; advances i past it.
bool take_number(std::string_view s, size_t& i, int16_t& out) {
  const char* after = read_number(s.data() + i, s.data() + s.size(), out);
  if (after == nullptr) return false;
  i = static_cast<size_t>(after - s.data());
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
  // At least one blank must separate y from the key, and a key must follow.
  if (i == after_y || i >= text.size()) return false;
  // "#" alone is the key "#"; "#" followed by a number is a key code.
  size_t code = i + 1;
  // "10,20 #65" and "10,20 A" both give key 65. The number is tried at code, a copy of the
  // position, so that a lone "#" can still be taken as a character from i.
  if (text[i] == '#' && take_number(text, code, k)) {
    i = code;
  } else {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 0x21 || c > 0x7E) return false;
    k = static_cast<int16_t>(c);
    ++i;
  }
  // Only one key is accepted: "10,20 AB" stops at B and is refused.
  if (skip_blanks(text, i) != text.size()) return false;
  x = px;
  y = py;
  key = k;
  return true;
}

}  // namespace vel::driver::input
