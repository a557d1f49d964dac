#pragma once
// The console on a terminal: lines are read with line editing and a history
// kept across sessions (core/history_file.hpp), still handed to the main loop
// in 511-character pieces.

#include <memory>

#include "core/console.hpp"
#include "core/history_file.hpp"

namespace vel {

class EditedConsole final : public Console {
 public:
  EditedConsole(std::FILE* in, std::FILE* out, std::FILE* err);
  ~EditedConsole() override;
  bool read_command_line(const char* prompt, char* buffer, int size) override;

 private:
  static int read_character(std::FILE* in);
  HistoryFile history_;
  char* line_ = nullptr;  // the edited line still being handed out, without its line end
  size_t offset_ = 0;
  bool typed_ = false;  // the terminal has typed into the line being edited
};


// The console for these streams: with line editing when both ends are a
// terminal and this build has it, plain reads otherwise.
std::unique_ptr<Console> make_console(std::FILE* in, std::FILE* out, std::FILE* err);

}  // namespace vel
