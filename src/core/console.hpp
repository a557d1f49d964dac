#pragma once
// Standard input, output and error as the interpreter uses them; injected so
// that tests run the real code on in-memory streams.

#include <cstdio>

namespace vel {

class Console {
 public:
  Console(std::FILE* in, std::FILE* out, std::FILE* err, bool out_is_terminal);
  virtual ~Console() = default;

  // Reads one line the way standard line input does: at most size - 1
  // characters, stopping after a stored "\n", then a NUL. False at end of
  // input, and once the wait hook has ended the reads. Output written so far
  // is visible before it waits. On a terminal the terminal's late answers to
  // the program's queries are taken out of the line.
  virtual bool read_line(char* buffer, int size);

  // Prints the prompt and reads a console line like read_line. At the end of
  // input on a terminal the prompt's line is ended, so that what comes after
  // the program (the shell's prompt) starts on a line of its own.
  virtual bool read_command_line(const char* prompt, char* buffer, int size);

  void write(const char* text) { std::fputs(text, out_); }
  void put(char c) { std::fputc(c, out_); }
  void print(const char* format, ...) __attribute__((format(printf, 2, 3)));
  void flush() { std::fflush(out_); }
  // Diagnostics that are not the program's own text go to standard error.
  void diagnose(const char* format, ...) __attribute__((format(printf, 2, 3)));

  // Runs hook every few milliseconds while a read waits for a terminal, a
  // pipe or a socket, so that a window stays drawn and answers its events at
  // the prompt. A hook that returns false (the window was closed) ends this
  // read and every later one as at the end of input: it runs inside the line
  // editor's read, where nothing may be thrown, and the main loop then ends
  // the program.
  void set_wait_hook(bool (*hook)(void*), void* context);

  std::FILE* in() const { return in_; }
  std::FILE* out() const { return out_; }
  bool out_is_terminal() const { return out_terminal_; }

 protected:
  // Waits, running the hook, until in has input or a signal asks the program
  // to end; false when the hook has ended the reads.
  bool wait_for_input();
  // Ends the prompt's line, when the input that ended and the output are a
  // terminal (and no signal is ending the program).
  void end_prompt_line();
  bool (*wait_hook_)(void*) = nullptr;
  void* wait_context_ = nullptr;
  bool waits_ = false;  // in can be waited for: a hook is set and poll tells
  bool ended_ = false;  // the hook asked for the reads to end

 private:
  std::FILE* in_;
  std::FILE* out_;
  std::FILE* err_;
  bool out_terminal_;
  bool in_terminal_;
};

}  // namespace vel
