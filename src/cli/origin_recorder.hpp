#pragma once
// Names in the origin table each line the interpreter runs, from a command
// file or the prompt, so that a click in the view can say which line drew a
// pixel; then tells the front end's observer, when there is one.

#include <cstdint>
#include <cstdio>

#include "core/interpreter.hpp"
#include "driver/origins/origin_table.hpp"

namespace vel::cli {

class OriginRecorder final : public CommandFileObserver {
 public:
  OriginRecorder(driver::OriginTable& table, CommandFileObserver* next) : table_(table), next_(next) {}

  void opened(const char* path, std::FILE* file) override;
  void before_line(const char* line, uint32_t number) override;
  void typed_line(const char* line) override;
  void not_opened(const char* path, int error) override {
    if (next_ != nullptr) next_->not_opened(path, error);
  }
  void failed(const char* report) override {
    if (next_ != nullptr) next_->failed(report);
  }
  void long_line() override {
    if (next_ != nullptr) next_->long_line();
  }

 private:
  driver::OriginTable& table_;
  CommandFileObserver* next_;
};

}  // namespace vel::cli
