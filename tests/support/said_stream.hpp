#pragma once
// What was said on a stream: a FILE* that code under test writes its
// diagnostics to, read back as text.

#include <cstdio>
#include <cstdlib>
#include <string>

namespace vel::testing {

class Said {
 public:
  Said() : stream_(open_memstream(&buffer_, &size_)) {}
  ~Said() {
    std::fclose(stream_);
    std::free(buffer_);
  }
  Said(const Said&) = delete;
  Said& operator=(const Said&) = delete;
  std::FILE* stream() const { return stream_; }
  std::string text() {
    std::fflush(stream_);
    return std::string(buffer_, size_);
  }

 private:
  char* buffer_ = nullptr;
  size_t size_ = 0;
  std::FILE* stream_;
};

}  // namespace vel::testing
