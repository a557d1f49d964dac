#pragma once
// Standard input, output and error as the interpreter uses them; injected so
// that tests run the real code on in-memory streams.

#include <cstdio>

namespace vel {

class Console {
 public:
  Console(std::FILE* in, std::FILE* out, std::FILE* err, bool out_is_terminal)
      : in_(in), out_(out), err_(err), out_terminal_(out_is_terminal) {}
  virtual ~Console() = default;

  // Reads one line the way standard line input does: at most size - 1
  // characters, stopping after a stored "\n", then a NUL. False at end of
  // input. Output written so far is visible before it waits.
  virtual bool read_line(char* buffer, int size);

  // Prints the prompt and reads a console line like read_line.
  virtual bool read_command_line(const char* prompt, char* buffer, int size);

  void write(const char* text) { std::fputs(text, out_); }
  void put(char c) { std::fputc(c, out_); }
  void print(const char* format, ...) __attribute__((format(printf, 2, 3)));
  void flush() { std::fflush(out_); }
  // Diagnostics that are not the program's own text go to standard error.
  void diagnose(const char* format, ...) __attribute__((format(printf, 2, 3)));

  // Runs hook every few milliseconds while a read from a terminal waits, so
  // that a window stays drawn and answers its events at the prompt.
  void set_wait_hook(void (*hook)(void*), void* context);

  std::FILE* out() const { return out_; }
  bool out_is_terminal() const { return out_terminal_; }

 protected:
  // Waits, running the hook, until the terminal behind in has input.
  void wait_for_input();
  void (*wait_hook_)(void*) = nullptr;
  void* wait_context_ = nullptr;

 private:
  std::FILE* in_;
  std::FILE* out_;
  std::FILE* err_;
  bool out_terminal_;
};

}  // namespace vel
