#pragma once
// The input script (VEL_INPUT): each line answers the next request-mode input,
// in the forms of reply_text.hpp; a string request takes the line as it
// stands, cut to the length asked for. The line end is "\n" or "\r\n". A line
// that does not fit its request ends the program (status 0) after naming the
// line on the error stream: running on with a script that has lost step with
// the requests would only answer the wrong questions.

#include <cstdio>
#include <memory>
#include <string_view>

#include "driver/input/input_source.hpp"

namespace vel::driver::input {

class ScriptSource final : public InputSource {
 public:
  // Reads in, which stays the caller's; bad lines are reported on err.
  ScriptSource(std::FILE* in, std::FILE* err) : in_(in), err_(err) {}
  // Opens the file at path; null, after a message on err, when it cannot.
  static std::unique_ptr<ScriptSource> open(const char* path, std::FILE* err);
  ~ScriptSource() override;
  ScriptSource(const ScriptSource&) = delete;
  ScriptSource& operator=(const ScriptSource&) = delete;

  bool locator(int16_t& x, int16_t& y, int16_t& key) override;
  bool number(DeviceClass device, int16_t& value) override;
  bool string(std::span<unsigned char> text, bool echo, size_t& length) override;

  long lines_read() const { return line_number_; }

 private:
  bool next_line(std::string_view& line);
  [[noreturn]] void misfit(DeviceClass device, const char* form, std::string_view line);

  std::FILE* in_;
  std::FILE* err_;
  bool owns_in_ = false;
  char* buffer_ = nullptr;  // getline's, grown as needed and kept
  size_t capacity_ = 0;
  long line_number_ = 0;
};

}  // namespace vel::driver::input
