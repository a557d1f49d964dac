#include "cli/session.hpp"

#include "cli/front_view.hpp"
#include "cli/line_reports.hpp"
#include "cli/origin_recorder.hpp"
#include "cli/session_journal.hpp"
#include "cli/session_workstations.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "base/input_keys.hpp"
#include "base/session_link.hpp"
#include "core/console.hpp"
#include "core/edited_console.hpp"
#include "core/interpreter.hpp"
#include "driver/alpha_screen.hpp"
#include "driver/input/standard_input.hpp"
#include "driver/input/view_source.hpp"
#include "driver/origins/origin_probe.hpp"
#include "driver/origins/origin_table.hpp"
#include "driver/raster/raster_screen.hpp"
#include "driver/trace.hpp"
#include "driver/vdi_driver.hpp"
#include "driver/view/view_keyboard.hpp"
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

// Notes an ESC handed to the interpreter: every key it polls for between
// lines is there to end the program on ESC.
class EscapeNoting final : public platform::KeyboardFirmware {
 public:
  explicit EscapeNoting(platform::KeyboardFirmware& keyboard) : keyboard_(keyboard) {}
  platform::FirmwareRegisters call(int function) override {
    const platform::FirmwareRegisters r = keyboard_.call(function);
    if ((r.cx & 0xFF) >= 0x80 && r.ax == kKeyEscape) escaped = true;
    return r;
  }
  bool escaped = false;

 private:
  platform::KeyboardFirmware& keyboard_;
};

// The trace the settings name, or none; one that cannot be opened is said
// on err.
std::unique_ptr<driver::Trace> open_trace(const Settings& settings, std::FILE* err) {
  std::unique_ptr<driver::Trace> trace;
  if (settings.trace != nullptr && *settings.trace != '\0') {
    std::string error;
    trace = driver::Trace::open(settings.trace, error, err);
    if (!trace) std::fprintf(err, "vel: %s\n", error.c_str());
  }
  return trace;
}

// What a view adds to a session: its input, the probe that names the line of
// a clicked pixel, the recorder of which line draws, and so the observer the
// command file's lines go to (the recorder, which passes them on).
struct ViewParts {
  std::unique_ptr<driver::input::ViewSource> view_input;
  std::unique_ptr<driver::OriginProbe> probe;
  std::unique_ptr<OriginRecorder> recorder;
  CommandFileObserver* observer = nullptr;
};

// With a view: the screen shown on it with the line of each pixel kept in
// origins, its input ahead of the others, and the parts for that. Without
// one: no parts, and the given observer.
ViewParts connect_view(driver::View* view, driver::raster::RasterScreen& screen, driver::OriginTable& origins,
                       CommandFileObserver* hooked_observer, driver::input::StandardInput& input) {
  ViewParts parts;
  parts.observer = hooked_observer;
  if (view != nullptr) {
    screen.set_view(view);
    screen.set_origins(&origins);
    parts.recorder = std::make_unique<OriginRecorder>(origins, hooked_observer);
    parts.observer = parts.recorder.get();
    // Its answers are no diagnostics of a line: standard error itself, never
    // the session's error stream, which a watch reads for failures.
    parts.probe = std::make_unique<driver::OriginProbe>(*view, screen, origins, stderr);
    parts.view_input = std::make_unique<driver::input::ViewSource>(*view, screen);
    input.add_first(*parts.view_input);
  }
  return parts;
}

// Where the console reads: the front end's input, nothing in a batch, under
// --serve a pipe that never ends and never has a byte (every line comes from
// the page), else standard input. Null when --serve cannot have its pipe.
class ConsoleInput {
 public:
  ConsoleInput(const SessionHooks& hooks, bool batch, bool served) {
    if (hooks.console_in != nullptr) {
      in_ = hooks.console_in;
    } else if (batch) {
      own_.reset(std::fopen("/dev/null", "r"));
      in_ = own_.get();
    } else if (!served) {
      in_ = stdin;
    } else if (int fds[2]; pipe2(fds, O_CLOEXEC) == 0) {
      own_.reset(fdopen(fds[0], "r"));
      if (own_ == nullptr) ::close(fds[0]);
      kept_open_ = fds[1];
      in_ = own_.get();
    }
  }
  ~ConsoleInput() {
    if (kept_open_ >= 0) ::close(kept_open_);
  }
  ConsoleInput(const ConsoleInput&) = delete;
  ConsoleInput& operator=(const ConsoleInput&) = delete;
  std::FILE* get() const { return in_; }

 private:
  std::unique_ptr<std::FILE, FileCloser> own_;
  int kept_open_ = -1;
  std::FILE* in_ = nullptr;
};

// The file a person downloads an output as: its last name.
std::string download_name(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A view with a console of its own: the console and the alpha screen shown
// there too, every output file offered for download by the name it ends up
// with, and, for a session with a console, its lines (the journal returned).
std::unique_ptr<SessionJournal> link_session(SessionLink& link, Console& console, driver::AlphaScreen& alpha,
                                             const SessionWorkstations& workstations, const SessionHooks& hooks,
                                             bool batch, std::FILE* err) {
  console.set_link(&link);
  alpha.set_mirror(&link);
  for (const std::string& written : workstations.output_files()) {
    std::string path = written;
    if (hooks.said_as != nullptr) {
      for (const auto& [run_writes, said] : *hooks.said_as) {
        if (run_writes == written) path = said;
      }
    }
    // A device or a pipe holds nothing to take away.
    struct stat st;
    if (stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) continue;
    link.offer_download(download_name(path).c_str(), path.c_str());
  }
  if (batch) return nullptr;
  auto journal = std::make_unique<SessionJournal>(err);
  if (journal->path().empty()) return nullptr;
  link.offer_download(SessionJournal::kName, journal->path().c_str());
  return journal;
}

// While the console waits: the view answers its events, and the page's copy
// of the session's lines catches up.
struct ConsoleWait {
  driver::OriginProbe* probe;
  SessionJournal* journal;

  void attach(Console& console) {
    if (probe != nullptr) console.set_wait_hook(hook, this);
  }
  static bool hook(void* context) {
    const auto* w = static_cast<ConsoleWait*>(context);
    if (w->journal != nullptr) w->journal->flush();
    return w->probe->idle();
  }
};

// --serve reads the page's lines only: without a page, or without the pipe
// that stands for standard input, there is no session (said on err).
bool can_serve(const SessionLink* link, const ConsoleInput& console_in, std::FILE* err) {
  if (link != nullptr && console_in.get() != nullptr) return true;
  std::fprintf(err, "vel: --serve: %s\n",
               link == nullptr ? "the lines come from the browser view's page, and there is none"
                               : (std::string("no pipe for the console: ") + std::strerror(errno)).c_str());
  return false;
}

}  // namespace

SessionResult run_session(const Settings& settings, const char* command_file, bool batch, const SessionHooks& hooks) {
  std::FILE* const out = hooks.out != nullptr ? hooks.out : stdout;
  std::FILE* const err = hooks.err != nullptr ? hooks.err : stderr;
  const std::unique_ptr<driver::Trace> trace = open_trace(settings, err);
  driver::OriginTable origins;  // filled only while there is a view to click in
  FrontView own_view;
  if (hooks.view == nullptr) {
    own_view = FrontView(settings.display != nullptr ? settings.display
                         : batch                     ? "none"
                                                     : nullptr,
                         settings.browser, err);
  }
  driver::View* const view = hooks.view != nullptr ? hooks.view : own_view.get();
  SessionLink* const link = view != nullptr ? view->session_link() : nullptr;
  const bool served = settings.browser.serve && !batch && hooks.console_in == nullptr;
  const ConsoleInput console_in(hooks, batch, served && link != nullptr);
  if (served && !can_serve(link, console_in, err)) {
    SessionResult none;
    none.status = 2;
    return none;
  }
  SessionWorkstations workstations(settings, hooks.keep_picture, view != nullptr, err,
                                   {hooks.said_as, hooks.output_notes != nullptr ? hooks.output_notes : err});
  driver::raster::RasterScreen& screen = workstations.screen();
  driver::AlphaScreen alpha(stdout, platform::is_terminal(stdout));
  driver::input::StandardInput input(settings.input, err);
  const ViewParts view_parts = connect_view(view, screen, origins, hooks.observer, input);
  CommandFileObserver* observer = view_parts.observer;
  driver::OriginProbe* const probe = view_parts.probe.get();
  std::optional<LineReporter> reporter;
  if (!hooks.names_failures) {
    reporter.emplace(err, command_file, observer);
    observer = &*reporter;
  }
  driver::VdiDriver vdi_driver({workstations.requests(), alpha, input}, trace.get());
  vdi::Binding binding(vdi_driver);

  const std::unique_ptr<Console> console = make_console(console_in.get(), out, err);
  const std::unique_ptr<SessionJournal> journal =
      link != nullptr ? link_session(*link, *console, alpha, workstations, hooks, batch, err) : nullptr;
  platform::TerminalKeyboard own_terminal_keyboard;
  platform::KeyboardFirmware& terminal_keyboard = hooks.terminal_keyboard != nullptr ? *hooks.terminal_keyboard
                                                                                     : own_terminal_keyboard;
  driver::ViewKeyboard view_keyboard(terminal_keyboard, view, probe);
  EscapeNoting keyboard(view_keyboard);
  ViewFlushingPauser pauser(view);
  ConsoleWait waiting{probe, journal.get()};
  waiting.attach(*console);
  // The help file beside the program in a build tree, or where it is installed.
  const std::string help = platform::find_beside_program({"vel.doc", VEL_HELP_FROM_BIN});
  Interpreter interpreter({*console, binding, keyboard, pauser, help.c_str(), batch, observer, journal.get()});
  const char* const argv[] = {"vel", command_file, nullptr};
  SessionResult result;
  if (hooks.observer != nullptr) {
    SessionAccess access{binding, screen, view, view != nullptr ? &origins : nullptr, &workstations.requests()};
    hooks.observer->started(access);
  }
  result.status = run_interpreter(interpreter, command_file != nullptr ? 2 : 1, argv);
  // What the last frame's time held back is shown before the screen goes,
  // and the page's copy of the lines is whole.
  if (journal) journal->flush();
  if (view != nullptr) view->idle();
  if (hooks.observer != nullptr) hooks.observer->finished();
  if (reporter) {
    reporter->finished();
    result.line_failed = reporter->failed_any();
  }
  workstations.shut_down();
  std::fflush(out);
  std::fflush(stdout);
  result.unwritten = workstations.unwritten();
  result.picture_failed = !result.unwritten.empty();
  result.escaped = keyboard.escaped;
  if ((hooks.keep_picture || hooks.hand_back_picture) && screen.surface().width > 0) result.picture = screen.surface();
  // Output that found no reader on the way out says so too.
  if (platform::pending_exit_signal() == SIGPIPE) result.status = 128 + SIGPIPE;
  return result;
}

}  // namespace vel::cli
