/*
 * Follows command files as they are read and prints one message for each line that fails, while
 * LineTee cuts a stream's text into lines for a listener. The observer calls set the current file,
 * line number and text, which fail() and long_line() later read, so opened() and before_line()
 * must come before the failures they place. Each observer call is also passed to the next observer
 * after the reporter has done its own part.
 */
#include "cli/line_reports.hpp"

#include <cstring>
#include <utility>

namespace vel::cli {
namespace {

// The interpreter's own messages for a line that failed, as each begins.
constexpr std::string_view kFailureReports[] = {
    "Unknown command",    "can't open file ",           "Can't open file ",    "can't load ",
    "can't record into ", "Text must begin with a '/'", "Help file not found",
};

constexpr std::string_view kCannotOpen = "can't open file ";
constexpr std::string_view kCannotOpenSave = "Can't open file ";

std::string_view without_leading_blanks(std::string_view line) {
  const size_t start = line.find_first_not_of(' ');
  return start == std::string_view::npos ? std::string_view() : line.substr(start);
}

// The report's words, without the blanks and line ends around them, nor a
// full stop that would stand before the colon (one that ends a file's name
// stays).
std::string_view words_of(std::string_view report) {
  const size_t start = report.find_first_not_of(" \n");
  if (start == std::string_view::npos) return {};
  std::string_view words = report.substr(start, report.find_last_not_of(" \n") + 1 - start);
  // "Unknown command." loses its full stop, but "can't open file a.vel." keeps it, since there it
  // may belong to the file's name.
  if (words.ends_with('.') && unopened_file(words).empty() && !words.starts_with(kCannotOpenSave)) {
    words.remove_suffix(1);
  }
  return words;
}

}  // namespace

LineReporter::LineReporter(std::FILE* err, const char* main_file, CommandFileObserver* next)
    : err_(err), main_(main_file != nullptr ? main_file : ""), next_(next) {}

void LineReporter::opened(const char* path, std::FILE* file) {
  size_t i = 0;
  while (i < files_.size() && files_[i] != path) ++i;
  // A path seen before keeps its first index, so its lines give the same keys on every pass. Paths
  // are compared as text, so two spellings of one file count as two files.
  if (i == files_.size()) {
    files_.emplace_back(path);
  } else {
    looped_ = true;
  }
  file_ = i + 1;
  line_ = 0;
  typed_ = false;
  if (next_ != nullptr) next_->opened(path, file);
}

void LineReporter::before_line(const char* line, uint32_t number) {
  line_ = number;
  text_ = line;
  typed_ = false;
  if (next_ != nullptr) next_->before_line(line, number);
}

void LineReporter::typed_line(const char* line) {
  typed_ = true;
  if (next_ != nullptr) next_->typed_line(line);
}

void LineReporter::not_opened(const char* path, int error) {
  std::fprintf(err_, "vel: cannot open %s: %s\n", path, std::strerror(error));
  // Only the first failure is kept: a later one leaves failed_line_ as it is, and 0 stands for a
  // failure at the start.
  if (failed_line_ < 0) failed_line_ = 0;
  if (next_ != nullptr) next_->not_opened(path, error);
}

void LineReporter::failed(const char* report) {
  if (in_line()) fail(words_of(report));
  if (next_ != nullptr) next_->failed(report);
}

void LineReporter::long_line() {
  // The cut flag gives this message its own key, so a line can be named both as too long and as
  // failed.
  if (in_line() && !named_again(key(true))) {
    std::fprintf(err_, "vel: %s:%u: line longer than %d characters, run in pieces\n", files_[file_ - 1].c_str(), line_,
                 kLineBufferSize - 1);
  }
  if (next_ != nullptr) next_->long_line();
}

void LineReporter::fail(std::string_view why) {
  why = words_of(why);
  if (failed_line_ < 0) failed_line_ = line_;
  const std::string& file = file_ == 0 ? main_ : files_[file_ - 1];
  // With no line running there is no number to print, and the message is not checked for repeats.
  if (line_ == 0) {
    std::fprintf(err_, "vel: %s: %.*s\n", file.c_str(), static_cast<int>(why.size()), why.data());
    return;
  }
  if (named_again(key(false))) return;
  // The text is borrowed from the interpreter and may end in a newline, so the length stops before
  // it.
  const int length = static_cast<int>(text_ != nullptr ? std::strcspn(text_, "\n") : 0);
  // An empty line is no command either, and is easily missed.
  if (length == 0) {
    std::fprintf(err_, "vel: %s:%u: %.*s: (an empty line)\n", file.c_str(), line_, static_cast<int>(why.size()),
                 why.data());
  } else {
    std::fprintf(err_, "vel: %s:%u: %.*s: %.*s\n", file.c_str(), line_, static_cast<int>(why.size()), why.data(),
                 length, text_);
  }
}

uint64_t LineReporter::key(bool cut) const { return (uint64_t{file_} << 33) | (uint64_t{line_} << 1) | (cut ? 1 : 0); }

// The key is noted even before any loop is known, so that the first repeat after looped_ is set is
// recognised. Until then a line that fails twice is named twice.
bool LineReporter::named_again(uint64_t what) {
  const bool fresh = named_.insert(what).second;
  return looped_ && !fresh;
}

// The stream's cookie is this object, which is why it cannot be copied. If fopencookie() fails,
// stream() is null.
LineTee::LineTee(std::FILE* through, Listener listener) : through_(through), listener_(std::move(listener)) {
  const cookie_io_functions_t functions = {nullptr, &LineTee::write, nullptr, nullptr};
  stream_ = fopencookie(this, "w", functions);
  if (stream_ != nullptr) std::setvbuf(stream_, nullptr, _IONBF, 0);
}

// The stream is closed first, so nothing more can be written when the unfinished last line is
// handed over.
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
  // Lines may be split over several writes: "ab" and then "c\nd" hand on "abc" and leave "d"
  // pending.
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
