/*
 * Gets the token a page must present, either by hex-encoding random bytes or by trimming and
 * checking a file's first line. The random source is passed in as a function, and system_random is
 * the one backed by the kernel. Both routes report failure by returning false, but only the file
 * route prints a reason.
 */
#include "driver/view/browser/browser_token.hpp"

#include <sys/random.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace vel::driver::browser {
namespace {

constexpr size_t kTokenMax = 128;
constexpr size_t kTokenBytes = 16;

bool token_character(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
         c == '~' || c == '-';
}

bool blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

}  // namespace

bool system_random(unsigned char* bytes, size_t n) {
  size_t got = 0;
  while (got < n) {
    // May deliver fewer bytes than asked, so the loop continues from got.
    const ssize_t r = getrandom(bytes + got, n - got, 0);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    got += static_cast<size_t>(r);
  }
  return true;
}

bool fresh_token(RandomSource random, std::string& token) {
  unsigned char bytes[kTokenBytes];
  // On failure token keeps its old value.
  if (!random(bytes, sizeof bytes)) return false;
  static constexpr char kHex[] = "0123456789abcdef";
  token.clear();
  for (unsigned char b : bytes) {
    // High nibble first: 0x3f becomes "3f", so 16 bytes give 32 characters.
    token += kHex[b >> 4];
    token += kHex[b & 15];
  }
  return true;
}

bool is_token(const std::string& text) {
  return !text.empty() && text.size() <= kTokenMax && std::all_of(text.begin(), text.end(), token_character);
}

bool read_token_file(const char* path, std::FILE* err, std::string& token) {
  std::FILE* f = std::fopen(path, "r");
  if (f == nullptr) {
    std::fprintf(err, "vel: --token %s: %s\n", path, std::strerror(errno));
    return false;
  }
  // A line longer than any token is read only as far as shows it is one.
  std::string line;
  for (int c; line.size() <= kTokenMax + 64 && (c = std::getc(f)) != EOF && c != '\n';) line += static_cast<char>(c);
  // errno is saved before fclose can overwrite it.
  const int error = std::ferror(f) != 0 ? errno : 0;
  std::fclose(f);
  if (error != 0) {
    std::fprintf(err, "vel: --token %s: %s\n", path, std::strerror(error));
    return false;
  }
  const auto first = std::find_if_not(line.begin(), line.end(), blank);
  // The backward search stops at first, so an all-blank line yields an empty token, which is_token
  // refuses.
  const auto last = std::find_if_not(line.rbegin(), std::make_reverse_iterator(first), blank).base();
  token.assign(first, last);
  if (!is_token(token)) {
    std::fprintf(err, "vel: --token %s: its first line is not a token of 1 to 128 letters, digits and . _ ~ -\n", path);
    return false;
  }
  return true;
}

}  // namespace vel::driver::browser
