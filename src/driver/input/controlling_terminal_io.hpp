#pragma once
// The controlling terminal (/dev/tty) behind the terminal source. It is the
// keyboard even when standard input is a pipe, and what it shows never mixes
// into standard output.

#include <optional>

#include "driver/input/terminal_io.hpp"
#include "platform/terminal.hpp"

namespace vel::driver::input {

class ControllingTerminalIo final : public TerminalIo {
 public:
  bool begin_raw() override;
  void end_raw() override;
  long read(unsigned char* bytes, size_t capacity, int timeout_ms) override;
  void write(const char* text, size_t length) override;

 private:
  int fd_ = -1;
  std::optional<platform::RawModeScope> raw_;
};

}  // namespace vel::driver::input
