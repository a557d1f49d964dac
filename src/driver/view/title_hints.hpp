#pragma once
// Each kind of title an input request sets (locator, sketch, text, value,
// choose) said once on a stream, for a view the eye is not on. The kind is
// the title's first word after "vel: "; the plain "vel" is none. Other titles
// (which line drew a pixel) are said by whoever sets them.

#include <cstdio>
#include <string>
#include <vector>

namespace vel::driver {

class TitleHints {
 public:
  // out: where titles are said, or nullptr for nowhere.
  explicit TitleHints(std::FILE* out) : out_(out) {}
  void hint(const char* title);

 private:
  std::FILE* out_;
  std::vector<std::string> hinted_;  // the kinds said so far
};

}  // namespace vel::driver
