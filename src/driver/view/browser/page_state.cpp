/*
 * Builds the state message by appending to the caller's string from front to back. Every field is
 * written whatever the state holds, with null or an empty list where there is nothing to show. All
 * text goes through append_string(), which does the quoting and keeps the output valid UTF-8.
 */
#include "driver/view/browser/page_state.hpp"

#include <algorithm>
#include <cstdio>
#include <string_view>

namespace vel::driver::browser {
namespace {

// The length of the well-formed UTF-8 sequence of more than one byte at the
// start of s, 0 when there is none.
size_t utf8_sequence(std::string_view s) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
  const unsigned char b = byte(0);
  // C0 and C1 could only start overlong forms and F5 upward lies beyond U+10FFFF, so neither
  // counts as a lead byte; nor does a stray continuation byte, 80 to BF.
  const size_t n = b >= 0xC2 && b <= 0xDF ? 2 : b >= 0xE0 && b <= 0xEF ? 3 : b >= 0xF0 && b <= 0xF4 ? 4 : 0;
  if (n == 0 || s.size() < n) return 0;
  for (size_t i = 1; i < n; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return 0;
  }
  // Neither an overlong form, nor a surrogate, nor beyond U+10FFFF.
  const unsigned char c = byte(1);
  if ((b == 0xE0 && c < 0xA0) || (b == 0xED && c > 0x9F) || (b == 0xF0 && c < 0x90) || (b == 0xF4 && c > 0x8F)) {
    return 0;
  }
  return n;
}

void append_string(std::string& out, std::string_view s) {
  out += '"';
  for (size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c >= 0x20 && c < 0x80) {
      out += static_cast<char>(c);
    } else if (const size_t n = c >= 0x80 ? utf8_sequence(s.substr(i)) : 0; n > 0) {
      out.append(s.substr(i, n));
      i += n;
      continue;
    } else {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
      out += escaped;
    }
    ++i;
  }
  out += '"';
}

void append_number(std::string& out, int v) {
  char digits[16];
  std::snprintf(digits, sizeof digits, "%d", v);
  out += digits;
}

void append_point(std::string& out, PicturePoint p) {
  append_number(out, p.x);
  out += ',';
  append_number(out, p.y);
}

void append_overlay(std::string& out, const Overlay& o) {
  out += "{\"path\":[";
  // A negative count gives an empty path and one too large stops at kMaxVertices. Points are
  // written flat: (1,2) and (3,4) become [1,2,3,4].
  const int n = std::clamp(o.vertices, 0, Overlay::kMaxVertices);
  for (int i = 0; i < n; ++i) {
    if (i > 0) out += ',';
    append_point(out, o.path[i]);
  }
  out += o.closed ? "],\"closed\":true,\"circle\":" : "],\"closed\":false,\"circle\":";
  if (o.circle) {
    out += '[';
    append_point(out, o.centre);
    out += ',';
    append_number(out, o.radius);
    out += ']';
  } else {
    out += "null";
  }
  out += '}';
}

}  // namespace

void write_state_json(const PageState& state, std::string& out) {
  out.clear();
  out += "{\"status\":";
  append_string(out, state.status);
  out += ",\"cross\":[";
  // Follows what has been written, not the index: with only the second crosshair shown, no comma
  // may come before it.
  bool first = true;
  for (int i = 0; i < 2; ++i) {
    if (!state.cross_shown[i]) continue;
    out += first ? "[" : ",[";
    first = false;
    append_point(out, state.cross[i]);
    out += ']';
  }
  out += "],\"overlay\":";
  if (state.overlay_shown) {
    append_overlay(out, state.overlay);
  } else {
    out += "null";
  }
  out += ",\"downloads\":[";
  first = true;
  for (size_t slot = 0; slot < state.downloads.size(); ++slot) {
    // Empty slots are skipped but not renumbered, so a file in slot 1 keeps that number when slot
    // 0 is empty.
    if (state.downloads[slot].empty()) continue;
    out += first ? "{\"slot\":" : ",{\"slot\":";
    first = false;
    append_number(out, static_cast<int>(slot));
    out += ",\"name\":";
    append_string(out, state.downloads[slot]);
    out += '}';
  }
  out += state.ended ? "],\"ended\":true}" : "],\"ended\":false}";
}

}  // namespace vel::driver::browser
