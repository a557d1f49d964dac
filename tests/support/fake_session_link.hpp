#pragma once
// A view's console for tests: keeps what it is shown and the files offered,
// and hands out the lines put in it as typed there.

#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "base/session_link.hpp"

namespace vel::testing {

class FakeSessionLink final : public SessionLink {
 public:
  void console_output(const char* bytes, size_t length) override { shown.append(bytes, length); }
  // A line typed comes only once it has been asked after late_by times.
  bool has_line() const override { return ++asked > late_by && !lines.empty(); }
  bool next_line(std::string& line) override {
    if (lines.empty()) return false;
    line = std::move(lines.front());
    lines.pop_front();
    return true;
  }
  void offer_download(const char* name, const char* path) override { offers.emplace_back(name, path); }

  std::string shown;
  std::deque<std::string> lines;
  int late_by = 0;
  mutable int asked = 0;
  std::vector<std::pair<std::string, std::string>> offers;  // name, path
};

}  // namespace vel::testing
