#include "cli/session.hpp"

#include "cli/front_view.hpp"
#include "cli/origin_recorder.hpp"

#include <csignal>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "base/input_keys.hpp"
#include "core/console.hpp"
#include "core/edited_console.hpp"
#include "core/interpreter.hpp"
#include "driver/alpha_screen.hpp"
#include "driver/input/standard_input.hpp"
#include "driver/input/view_source.hpp"
#include "driver/mirrored_workstation.hpp"
#include "driver/output_names.hpp"
#include "driver/origins/origin_probe.hpp"
#include "driver/origins/origin_table.hpp"
#include "driver/raster/raster_screen.hpp"
#include "driver/trace.hpp"
#include "driver/vector/vector_workstation.hpp"
#include "driver/vdi_driver.hpp"
#include "driver/view/view_keyboard.hpp"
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

}  // namespace

SessionResult run_session(const Settings& settings, const char* command_file, bool batch, const SessionHooks& hooks) {
  std::FILE* const out = hooks.out != nullptr ? hooks.out : stdout;
  std::FILE* const err = hooks.err != nullptr ? hooks.err : stderr;
  std::unique_ptr<driver::Trace> trace;
  if (settings.trace != nullptr && *settings.trace != '\0') {
    std::string error;
    trace = driver::Trace::open(settings.trace, error, err);
    if (!trace) std::fprintf(err, "vel: %s\n", error.c_str());
  }
  // The outputs: every -o, or VEL_OUTPUT; none gives each workstation its
  // default. A kept picture (a watch, the test page's questions) is still
  // encoded where a written one would be, so that the run costs what it
  // always does; it just goes nowhere, and nothing else is drawn twice.
  std::vector<driver::OutputName> outputs;
  if (!hooks.keep_picture) {
    if (settings.output != nullptr && *settings.output != '\0') outputs.emplace_back().name = settings.output;
    for (const char* more : settings.more_outputs) outputs.emplace_back().name = more;
    std::string ignored;  // refused before the run; here it follows the workstation
    for (driver::OutputName& o : outputs) driver::read_output_name(std::string(o.name), o, ignored);
    if (settings.output_follows && !outputs.empty()) outputs.front().format.reset();
  }
  const driver::OutputPlan plans[] = {driver::plan_outputs(outputs, driver::Format::kPng),
                                      driver::plan_outputs(outputs, driver::Format::kPdf),
                                      driver::plan_outputs(outputs, driver::Format::kSvg)};
  const driver::Settings screen_settings = driver::parse_settings(settings.size,
                                                                  hooks.keep_picture     ? "/dev/null"
                                                                  : plans[0].own.empty() ? "/dev/null"
                                                                                         : plans[0].own.c_str(),
                                                                  settings.profile, err);
  driver::OriginTable origins;  // filled only while there is a view to click in
  driver::raster::RasterScreen screen(screen_settings);
  driver::Settings vector_settings = screen_settings;
  vector_settings.profile = false;
  const auto vector_at = [&](const std::string& path) {
    driver::Settings s = vector_settings;
    s.output = path.empty() ? "/dev/null" : path;
    s.exact_output = true;
    return s;
  };
  std::unique_ptr<driver::Workstation> printer, metafile;
  if (hooks.keep_picture) {
    vector_settings.output = settings.output != nullptr ? settings.output : "vel.png";
    printer = driver::vector::make_printer(vector_settings, err);
    metafile = driver::vector::make_metafile(vector_settings, err);
  } else {
    printer = driver::vector::make_printer(vector_at(plans[1].own), err);
    metafile = driver::vector::make_metafile(vector_at(plans[2].own), err);
  }
  FrontView own_view;
  if (hooks.view == nullptr) {
    own_view = FrontView(settings.display != nullptr ? settings.display : batch ? "none" : nullptr, err);
  }
  driver::View* const view = hooks.view != nullptr ? hooks.view : own_view.get();

  // Each kind opened draws its mirrors too: the outputs of other formats, and
  // more of its own.
  std::vector<std::unique_ptr<driver::Workstation>> mirror_outputs;
  std::unique_ptr<driver::MirroredWorkstation> mirrored[3];
  driver::Workstation* const answering[] = {&screen, printer.get(), metafile.get()};
  constexpr int16_t kOwnIds[] = {driver::raster::kFirstScreenId, driver::vector::kFirstPrinterId,
                                 driver::vector::kFirstMetafileId};
  for (size_t k = 0; k < 3; ++k) {
    const driver::OutputPlan& plan = plans[k];
    // A screen with a view draws for it whatever it writes.
    const bool draws = !plan.own.empty() || (k == 0 && view != nullptr);
    if (answering[k] == nullptr || (plan.mirrors.empty() && draws)) continue;
    mirrored[k] = std::make_unique<driver::MirroredWorkstation>(*answering[k], draws, err);
    for (const driver::OutputPlan::Mirror& m : plan.mirrors) {
      const size_t f = static_cast<size_t>(m.format);
      if (m.format == driver::Format::kPng) {
        driver::Settings s = vector_settings;
        s.output = m.path;
        mirror_outputs.push_back(
            std::make_unique<driver::raster::RasterScreen>(s, driver::looks::default_stroke_font_path(), err));
      } else {
        mirror_outputs.push_back(m.format == driver::Format::kPdf
                                     ? driver::vector::make_printer(vector_at(m.path), err)
                                     : driver::vector::make_metafile(vector_at(m.path), err));
      }
      if (mirror_outputs.back() == nullptr) {
        mirror_outputs.pop_back();
        std::fprintf(err, "vel: %s cannot be written: %s\n", m.path.c_str(), driver::vector::kVectorLacking);
        continue;
      }
      mirrored[k]->add(*mirror_outputs.back(), kOwnIds[f], m.path, m.format != driver::Format::kPng);
    }
  }
  const auto routed = [&](size_t k) -> driver::Workstation* {
    return mirrored[k] != nullptr ? mirrored[k].get() : answering[k];
  };
  driver::Workstations workstations(*routed(0), err);
  workstations.add(driver::raster::kFirstScreenId, driver::raster::kLastScreenId, routed(0));
  workstations.add(driver::vector::kFirstPrinterId, driver::vector::kLastPrinterId, routed(1),
                   driver::vector::kVectorLacking);
  workstations.add(driver::vector::kFirstMetafileId, driver::vector::kLastMetafileId, routed(2),
                   driver::vector::kVectorLacking);
  driver::AlphaScreen alpha(stdout, platform::is_terminal(stdout));
  driver::input::StandardInput input(settings.input, err);

  std::unique_ptr<driver::input::ViewSource> view_input;
  std::unique_ptr<driver::OriginProbe> probe;
  std::unique_ptr<OriginRecorder> recorder;
  CommandFileObserver* observer = hooks.observer;
  if (view != nullptr) {
    screen.set_view(view);
    screen.set_origins(&origins);
    recorder = std::make_unique<OriginRecorder>(origins, hooks.observer);
    observer = recorder.get();
    // Its answers are no diagnostics of a line: standard error itself, never
    // the session's error stream, which a watch reads for failures.
    probe = std::make_unique<driver::OriginProbe>(*view, screen, origins, stderr);
    view_input = std::make_unique<driver::input::ViewSource>(*view, screen);
    input.add_first(*view_input);
  }
  driver::VdiDriver vdi_driver({workstations, alpha, input}, trace.get());
  vdi::Binding binding(vdi_driver);

  // A batch reads no console: its input is at its end from the start.
  const std::unique_ptr<std::FILE, FileCloser> no_input(
      batch && hooks.console_in == nullptr ? std::fopen("/dev/null", "r") : nullptr);
  std::FILE* const console_in = hooks.console_in != nullptr ? hooks.console_in : batch ? no_input.get() : stdin;
  const std::unique_ptr<Console> console = make_console(console_in, out, err);
  platform::TerminalKeyboard own_terminal_keyboard;
  platform::KeyboardFirmware& terminal_keyboard = hooks.terminal_keyboard != nullptr ? *hooks.terminal_keyboard
                                                                                     : own_terminal_keyboard;
  driver::ViewKeyboard view_keyboard(terminal_keyboard, view, probe.get());
  EscapeNoting keyboard(view_keyboard);
  ViewFlushingPauser pauser(view);
  if (probe != nullptr) {
    console->set_wait_hook([](void* p) { return static_cast<driver::OriginProbe*>(p)->idle(); }, probe.get());
  }
  // The help file beside the program in a build tree, or where it is installed.
  const std::string help = platform::find_beside_program({"vel.doc", VEL_HELP_FROM_BIN});
  Interpreter interpreter({*console, binding, keyboard, pauser, help.c_str(), batch, observer});
  const char* const argv[] = {"vel", command_file, nullptr};
  SessionResult result;
  if (hooks.observer != nullptr) {
    SessionAccess access{binding, screen, view, view != nullptr ? &origins : nullptr};
    hooks.observer->started(access);
  }
  result.status = run_interpreter(interpreter, command_file != nullptr ? 2 : 1, argv);
  if (hooks.observer != nullptr) hooks.observer->finished();
  workstations.shut_down();
  std::fflush(out);
  std::fflush(stdout);
  result.picture_failed = screen.picture_failed();
  result.escaped = keyboard.escaped;
  if (hooks.keep_picture && screen.surface().width > 0) result.picture = screen.surface();
  // Output that found no reader on the way out says so too.
  if (platform::pending_exit_signal() == SIGPIPE) result.status = 128 + SIGPIPE;
  return result;
}

}  // namespace vel::cli
