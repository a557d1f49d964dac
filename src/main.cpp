// Wiring: the console, the driver behind the binding, and the interpreter.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include <fcntl.h>
#include <unistd.h>

#include "core/command_table.hpp"
#include "core/console.hpp"
#include "core/edited_console.hpp"
#include "core/interpreter.hpp"
#include "driver/alpha_screen.hpp"
#include "driver/display_choice.hpp"
#include "driver/input/standard_input.hpp"
#include "driver/input/view_source.hpp"
#include "driver/raster/raster_screen.hpp"
#include "driver/trace.hpp"
#include "driver/vdi_driver.hpp"
#include "driver/view_keyboard.hpp"
#include "driver/views.hpp"
#include "platform/pause.hpp"
#include "platform/terminal.hpp"
#include "platform/terminal_keyboard.hpp"
#include "vdi/binding.hpp"

namespace {

constexpr const char* kUsage =
    "usage: vel [COMMAND-FILE]\n"
    "       vel --help | --version\n"
    "\n"
    "Runs the command file, if one is named, then reads commands at the \"* \" prompt.\n"
    "\n"
    "Environment:\n"
    "  VEL_TRACE=FILE     write one line per VDI request to FILE\n"
    "  VEL_INPUT=FILE     answer input requests from FILE, one line per request\n"
    "  VEL_OUTPUT=FILE    where the picture is written (default vel.png)\n"
    "  VEL_SIZE=WxH       size of the raster (default 1024x768)\n"
    "  VEL_DISPLAY=MODE   window, or none for no window (default: a window when a display is set)\n"
    "  VEL_PROFILE=1      print drawing and picture-writing times on standard error at the end\n";

// Pauses with the picture on the screen first.
class ViewFlushingPauser final : public vel::platform::Pauser {
 public:
  explicit ViewFlushingPauser(vel::driver::View* view) : view_(view) {}
  void pause_units(int units) override {
    if (view_ != nullptr) view_->flush();
    sleeper_.pause_units(units);
  }
  void pause_briefly() override {
    if (view_ != nullptr) view_->flush();
    sleeper_.pause_briefly();
  }

 private:
  vel::driver::View* view_;
  vel::platform::SleepPauser sleeper_;
};

// The installed help file, or the copy beside the program in a build tree.
std::string installed_help_path() {
  if (std::FILE* f = std::fopen(VEL_INSTALLED_HELP, "r")) {
    std::fclose(f);
    return VEL_INSTALLED_HELP;
  }
  char exe[4096];
  const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (n <= 0) return VEL_INSTALLED_HELP;
  std::string path(exe, static_cast<size_t>(n));
  return path.substr(0, path.rfind('/') + 1) + "vel.doc";
}

// A descriptor 0, 1 or 2 left closed by whoever started the program would go
// to the first file opened, and diagnostics would land in the save file.
void open_standard_descriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    // The lowest free descriptor is fd, the ones below it being open.
    if (fcntl(fd, F_GETFD) == -1 && errno == EBADF) (void)!open("/dev/null", O_RDWR);
  }
}

}  // namespace

int main(int argc, char** argv) {
  using namespace vel;
  open_standard_descriptors();
  if (argc > 1 && std::strcmp(argv[1], "--help") == 0) {
    std::fputs(kUsage, stdout);
    std::fputs("\nCommands (the first three letters are enough; hel lists the help file vel.doc):\n", stdout);
    for (const Command& c : commands) std::printf("  %s %-26s %s\n", c.keyword, c.arguments, c.meaning);
    return 0;
  }
  if (argc > 1 && std::strcmp(argv[1], "--version") == 0) {
    std::printf("vel %s\n", VEL_VERSION);
    return 0;
  }
  if (platform::is_terminal(stdin)) platform::remember_terminal_mode(fileno(stdin));
  platform::install_exit_signals();
  platform::watch_output(stdout);

  std::unique_ptr<driver::Trace> trace;
  if (const char* path = std::getenv("VEL_TRACE"); path != nullptr && *path != '\0') {
    std::string error;
    trace = driver::Trace::open(path, error);
    if (!trace) std::fprintf(stderr, "vel: %s\n", error.c_str());
  }
  const bool out_terminal = platform::is_terminal(stdout);
  driver::raster::RasterScreen screen(driver::raster::settings_from_environment(stderr));
  driver::AlphaScreen alpha(stdout, out_terminal);
  driver::input::StandardInput input(std::getenv("VEL_INPUT"), stderr);
  const driver::DisplayDecision display = driver::decide_display(driver::DisplayEnvironment::of_process());
  if (!display.problem.empty()) std::fprintf(stderr, "vel: %s\n", display.problem.c_str());
  const std::unique_ptr<driver::View> view = driver::make_view(display, stderr);
  std::unique_ptr<driver::input::ViewSource> view_input;
  if (view) {
    screen.set_view(view.get());
    view_input = std::make_unique<driver::input::ViewSource>(*view, screen);
    input.add_first(*view_input);
  }
  driver::VdiDriver vdi_driver({screen, alpha, input}, trace.get());
  vdi::Binding binding(vdi_driver);

  const std::unique_ptr<Console> console = make_console(stdin, stdout, stderr);
  platform::TerminalKeyboard terminal_keyboard;
  driver::ViewKeyboard keyboard(terminal_keyboard, view.get());
  ViewFlushingPauser pauser(view.get());
  if (view) {
    console->set_wait_hook([](void* v) { static_cast<driver::View*>(v)->flush(); }, view.get());
  }
  const std::string help = installed_help_path();
  Interpreter interpreter({*console, binding, keyboard, pauser, help.c_str()});
  const int status = run_interpreter(interpreter, argc, argv);
  screen.shut_down();
  std::fflush(stdout);
  // Output that found no reader on the way out says so too.
  return platform::pending_exit_signal() == SIGPIPE ? 128 + SIGPIPE : status;
}
