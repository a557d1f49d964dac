#pragma once
// The request trace: one line per request, appended and flushed at once, in a
// format that tests and users rely on:
//   op=6 contrl=6,2,0,0,0,0,0,0,0,0 intin= ptsin=0,0,100,100 -> intout= ptsout= result=0
// A write that fails is reported once and ends the trace, so that what was
// written is all the requests up to then, with no hole and no cut line.

#include <cstdio>
#include <memory>
#include <string>
#include <utility>

#include "base/request.hpp"

namespace vel::driver {

class Trace {
 public:
  // Opens (and empties) the trace file; nullptr when it cannot be opened. A
  // pipe without a reader cannot: the program does not wait for one.
  static std::unique_ptr<Trace> open(const char* path, std::string& error, std::FILE* diagnostics = stderr);
  // Writes to file, which it closes; a failed write is reported on diagnostics.
  Trace(std::FILE* file, std::string path, std::FILE* diagnostics)
      : file_(file), path_(std::move(path)), diagnostics_(diagnostics) {}
  ~Trace();
  Trace(const Trace&) = delete;
  Trace& operator=(const Trace&) = delete;

  void record(const Request& q, const Reply& reply);

 private:
  std::FILE* file_;
  std::string path_;
  std::FILE* diagnostics_;
  bool failed_ = false;
  std::string line_;  // reused, so tracing allocates nothing per request
};

// Formats one trace line, without its line end, into out.
void format_trace_line(const Request& q, const Reply& reply, std::string& out);

}  // namespace vel::driver
