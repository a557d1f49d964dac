#include "driver/settings.hpp"

#include <cstdlib>
#include <mutex>
#include <string>

namespace vel::driver {
namespace {

// Digits only, no sign, no overflow past kMaxSide * 10.
bool read_side(const char*& s, int& out) {
  if (*s < '0' || *s > '9') return false;
  long v = 0;
  while (*s >= '0' && *s <= '9') {
    v = v * 10 + (*s++ - '0');
    if (v > 10L * kMaxSide) return false;
  }
  out = static_cast<int>(v);
  return true;
}

bool parse_size(const char* s, int& w, int& h) {
  if (!read_side(s, w) || (*s != 'x' && *s != 'X')) return false;
  ++s;
  if (!read_side(s, h) || *s != '\0') return false;
  return w >= kMinSide && w <= kMaxSide && h >= kMinSide && h <= kMaxSide;
}

// Every session of one program (a batch's files, a watch's runs, the test
// page's two) reads the same size: what is wrong with it is said once.
bool said_before(const char* size) {
  static std::mutex lock;
  static std::string said;
  const std::lock_guard<std::mutex> hold(lock);
  if (said == size) return true;
  said = size;
  return false;
}

}  // namespace

Settings parse_settings(const char* size, const char* output, const char* profile, std::FILE* diagnostics,
                        const char* size_named) {
  Settings s;
  if (size != nullptr && *size != '\0') {
    int w = 0, h = 0;
    if (parse_size(size, w, h)) {
      s.width = w;
      s.height = h;
    } else if (diagnostics != nullptr && !said_before(size)) {
      std::fprintf(diagnostics, "vel: %s%s is not WxH with sides %d to %d; using %dx%d\n", size_named, size, kMinSide,
                   kMaxSide, kDefaultWidth, kDefaultHeight);
    }
  }
  if (output != nullptr && *output != '\0') s.output = output;
  s.profile = profile != nullptr && *profile != '\0' && *profile != '0';
  return s;
}

Settings settings_from_environment(std::FILE* diagnostics) {
  return parse_settings(std::getenv("VEL_SIZE"), std::getenv("VEL_OUTPUT"), std::getenv("VEL_PROFILE"), diagnostics);
}

}  // namespace vel::driver
