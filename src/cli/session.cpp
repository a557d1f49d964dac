#include "cli/session.hpp"

#include <csignal>
#include <cstdio>
#include <memory>
#include <string>

#include "core/console.hpp"
#include "core/edited_console.hpp"
#include "core/interpreter.hpp"
#include "driver/alpha_screen.hpp"
#include "driver/display_choice.hpp"
#include "driver/input/standard_input.hpp"
#include "driver/input/view_source.hpp"
#include "driver/raster/raster_screen.hpp"
#include "driver/trace.hpp"
#include "driver/vector/vector_workstation.hpp"
#include "driver/vdi_driver.hpp"
#include "driver/view_keyboard.hpp"
#include "driver/views.hpp"
#include "driver/workstations.hpp"
#include "platform/pause.hpp"
#include "platform/program_path.hpp"
#include "platform/terminal.hpp"
#include "platform/terminal_keyboard.hpp"
#include "vdi/binding.hpp"

namespace vel::cli {
namespace {

// Pauses with the picture on the screen first.
class ViewFlushingPauser final : public platform::Pauser {
 public:
  explicit ViewFlushingPauser(driver::View* view) : view_(view) {}
  void pause_units(int units) override {
    if (view_ != nullptr) view_->flush();
    sleeper_.pause_units(units);
  }
  void pause_briefly() override {
    if (view_ != nullptr) view_->flush();
    sleeper_.pause_briefly();
  }

 private:
  driver::View* view_;
  platform::SleepPauser sleeper_;
};

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

}  // namespace

SessionResult run_session(const Settings& settings, const char* command_file, bool batch) {
  std::unique_ptr<driver::Trace> trace;
  if (settings.trace != nullptr && *settings.trace != '\0') {
    std::string error;
    trace = driver::Trace::open(settings.trace, error);
    if (!trace) std::fprintf(stderr, "vel: %s\n", error.c_str());
  }
  const driver::raster::Settings screen_settings =
      driver::raster::parse_settings(settings.size, settings.output, settings.profile, stderr);
  driver::raster::RasterScreen screen(screen_settings);
  const std::unique_ptr<driver::Screen> printer = driver::vector::make_printer(screen_settings, stderr);
  const std::unique_ptr<driver::Screen> metafile = driver::vector::make_metafile(screen_settings, stderr);
  driver::Workstations workstations(screen, stderr);
  workstations.add(driver::raster::kFirstScreenId, driver::raster::kLastScreenId, &screen);
  workstations.add(driver::vector::kFirstPrinterId, driver::vector::kLastPrinterId, printer.get(),
                   driver::vector::kVectorLacking);
  workstations.add(driver::vector::kFirstMetafileId, driver::vector::kLastMetafileId, metafile.get(),
                   driver::vector::kVectorLacking);
  driver::AlphaScreen alpha(stdout, platform::is_terminal(stdout));
  driver::input::StandardInput input(settings.input, stderr);

  driver::DisplayEnvironment env = driver::DisplayEnvironment::of_process();
  env.vel_display = settings.display != nullptr ? settings.display : batch ? "none" : nullptr;
  const driver::DisplayDecision display = driver::decide_display(env);
  if (!display.problem.empty()) std::fprintf(stderr, "vel: %s\n", display.problem.c_str());
  const std::unique_ptr<driver::View> view = driver::make_view(display, stderr);
  std::unique_ptr<driver::input::ViewSource> view_input;
  if (view) {
    screen.set_view(view.get());
    view_input = std::make_unique<driver::input::ViewSource>(*view, screen);
    input.add_first(*view_input);
  }
  driver::VdiDriver vdi_driver({workstations, alpha, input}, trace.get());
  vdi::Binding binding(vdi_driver);

  // A batch reads no console: its input is at its end from the start.
  const std::unique_ptr<std::FILE, FileCloser> no_input(batch ? std::fopen("/dev/null", "r") : nullptr);
  const std::unique_ptr<Console> console = make_console(batch ? no_input.get() : stdin, stdout, stderr);
  platform::TerminalKeyboard terminal_keyboard;
  driver::ViewKeyboard keyboard(terminal_keyboard, view.get());
  ViewFlushingPauser pauser(view.get());
  if (view) {
    console->set_wait_hook([](void* v) { return static_cast<driver::View*>(v)->idle(); }, view.get());
  }
  // The help file beside the program in a build tree, or where it is installed.
  const std::string help = platform::find_beside_program({"vel.doc", VEL_HELP_FROM_BIN});
  Interpreter interpreter({*console, binding, keyboard, pauser, help.c_str(), batch});
  const char* const argv[] = {"vel", command_file, nullptr};
  SessionResult result;
  result.status = run_interpreter(interpreter, command_file != nullptr ? 2 : 1, argv);
  workstations.shut_down();
  std::fflush(stdout);
  result.picture_failed = screen.picture_failed();
  // Output that found no reader on the way out says so too.
  if (platform::pending_exit_signal() == SIGPIPE) result.status = 128 + SIGPIPE;
  return result;
}

}  // namespace vel::cli
