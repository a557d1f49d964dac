#include "cli/origin_recorder.hpp"

namespace vel::cli {

void OriginRecorder::opened(const char* path, std::FILE* file) {
  table_.enter_file(path);
  if (next_ != nullptr) next_->opened(path, file);
}

// The front end's observer first: stepping may stop before the line, or end
// the program instead of running it.
void OriginRecorder::before_line(const char* line, uint32_t number) {
  if (next_ != nullptr) next_->before_line(line, number);
  table_.enter_line(line, number);
}

void OriginRecorder::typed_line(const char* line) {
  if (next_ != nullptr) next_->typed_line(line);
  table_.enter_typed(line);
}

}  // namespace vel::cli
