#include "cli/step.hpp"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <optional>
#include <string>

#include "base/request.hpp"
#include "cli/front_view.hpp"
#include "cli/session.hpp"
#include "driver/origins/origin_probe.hpp"
#include "driver/raster/raster_screen.hpp"
#include "driver/workstation.hpp"
#include "driver/view/view.hpp"
#include "platform/program_exit.hpp"
#include "platform/terminal.hpp"
#include "platform/terminal_answers.hpp"
#include "platform/write_all.hpp"

namespace vel::cli {
namespace {

constexpr const char* kKeys = "Return runs the line, n LINE runs through line LINE, c runs on, q quits";

std::string_view trimmed(std::string_view s) {
  const size_t first = s.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return {};
  const size_t last = s.find_last_not_of(" \t\r");
  return s.substr(first, last - first + 1);
}

// The line as a terminal shows it: control bytes as ^X.
std::string printable(const char* line) {
  std::string out;
  for (const char* p = line; *p != '\0' && *p != '\n'; ++p) {
    const unsigned char c = static_cast<unsigned char>(*p);
    if (c < 0x20 || c == 0x7F) {
      out.push_back('^');
      out.push_back(c == 0x7F ? '?' : static_cast<char>(c + '@'));
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
  return out;
}

// The probe at a stop: when its answer lands on the terminal that asks, it
// goes on a line of its own and the question is asked again under it.
class StopProbe final : public driver::AskingClicks {
 public:
  StopProbe(driver::View& view, const driver::PixelOrigins& pixels, const driver::OriginTable& table, int terminal)
      : probe_(view, pixels, table, stderr), terminal_(terminal), shared_(isatty(STDERR_FILENO) == 1) {}
  bool asks(const driver::ViewEvent& e) const override { return probe_.asks(e); }
  void answer(driver::PicturePoint at) override {
    if (shared_) say("\n");
    probe_.answer(at);
    if (shared_) say("step> ");
  }

 private:
  void say(std::string_view text) const {
    size_t written = 0;
    (void)platform::write_all(terminal_, text.data(), text.size(), written);
  }
  driver::OriginProbe probe_;
  int terminal_;
  bool shared_;
};

class Stepper final : public SessionObserver {
 public:
  Stepper(int terminal, FrontView& view) : terminal_(terminal), front_(view) {}

  void started(SessionAccess& access) override {
    outputs_ = access.outputs;
    view_ = access.view;
    // A click at a stop names the line that drew the pixel, as between lines.
    if (view_ != nullptr && access.origins != nullptr) {
      probe_.emplace(*view_, access.screen, *access.origins, terminal_);
    }
  }
  void opened(const char* path, std::FILE*) override {
    file_ = path;
    if (mode_ == Mode::through) mode_ = Mode::stop;
  }
  void before_line(const char* line, uint32_t number) override {
    if (mode_ == Mode::run_on) return;
    if (mode_ == Mode::through && number <= through_) return;
    mode_ = Mode::stop;
    ask(line, number);
  }

 private:
  enum class Mode { stop, through, run_on };

  void ask(const char* line, uint32_t number) {
    bring_picture_up_to_date(number);
    std::fflush(stdout);
    std::string text;
    if (!told_keys_) {
      text = std::string("vel: stepping: ") + kKeys + "\n";
      told_keys_ = true;
    }
    text += file_ + ":" + std::to_string(number) + ": " + printable(line) + "\n";
    for (;;) {
      const std::string asked = text + "step> ";
      size_t written = 0;
      (void)platform::write_all(terminal_, asked.data(), asked.size(), written);
      std::string typed;
      if (!read_answer(typed)) throw ProgramExit{0};  // the terminal is at its end
      const StepAnswer a = parse_step_answer(typed);
      switch (a.kind) {
        case StepAnswer::Kind::next: return;
        case StepAnswer::Kind::through:
          mode_ = Mode::through;
          through_ = a.line;
          return;
        case StepAnswer::Kind::to_end: mode_ = Mode::run_on; return;
        case StepAnswer::Kind::quit: throw ProgramExit{0};
        case StepAnswer::Kind::unknown: break;
      }
      text = std::string(kKeys) + "\n";
    }
  }

  // The view shows what is drawn, and every output is written as it stands
  // (each only when it changed), so that a viewer of any file follows along.
  void bring_picture_up_to_date(uint32_t number) {
    driver::Request none;
    driver::Reply ignored({}, {});
    outputs_->update_workstation(none, ignored);
    if (view_ != nullptr) {
      view_->set_title(("vel --step " + file_ + ":" + std::to_string(number)).c_str());
      view_->flush();
    }
  }

  // A line from the terminal; false at its end. A window or a page stays
  // drawn and ESC typed in it ends the program, as between the lines of a
  // command file.
  bool read_answer(std::string& typed) {
    for (;;) {
      if (const size_t end = typed_ahead_.find('\n'); end != std::string::npos) {
        typed = typed_ahead_.substr(0, end);
        typed_ahead_.erase(0, end + 1);
        // A late answer to one of the program's own queries is not typed.
        typed.resize(platform::strip_terminal_answers(typed.data(), typed.size()));
        // ESC typed on the terminal ends the program as it does between lines.
        if (typed.find('\x1b') != std::string::npos) throw ProgramExit{0};
        return true;
      }
      struct pollfd p = {terminal_, POLLIN, 0};
      const int ready = front_.wait(&p, 1, probe_ ? &*probe_ : nullptr);
      if (ready < 0 && errno != EINTR) return false;
      if (ready <= 0) continue;
      char bytes[256];
      const ssize_t n = read(terminal_, bytes, sizeof bytes);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      typed_ahead_.append(bytes, static_cast<size_t>(n));
    }
  }

  int terminal_;
  FrontView& front_;  // what the wait for an answer keeps drawn
  driver::Workstation* outputs_ = nullptr;
  driver::View* view_ = nullptr;
  std::optional<StopProbe> probe_;
  std::string file_;
  Mode mode_ = Mode::stop;
  long through_ = 0;
  bool told_keys_ = false;
  std::string typed_ahead_;  // read past the end of the answer taken
};

}  // namespace

StepAnswer parse_step_answer(std::string_view typed) {
  const std::string_view t = trimmed(typed);
  if (t.empty()) return {StepAnswer::Kind::next};
  if (t == "c") return {StepAnswer::Kind::to_end};
  if (t == "q") return {StepAnswer::Kind::quit};
  if (t.size() > 1 && t[0] == 'n' && (t[1] == ' ' || t[1] == '\t')) {
    const std::string_view number = trimmed(t.substr(1));
    long line = 0;
    const auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), line);
    if (ec == std::errc() && end == number.data() + number.size() && line >= 0) {
      return {StepAnswer::Kind::through, line};
    }
  }
  return {};
}

int run_step(const Settings& settings, const char* command_file) {
  int terminal = platform::controlling_terminal();
  if (terminal < 0 && platform::is_terminal(stdin)) terminal = 0;
  if (terminal < 0) {
    std::fputs("vel: --step needs a terminal to ask on\n", stderr);
    return 2;
  }
  // The view is made here, as a session at the prompt would make it, so that
  // the wait knows whether it is a window or a page to keep drawn.
  FrontView view(settings.display, settings.browser, stderr);
  Stepper stepper(terminal, view);
  SessionHooks hooks;
  hooks.view = view.get();
  hooks.observer = &stepper;
  Settings decided = settings;
  decided.display = "none";  // said once, here: the session makes no view of its own
  return run_session(decided, command_file, false, hooks).status;
}

}  // namespace vel::cli
