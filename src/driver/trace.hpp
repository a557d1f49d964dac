#pragma once
// The request trace: one line per request, appended and flushed at once, in a
// format that tests and users rely on:
//   op=6 contrl=6,2,0,0,0,0,0,0,0,0 intin= ptsin=0,0,100,100 -> intout= ptsout= result=0

#include <cstdio>
#include <memory>
#include <string>

#include "driver/request.hpp"

namespace vel::driver {

class Trace {
 public:
  // Opens (and empties) the trace file; nullptr when it cannot be opened.
  static std::unique_ptr<Trace> open(const char* path, std::string& error);
  explicit Trace(std::FILE* file) : file_(file) {}
  ~Trace();
  Trace(const Trace&) = delete;
  Trace& operator=(const Trace&) = delete;

  void record(const Request& q, const Reply& reply);

 private:
  std::FILE* file_;
  std::string line_;  // reused, so tracing allocates nothing per request
};

// Formats one trace line, without its line end, into out.
void format_trace_line(const Request& q, const Reply& reply, std::string& out);

}  // namespace vel::driver
