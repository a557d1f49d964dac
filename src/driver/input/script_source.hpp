#pragma once
// The input script (VEL_INPUT): each line answers the next request-mode input,
// in the forms of reply_text.hpp; a string request takes the line as it
// stands, cut to the length asked for. The line end is "\n" or "\r\n". A line
// that does not fit its request ends the program (status 0) after naming the
// line on the error stream: running on with a script that has lost step with
// the requests would only answer the wrong questions. A line longer than
// kLongestScriptLine fits no request, and no more of it is read: a script
// such as /dev/zero is one endless line.

#include <cstdio>
#include <memory>
#include <string_view>

#include "driver/input/input_source.hpp"

namespace vel::driver::input {

inline constexpr size_t kLongestScriptLine = 4096;  // bytes, without the line end

class ScriptSource final : public InputSource {
 public:
  // Reads in, which stays the caller's; bad lines and a failed read are
  // reported on err.
  ScriptSource(std::FILE* in, std::FILE* err) : in_(in), err_(err) {}
  // Opens the file at path; null, after a message on err, when it cannot or
  // when it is a directory.
  static std::unique_ptr<ScriptSource> open(const char* path, std::FILE* err);
  ~ScriptSource() override;
  ScriptSource(const ScriptSource&) = delete;
  ScriptSource& operator=(const ScriptSource&) = delete;

  bool locator(int16_t& x, int16_t& y, int16_t& key) override;
  bool number(DeviceClass device, int16_t& value) override;
  bool string(std::span<unsigned char> text, bool echo, size_t& length) override;

  long lines_read() const { return line_number_; }

 private:
  // The next line for a request of device; false when the script is used up.
  bool next_line(DeviceClass device, std::string_view& line);
  [[noreturn]] void misfit(DeviceClass device, const char* form, std::string_view line);

  std::FILE* in_;
  std::FILE* err_;
  bool owns_in_ = false;
  bool read_failed_ = false;  // reported once; the script is used up then
  long line_number_ = 0;
  char buffer_[kLongestScriptLine + 1];  // room for a "\r" before the "\n"
};

}  // namespace vel::driver::input
