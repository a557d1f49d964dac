#include "driver/view/browser/listen_address.hpp"

#include <string_view>

namespace vel::driver::browser {
namespace {

// Decimal digits without a leading zero, at most high.
bool decimal(std::string_view s, int high, int& out) {
  // Five digits are at most 99999, so the sum below cannot overflow an int.
  if (s.empty() || s.size() > 5 || (s[0] == '0' && s.size() > 1)) return false;
  int v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  if (v > high) return false;
  out = v;
  return true;
}

bool dotted_quad(std::string_view s) {
  for (int part = 0; part < 4; ++part) {
    const size_t dot = part < 3 ? s.find('.') : s.size();
    int octet = 0;
    // The fourth part is all that is left, so "1.2.3.4.5" fails here on "4.5".
    if (dot == std::string_view::npos || !decimal(s.substr(0, dot), 255, octet)) return false;
    s = s.substr(dot == s.size() ? dot : dot + 1);
  }
  return s.empty();
}

}  // namespace

bool ListenAddress::loopback() const { return address.starts_with("127."); }

bool read_listen_address(const char* text, ListenAddress& out) {
  out = ListenAddress{};
  if (text == nullptr) return true;
  const std::string_view t = text;
  const size_t colon = t.rfind(':');
  const std::string_view port = colon == std::string_view::npos ? t : t.substr(colon + 1);
  if (!decimal(port, 65535, out.port) || out.port == 0) return false;
  if (colon == std::string_view::npos) return true;
  const std::string_view address = t.substr(0, colon);
  if (address == "localhost") return true;
  if (!dotted_quad(address)) return false;
  out.address = address;
  return true;
}

}  // namespace vel::driver::browser
