#pragma once
// The terminal as the terminal source needs it: raw mode for one request,
// bytes in with a time limit, bytes out. Tests put a scripted one in its place.

#include <cstddef>

namespace vel::driver::input {

class TerminalIo {
 public:
  virtual ~TerminalIo() = default;
  // Raw mode (no line editing, no echo) until end_raw; false when there is
  // no terminal.
  virtual bool begin_raw() = 0;
  virtual void end_raw() = 0;
  // Waits up to timeout_ms (-1: for ever) for bytes; returns how many it
  // stored, 0 when none came in time, -1 when the terminal is gone.
  virtual long read(unsigned char* bytes, size_t capacity, int timeout_ms) = 0;
  virtual void write(const char* text, size_t length) = 0;
};

}  // namespace vel::driver::input
