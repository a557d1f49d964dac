/*
 * Answers requests from a stream, one line for each. The three request methods fetch their line
 * through next_line, whose view points into the one shared buffer_ and so holds only until the
 * next call. A used-up script or a failed read returns false; a line that does not parse goes to
 * misfit, which throws ProgramExit and does not return.
 */
#include "driver/input/script_source.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "driver/input/reply_text.hpp"
#include "platform/program_exit.hpp"

namespace vel::driver::input {

std::unique_ptr<ScriptSource> ScriptSource::open(const char* path, std::FILE* err) {
  std::FILE* f = std::fopen(path, "r");
  // A directory opens for reading but gives no line.
  struct stat st;
  if (f != nullptr && fstat(fileno(f), &st) == 0 && S_ISDIR(st.st_mode)) {
    std::fclose(f);
    f = nullptr;
    // The open itself succeeded, so the reason is set by hand for the message below, and after
    // fclose, which may change errno.
    errno = EISDIR;
  }
  if (f == nullptr) {
    std::fprintf(err, "vel: can't open the input script %s: %s\n", path, std::strerror(errno));
    return nullptr;
  }
  auto source = std::make_unique<ScriptSource>(f, err);
  source->owns_in_ = true;
  return source;
}

ScriptSource::~ScriptSource() {
  if (owns_in_) std::fclose(in_);
}

bool ScriptSource::next_line(DeviceClass device, std::string_view& line) {
  if (read_failed_) return false;
  size_t length = 0;
  bool too_long = false;
  int c;
  while ((c = getc_unlocked(in_)) != EOF && c != '\n') {
    // A line of 4096 bytes plus "\r" fills buffer_ exactly and still passes once the "\r" is
    // dropped; one more byte before the "\n" makes it too long.
    if (length == sizeof buffer_) {
      too_long = true;  // the rest is never read
      break;
    }
    buffer_[length++] = static_cast<char>(c);
  }
  // A last line without a line end reaches EOF with length above 0 and still counts. An empty line
  // stops at "\n" instead, so it is an answer and not the end of the script.
  if (c == EOF && length == 0) {
    if (std::ferror(in_)) {
      read_failed_ = true;
      std::fprintf(err_, "vel: cannot read the input script: %s\n", std::strerror(errno));
    }
    return false;
  }
  ++line_number_;
  if (length > 0 && buffer_[length - 1] == '\r' && !too_long) --length;
  line = std::string_view(buffer_, length);
  static_assert(kLongestScriptLine == 4096, "the message names the bound");
  if (too_long || length > kLongestScriptLine) misfit(device, "a line of at most 4096 bytes", line);
  return true;
}

void ScriptSource::misfit(DeviceClass device, const char* form, std::string_view line) {
  // Show at most 60 characters, control bytes as '?', so that a binary line
  // cannot garble the terminal.
  char shown[64];
  size_t n = 0;
  for (; n < line.size() && n < 60; ++n) {
    const unsigned char c = static_cast<unsigned char>(line[n]);
    shown[n] = c < 0x20 || c == 0x7F ? '?' : static_cast<char>(c);
  }
  shown[n] = '\0';
  // next_line has already counted this line, so the number is its own, from 1. A line of 61 bytes
  // shows 60 and the dots.
  std::fprintf(err_, "vel: input script line %ld does not fit the %s request (%s): \"%s%s\"\n", line_number_,
               device_name(device), form, shown, line.size() > n ? "..." : "");
  std::fflush(err_);
  throw ProgramExit{0};
}

bool ScriptSource::locator(int16_t& x, int16_t& y, int16_t& key) {
  std::string_view line;
  if (!next_line(DeviceClass::locator, line)) return false;
  if (!parse_locator_reply(line, x, y, key)) misfit(DeviceClass::locator, "X,Y KEY", line);
  return true;
}

bool ScriptSource::number(DeviceClass device, int16_t& value) {
  std::string_view line;
  if (!next_line(device, line)) return false;
  if (!parse_number_reply(line, value)) misfit(device, "a decimal number", line);
  return true;
}

// Nothing is echoed: nobody typed the line.
bool ScriptSource::string(std::span<unsigned char> text, bool, size_t& length) {
  std::string_view line;
  if (!next_line(DeviceClass::string, line)) return false;
  // With room for 10 bytes, a line of 25 gives its first 10; the other 15 are dropped, and the
  // next request starts on a new line.
  length = line.size() < text.size() ? line.size() : text.size();
  if (length > 0) std::memcpy(text.data(), line.data(), length);
  return true;
}

}  // namespace vel::driver::input
