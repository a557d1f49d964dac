#include "core/control_commands.hpp"

#include <cerrno>
#include <cstring>

#include "base/scan.hpp"
#include "core/files.hpp"
#include "core/interpreter.hpp"
#include "platform/program_exit.hpp"

namespace vel {

namespace {

// Reads the file name into file_name; a line without one keeps the last name.
const char* file_name_of(Interpreter& in) {
  scan_second_word(in.main.line_buffer, in.control.file_name, sizeof in.control.file_name);
  return in.control.file_name;
}

// sav and app: a save file already open is closed first (every line in it
// is on disk already), and the new one is armed.
// failure: the report's format, with the name for its %s.
void start_recording(Interpreter& in, const char* mode, const char* failure) {
  const char* name = file_name_of(in);
  // Each line read would be recorded at the end of the file and read again;
  // sav would empty it first. The console's lines too, when they come from
  // the file (vel < g.vel).
  if (same_file(name, in.main.command_file.get()) || reads_back(name, in.console.in())) {
    report_failure(in, "\ncan't record into %s: it is being loaded\n", name);
    return;
  }
  File f = open_text_file(name, mode);
  if (!f) {
    report_failure(in, failure, name);
    return;
  }
  if (*mode == 'a' && !end_with_line_end(f.get(), name)) {
    in.console.diagnose("cannot write to the save file %s: %s; recording stopped", name, std::strerror(errno));
    return;
  }
  in.main.save_file = std::move(f);
  in.main.save_mode = SaveMode::kArmed;
  std::snprintf(in.main.save_name, sizeof in.main.save_name, "%s", name);
  // Recorded from the start, the line would only start the recording again.
  in.main.line_buffer[0] = '\0';
}

bool copy_to_console(Interpreter& in, const char* path) {
  File f = open_text_file(path, "r");
  if (!f) return false;
  char chunk[4096];
  size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, f.get())) > 0) {
    in.console.write(chunk, n);
  }
  return true;
}

}  // namespace

void ter_command(Interpreter& in) { in.vdi.enter_alpha_mode(); }

void gra_command(Interpreter& in) { in.vdi.exit_alpha_mode(); }

void qui_command(Interpreter& in) {
  in.vdi.enter_alpha_mode();
  if (in.main.save_mode != SaveMode::kOff) in.main.save_file.reset();
  throw ProgramExit{1};
}

void loa_command(Interpreter& in) {
  const char* name = file_name_of(in);
  File f = open_text_file(name, "r");
  if (!f) {
    report_failure(in, "\ncan't open file %s\n", name);
    return;
  }
  // Every line replayed would be recorded into the file again, without end.
  // The line is not recorded either: a replay of the recording would load the
  // recording itself.
  if (same_file(f.get(), in.main.save_file.get())) {
    report_failure(in, "\ncan't load %s: it is being recorded\n", name);
    in.main.line_buffer[0] = '\0';
    return;
  }
  in.main.command_file = std::move(f);
  in.main.line_number = 0;
  in.main.line_goes_on = false;
  if (in.services.observer != nullptr) in.services.observer->opened(name, in.main.command_file.get());
  // Only zero and non-zero matter; stopping at 255 keeps a file that loads
  // itself from wrapping the flag back to "console".
  if (in.main.reading_file < 255) ++in.main.reading_file;
}

void sav_command(Interpreter& in) { start_recording(in, "w", "\ncan't open file %s\n"); }

void app_command(Interpreter& in) { start_recording(in, "a", "\n Can't open file %s\n"); }

void nos_command(Interpreter& in) {
  in.main.save_mode = SaveMode::kOff;
  in.main.save_file.reset();
  in.main.line_buffer[0] = '\0';
}

// vel.doc in the current directory; failing that, the copy installed with the
// program, so that help does not depend on where the user stands.
void hel_command(Interpreter& in) {
  const char* installed = in.services.installed_help;
  if (!copy_to_console(in, "vel.doc") && (installed == nullptr || !copy_to_console(in, installed))) {
    report_failure(in, "Help file not found.\n");
    return;
  }
  in.main.line_buffer[0] = '\0';
}

// A negative or missing count returns at once.
void sle_command(Interpreter& in) {
  int16_t count = 0;
  scan_numbers(in.main.line_buffer, sizeof in.main.line_buffer, "%s %d", {&count});
  if (count <= 0) return;
  in.console.flush();
  in.services.pauser.pause_units(count);
}

void ver_command(Interpreter& in) {
  char word[kLineBufferSize] = {};
  if (!scan_second_word(in.main.line_buffer, word, sizeof word)) {
    in.control.verbose = 1;
  } else if (word[0] == 'n') {
    in.control.verbose = 0;
  }
}

}  // namespace vel
