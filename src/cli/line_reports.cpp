#include "cli/line_reports.hpp"

#include <utility>

namespace vel::cli {
namespace {

// The interpreter's own messages for a line that failed, as each begins.
constexpr std::string_view kFailureReports[] = {
    "Unknown command", "can't open file ",   "Can't open file ",
    "can't load ",     "can't record into ", "Text must begin with a '/'",
};

constexpr std::string_view kCannotOpen = "can't open file ";

std::string_view without_leading_blanks(std::string_view line) {
  const size_t start = line.find_first_not_of(' ');
  return start == std::string_view::npos ? std::string_view() : line.substr(start);
}

}  // namespace

LineTee::LineTee(std::FILE* through, Listener listener) : through_(through), listener_(std::move(listener)) {
  const cookie_io_functions_t functions = {nullptr, &LineTee::write, nullptr, nullptr};
  stream_ = fopencookie(this, "w", functions);
  if (stream_ != nullptr) std::setvbuf(stream_, nullptr, _IONBF, 0);
}

LineTee::~LineTee() {
  if (stream_ != nullptr) std::fclose(stream_);
  if (!pending_.empty()) listener_(pending_);
}

ssize_t LineTee::write(void* cookie, const char* data, size_t size) {
  LineTee& tee = *static_cast<LineTee*>(cookie);
  if (tee.through_ != nullptr) {
    std::fwrite(data, 1, size, tee.through_);
    std::fflush(tee.through_);
  }
  for (size_t i = 0; i < size; ++i) {
    if (data[i] != '\n') {
      tee.pending_.push_back(data[i]);
      continue;
    }
    tee.listener_(tee.pending_);
    tee.pending_.clear();
  }
  return static_cast<ssize_t>(size);
}

bool is_failure_report(std::string_view line) {
  const std::string_view text = without_leading_blanks(line);
  for (std::string_view report : kFailureReports) {
    if (text.starts_with(report)) return true;
  }
  return false;
}

std::string_view unopened_file(std::string_view line) {
  const std::string_view text = without_leading_blanks(line);
  if (!text.starts_with(kCannotOpen)) return {};
  return text.substr(kCannotOpen.size());
}

}  // namespace vel::cli
