#pragma once
// One run of the interpreter with the driver behind it: the wiring of the
// program, made once for the session at the prompt and once for each file of
// a batch. The front ends that follow a command file (watch, step, the test
// page) reach into a session through its hooks.

#include <cstdio>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "cli/options.hpp"
#include "core/interpreter.hpp"
#include "driver/raster/surface.hpp"

namespace vel::driver {
class OriginTable;
class View;
class Workstation;
namespace raster {
class RasterScreen;
}
}  // namespace vel::driver

namespace vel::platform {
class KeyboardFirmware;
}  // namespace vel::platform

namespace vel::cli {

// What a front end may use while the session runs.
struct SessionAccess {
  vdi::Binding& vdi;
  driver::raster::RasterScreen& screen;
  driver::View* view;  // nullptr for none
  // With a view, what names the lines that drew each pixel of the screen.
  const driver::OriginTable* origins = nullptr;
  // Every workstation with the outputs it writes, past the driver (and so
  // past the trace): what a front end updates to bring every output up to date.
  driver::Workstation* outputs = nullptr;
};

// Follows a session: told of its command files and lines, handed what it may
// use once it is wired, before the first line, and told when the interpreter
// has ended, before the workstations are shut down.
class SessionObserver : public CommandFileObserver {
 public:
  virtual void started(SessionAccess&) {}
  virtual void finished() {}
  void opened(const char*, std::FILE*) override {}
  void before_line(const char*, uint32_t) override {}
};

// All optional; the defaults give the plain session.
struct SessionHooks {
  // Shown in instead of a view made for the session; it outlives the session.
  driver::View* view = nullptr;
  SessionObserver* observer = nullptr;
  // The console's input in place of standard input (or nothing, in a batch).
  std::FILE* console_in = nullptr;
  // Where the interpreter's text and the session's diagnostics go in place of
  // standard output and standard error.
  std::FILE* out = nullptr;
  std::FILE* err = nullptr;
  // Where the keys of the controlling terminal are polled between lines, in
  // place of the terminal itself; it outlives the session.
  platform::KeyboardFirmware* terminal_keyboard = nullptr;
  // The screen writes no picture file: its last picture is handed back in
  // SessionResult::picture instead.
  bool keep_picture = false;
  // The outputs are written as named, and the screen's last picture is handed
  // back too.
  bool hand_back_picture = false;
  // Outputs written first where the user does not look: each file written
  // with the name it is said by (in the note that paper draws XOR as
  // replace), and where that note goes in place of err.
  const std::vector<std::pair<std::string, std::string>>* said_as = nullptr;
  std::FILE* output_notes = nullptr;
  // The front end names the failed lines of the command files itself: the
  // session does not name them on err.
  bool names_failures = false;
};

struct SessionResult {
  int status = 0;
  bool picture_failed = false;         // an output could not be written at the end
  std::vector<std::string> unwritten;  // the files of those outputs
  bool escaped = false;                // ESC ended it
  // A line of a command file failed, or the command file could not be
  // opened: each named on err (unless the front end names them).
  bool line_failed = false;
  // keep_picture: the screen's picture at the end, when it was ever opened.
  std::optional<driver::raster::Surface> picture;
};

// command_file: nullptr for none. A batch session shows no banner or prompt,
// reads no console and shows no view unless the display is set.
SessionResult run_session(const Settings& settings, const char* command_file, bool batch,
                          const SessionHooks& hooks = {});

}  // namespace vel::cli
