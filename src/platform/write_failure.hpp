#pragma once
// How every output says that it could not be written: once, however many
// updates fail after it (a full disk fails them all), and again only after a
// write has gone through in between.

#include <cstdio>
#include <string_view>

namespace vel::platform {

class WriteFailure {
 public:
  // "vel: cannot write WHAT: REASON" on err, or "... WHAT to TARGET: ...";
  // nothing when the write before failed too, or err is nullptr.
  void failed(std::FILE* err, std::string_view what, std::string_view reason);
  void failed(std::FILE* err, std::string_view what, std::string_view target, std::string_view reason);
  void succeeded() { failed_ = false; }
  // The last write failed.
  bool failed_last() const { return failed_; }

 private:
  bool failed_ = false;
};

}  // namespace vel::platform
