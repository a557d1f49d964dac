#pragma once
// A fresh interpreter on in-memory streams with a fake driver, keyboard and
// pause behind it.

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <string>

#include "core/console.hpp"
#include "core/interpreter.hpp"
#include "platform/firmware.hpp"
#include "platform/pause.hpp"
#include "support/fake_driver.hpp"
#include "vdi/binding.hpp"

namespace vel::testing {

class FakeKeyboard final : public platform::KeyboardFirmware {
 public:
  // Each call pops one answer; with none left, status 0 (no key).
  std::deque<platform::FirmwareRegisters> answers;
  std::vector<int> functions;  // the functions called, in order
  platform::FirmwareRegisters call(int function) override {
    functions.push_back(function);
    if (answers.empty()) return {};
    const auto r = answers.front();
    answers.pop_front();
    return r;
  }
};

class FakePauser final : public platform::Pauser {
 public:
  std::vector<int> pauses;
  int brief_pauses = 0;
  void pause_units(int units) override { pauses.push_back(units); }
  void pause_briefly() override { ++brief_pauses; }
};

// Memory-backed standard streams: input from a string, output collected.
class MemoryConsole {
 public:
  explicit MemoryConsole(const std::string& input = "") : input_(input) {
    in_ = std::tmpfile();
    std::fwrite(input_.data(), 1, input_.size(), in_);
    std::rewind(in_);
    out_ = open_memstream(&out_buf_, &out_len_);
    err_ = open_memstream(&err_buf_, &err_len_);
  }
  ~MemoryConsole() {
    std::fclose(in_);
    std::fclose(out_);
    std::fclose(err_);
    std::free(out_buf_);
    std::free(err_buf_);
  }
  MemoryConsole(const MemoryConsole&) = delete;
  MemoryConsole& operator=(const MemoryConsole&) = delete;

  std::FILE* in() const { return in_; }
  std::FILE* out() const { return out_; }
  std::FILE* err() const { return err_; }
  std::string out_text() {
    std::fflush(out_);
    return std::string(out_buf_, out_len_);
  }
  std::string err_text() {
    std::fflush(err_);
    return std::string(err_buf_, err_len_);
  }

 private:
  std::string input_;
  std::FILE* in_ = nullptr;
  std::FILE* out_ = nullptr;
  std::FILE* err_ = nullptr;
  char* out_buf_ = nullptr;
  size_t out_len_ = 0;
  char* err_buf_ = nullptr;
  size_t err_len_ = 0;
};

// Everything an interpreter needs, faked; `in` is ready to run.
struct InterpreterFixture {
  explicit InterpreterFixture(const std::string& input = "", bool terminal = false)
      : streams(input),
        console(streams.in(), streams.out(), streams.err(), terminal),
        binding(driver),
        in({console, binding, keyboard, pauser, nullptr}) {}

  // Puts text into line_buffer as the main loop would hand it over.
  void set_line(const std::string& line) {
    std::snprintf(in.main.line_buffer, sizeof in.main.line_buffer, "%s", line.c_str());
  }
  std::string out() { return streams.out_text(); }

  MemoryConsole streams;
  Console console;
  FakeDriver driver;
  vdi::Binding binding;
  FakeKeyboard keyboard;
  FakePauser pauser;
  Interpreter in;
};

}  // namespace vel::testing
