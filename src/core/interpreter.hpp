#pragma once
// The interpreter's state, in a few small objects owned by one instance so
// that a test can build a fresh one, and the services it is given.

#include <cstdint>
#include <cstdio>
#include <memory>

#include "base/input_keys.hpp"
#include "core/console.hpp"
#include "core/files.hpp"
#include "platform/firmware.hpp"
#include "platform/pause.hpp"
#include "vdi/binding.hpp"

namespace vel {

inline constexpr int kLineBufferSize = 512;

// Armed by sav and app: the line that armed it is not recorded, the lines
// after it are.
enum class SaveMode : uint8_t { kOff, kArmed, kRecording };

// The line source and the recorder.
struct MainState {
  char line_buffer[kLineBufferSize] = {};
  uint8_t reading_file = 0;  // non-zero: lines come from command_file
  CommandFile command_file;
  // The number of the line last read from command_file, from 1. A line longer
  // than the buffer is read and run in pieces, each with the line's number.
  uint32_t line_number = 0;
  bool line_goes_on = false;  // the piece last read did not end its line
  uint8_t piece = 0;          // of the line being read: 0 the first, 2 any after the second
  // Pieces read from any command file since the keyboard was last polled.
  uint8_t since_key_poll = 0;
  SaveMode save_mode = SaveMode::kOff;
  File save_file;
  char save_name[kLineBufferSize] = {};  // save_file's name, for its messages
};

// Shared by the control commands.
struct ControlState {
  // Holds a whole word of the line, however long: a long name is never cut.
  char file_name[kLineBufferSize] = {};
  uint8_t verbose = 0;
};

// The point array of the drawing commands; never cleared.
struct ArgumentState {
  int16_t point_buffer[100] = {};
};

struct SketchState {
  char sketch_record[256] = {};
  int16_t sketch_cursor[2] = {kLocatorStart, kLocatorStart};
};

// Told of the command files as they are read, for a front end that follows
// them (running a file again when it is saved, stepping through it).
class CommandFileObserver {
 public:
  virtual ~CommandFileObserver() = default;
  // file was opened as the command file: the one named at the start, or one
  // that loa opened.
  virtual void opened(const char* path, std::FILE* file) = 0;
  // A line of the command file is about to run (main.line_number is its
  // number). May throw ProgramExit.
  virtual void before_line(const char* line, uint32_t number) = 0;
  // A line typed at the prompt (or read from the console's pipe) is about to
  // run; blank lines are not told.
  virtual void typed_line(const char* /*line*/) {}
  // The command file named at the start could not be opened; error is the
  // errno that says why.
  virtual void not_opened(const char* /*path*/, int /*error*/) {}
  // The line told last could not be carried out; report is what the
  // interpreter printed about it, with the blanks and line ends around it.
  virtual void failed(const char* /*report*/) {}
  // The command file's line told last goes on past the line buffer: told
  // once, before its second piece, which is told as a line of the same number.
  virtual void long_line() {}
};

// Told each line the way a save file records it, whether or not one records
// (the lines a session keeps for a person to take away).
class LineJournal {
 public:
  virtual ~LineJournal() = default;
  // The line, up to its first "\n", once it has run.
  virtual void line_recorded(const char* line) = 0;
};

struct Services {
  Console& console;
  vdi::Binding& vdi;
  platform::KeyboardFirmware& keyboard;
  platform::Pauser& pauser;
  // Where hel looks when there is no vel.doc in the current directory.
  const char* installed_help = nullptr;
  // No banner and no prompt: a command file run on its own, as a batch does.
  bool quiet = false;
  // Follows the command files; nullptr for none.
  CommandFileObserver* observer = nullptr;
  // Keeps every line recorded from the start; nullptr for none.
  LineJournal* journal = nullptr;
};

struct Interpreter {
  explicit Interpreter(Services s) : services(s), console(s.console), vdi(s.vdi) {}

  Services services;
  Console& console;
  vdi::Binding& vdi;
  MainState main;
  ControlState control;
  ArgumentState args;
  SketchState sketch;
};

// The status when the command file named at the start cannot be opened.
inline constexpr int kCommandFileNotOpenedStatus = 2;

// Prints the banner, runs the command file named by the first argument, then
// the console. Returns the exit status: 1 after qui, 2 when the command file
// cannot be opened, 0 for every other end.
int run_interpreter(Interpreter& in, int argc, const char* const* argv);

// Prints the report of a line the interpreter cannot carry out, as printf
// does, and tells the observer.
void report_failure(Interpreter& in, const char* format, ...) __attribute__((format(printf, 2, 3)));

// A line that ran and left something to record (a command's line, a
// sketch's shape): told to the journal, and written to the save file while
// one records.
void keep_line(Interpreter& in, const char* line);

// Writes one line (up to its first "\n") and a line end to the save file, on
// disk at once. A failed write stops the recording, as nos does, with the
// reason on standard error; the file keeps the whole lines written before.
void record_line(Interpreter& in, const char* line);

}  // namespace vel
