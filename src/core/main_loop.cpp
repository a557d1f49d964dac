#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>

#include "base/input_keys.hpp"
#include "core/command_table.hpp"
#include "core/files.hpp"
#include "core/interpreter.hpp"
#include "core/keyboard.hpp"
#include "platform/program_exit.hpp"
#include "platform/terminal.hpp"

namespace vel {

namespace {

constexpr const char* kBanner = "Veltria Graphics Interpreter V2.2 August 18, 1983\n";

// While a command file is read, the keyboard is polled for Escape before the
// first line and every this many lines after: a poll costs more than many a
// line, and a few lines take microseconds, where a key is awaited in tens of
// milliseconds (the terminal is looked at every few milliseconds anyway).
constexpr uint8_t kLinesPerKeyPoll = 8;

// One turn: read a line from the command file or the console, execute it,
// record it.
void run_turn(Interpreter& in) {
  platform::end_if_signalled();
  MainState& m = in.main;
  // Nothing ever reads past the NUL that ends the line just read, so clearing
  // its first character is as good as clearing all 512, at a fraction of the
  // cost on a long command file.
  m.line_buffer[0] = '\0';
  size_t length = 0;
  if (m.reading_file != 0) {
    length = m.command_file.read_line(m.line_buffer, sizeof m.line_buffer);
    if (length == 0) {
      m.reading_file = 0;
      m.command_file.reset();
      m.line_goes_on = false;
      return;
    }
    if (m.since_key_poll == 0 && read_key(in.services.keyboard) == kKeyEscape) throw ProgramExit{0};
    if (++m.since_key_poll == kLinesPerKeyPoll) m.since_key_poll = 0;
    // The pieces of a line too long for the buffer keep its number, so that
    // the lines after it keep theirs.
    const bool rest = m.line_goes_on;
    m.line_goes_on = m.line_buffer[length - 1] != '\n';
    if (rest) {
      if (m.piece < 2) ++m.piece;
    } else {
      m.piece = 0;
      ++m.line_number;
    }
    if (CommandFileObserver* observer = in.services.observer; observer != nullptr) {
      if (m.piece == 1) observer->long_line();
      observer->before_line(m.line_buffer, m.line_number);
    }
  } else {
    if (!in.console.read_command_line(in.services.quiet ? "" : "* ", m.line_buffer, sizeof m.line_buffer)) {
      platform::end_if_signalled();  // the read was cut short by a signal
      throw ProgramExit{0};
    }
    if (m.line_buffer[0] == '\n') return;
    if (in.services.observer != nullptr) in.services.observer->typed_line(m.line_buffer);
    const char* end = std::strchr(m.line_buffer, '\n');
    length = end != nullptr ? static_cast<size_t>(end - m.line_buffer) + 1 : std::strlen(m.line_buffer);
  }
  execute_line(in, length);
  // Looked at after the command ran: sav, app, nos, hel and scr leave nothing
  // to record, and the line that armed recording is not recorded.
  if (m.line_buffer[0] != '\0') keep_line(in, m.line_buffer);
  if (m.save_mode == SaveMode::kArmed) m.save_mode = SaveMode::kRecording;
}

}  // namespace

void keep_line(Interpreter& in, const char* line) {
  if (in.services.journal != nullptr) in.services.journal->line_recorded(line);
  if (in.main.save_mode == SaveMode::kRecording) record_line(in, line);
}

void record_line(Interpreter& in, const char* line) {
  MainState& m = in.main;
  if (!m.save_file) return;
  const char* end = std::strchr(line, '\n');
  const size_t n = end != nullptr ? static_cast<size_t>(end - line) : std::strlen(line);
  if (append_line(m.save_file.get(), line, n)) return;
  // Lines written after a lost one would make a replay wrong, not shorter.
  const int reason = errno;
  m.save_mode = SaveMode::kOff;
  m.save_file.reset();
  in.console.diagnose("cannot write to the save file %s: %s; recording stopped", m.save_name, std::strerror(reason));
}

void report_failure(Interpreter& in, const char* format, ...) {
  // Room for the longest file name a line holds and the words around it.
  char report[2 * kLineBufferSize];
  va_list args;
  va_start(args, format);
  std::vsnprintf(report, sizeof report, format, args);
  va_end(args);
  in.console.write(report);
  if (in.services.observer != nullptr) in.services.observer->failed(report);
}

int run_interpreter(Interpreter& in, int argc, const char* const* argv) {
  try {
    if (!in.services.quiet) in.console.write(kBanner);
    if (argc > 1) {
      in.main.command_file = open_text_file(argv[1], "r");
      if (!in.main.command_file) {
        const int reason = errno;
        in.console.print("can't open file %s", argv[1]);
        in.console.flush();
        if (in.services.observer != nullptr) in.services.observer->not_opened(argv[1], reason);
        return kCommandFileNotOpenedStatus;
      }
      in.main.reading_file = 1;
      if (in.services.observer != nullptr) in.services.observer->opened(argv[1], in.main.command_file.get());
    }
    for (;;) run_turn(in);
  } catch (const ProgramExit& exit) {
    in.console.flush();
    return exit.status;
  } catch (const std::bad_alloc&) {
    // The save file holds every line so far; the session ends as at any
    // other end, its files written when they can be.
    in.console.flush();
    in.console.diagnose("out of memory");
    return kOutOfMemoryStatus;
  }
}

}  // namespace vel
