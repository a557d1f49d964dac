#pragma once
// Standard input, output and error as the interpreter uses them; injected so
// that tests run the real code on in-memory streams.

#include <cstdio>
#include <cstring>
#include <string>

#include "base/session_link.hpp"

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

  void write(const char* text) {
    std::fputs(text, out_);
    if (link_ != nullptr) link_->console_output(text, std::strlen(text));
  }
  void write(const char* bytes, size_t length) {
    std::fwrite(bytes, 1, length, out_);
    if (link_ != nullptr) link_->console_output(bytes, length);
  }
  void put(char c) {
    std::fputc(c, out_);
    if (link_ != nullptr) link_->console_output(&c, 1);
  }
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

  // A view's console beside this one (nullptr for none): everything written
  // here, the prompts and the lines read (as a terminal echoes them) go to it
  // too, and a line typed there is read as if typed here, whichever comes
  // first. The waits for input end when it has a line; it takes its lines in
  // only as the wait hook runs.
  void set_link(SessionLink* link) { link_ = link; }

  std::FILE* in() const { return in_; }
  std::FILE* out() const { return out_; }
  bool out_is_terminal() const { return out_terminal_; }

 protected:
  // Waits, running the hook, until in or the link has input or a signal asks
  // the program to end; false when the hook has ended the reads.
  bool wait_for_input();
  // The link's next line taken to be read (its line end added, its control
  // characters, which a line editor would take as commands, left out); false
  // when it has none.
  bool take_link_line();
  // The next byte of the link's line being read; false when there is none.
  bool link_byte(unsigned char& c) {
    if (link_offset_ >= link_line_.size()) return false;
    c = static_cast<unsigned char>(link_line_[link_offset_++]);
    return true;
  }
  // What the link is shown besides what is written here.
  void mirror(const char* bytes, size_t length) {
    if (link_ != nullptr) link_->console_output(bytes, length);
  }
  SessionLink* link() const { return link_; }
  // Ends the prompt's line, when the input that ended and the output are a
  // terminal (and no signal is ending the program).
  void end_prompt_line();
  bool (*wait_hook_)(void*) = nullptr;
  void* wait_context_ = nullptr;
  bool waits_ = false;  // in can be waited for: a hook is set and poll tells
  bool ended_ = false;  // the hook asked for the reads to end

 private:
  bool link_waits() const { return link_ != nullptr && (link_offset_ < link_line_.size() || link_->has_line()); }
  SessionLink* link_ = nullptr;
  std::string link_line_;  // the link's line being read, with its line end
  size_t link_offset_ = 0;
  std::FILE* in_;
  std::FILE* out_;
  std::FILE* err_;
  bool out_terminal_;
  bool in_terminal_;
};

}  // namespace vel
