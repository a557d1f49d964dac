#include "cli/watch.hpp"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "cli/front_view.hpp"
#include "cli/held_view.hpp"
#include "cli/line_reports.hpp"
#include "cli/session.hpp"
#include "cli/watch_outputs.hpp"
#include "cli/watched_files.hpp"
#include "driver/origins/kept_origins.hpp"
#include "driver/origins/origin_probe.hpp"
#include "driver/raster/raster_screen.hpp"
#include "driver/raster/surface.hpp"
#include "driver/view/view.hpp"
#include "platform/clock.hpp"
#include "platform/firmware.hpp"
#include "platform/program_exit.hpp"
#include "platform/terminal.hpp"
#include "platform/terminal_answers.hpp"
#include "platform/terminal_keyboard.hpp"

namespace vel::cli {
namespace {

using driver::raster::Surface;

// How often a run looks, between its lines, for q and for saves: often enough
// that it stops at once as far as anyone can tell, seldom enough that a long
// file of quick lines does not pay for it.
constexpr int64_t kLookBetweenLinesNs = 10'000'000;
// A run still going this long after a save is stopped, so that the saved
// file runs; one that ends sooner just has one more run after it.
constexpr int64_t kSaveGraceNs = 2'000'000'000;

std::string clock_time() {
  const std::time_t now = std::time(nullptr);
  struct tm local;
  char text[16] = "?";
  if (localtime_r(&now, &local) != nullptr) std::strftime(text, sizeof text, "%H:%M:%S", &local);
  return text;
}

// What a run is told between its lines.
class RunControl {
 public:
  virtual ~RunControl() = default;
  // The run's session is wired; its interpreter has ended.
  virtual void started(SessionAccess& access) = 0;
  virtual void ended() = 0;
  // The run has met a file, or a file it could not open, for the first time.
  virtual void new_file() = 0;
  // The run has loaded a file it had loaded before.
  virtual void looped() = 0;
  // True when the run is to stop before its next line.
  virtual bool stop_now() = 0;
};

// Follows one run: which files it read, and the lines that failed, named by
// the reporter every front end shares; and stops it between lines when told to.
class RunFollower final : public SessionObserver {
 public:
  RunFollower(const char* main_file, WatchedFiles& files, RunControl& control)
      : files_(files), control_(control), reporter_(stderr, main_file) {}

  void started(SessionAccess& access) override { control_.started(access); }
  void opened(const char* path, std::FILE* file) override {
    if (files_.opened(path, file)) {
      control_.new_file();
    } else {
      reporter_.looped();
      control_.looped();
    }
    reporter_.opened(path, file);
  }
  // Nothing of the stack is left to unwind: a loaded file takes the place of
  // the one that loaded it, however often a file loads itself.
  void before_line(const char* line, uint32_t number) override {
    if (control_.stop_now()) throw ProgramExit{0};
    reporter_.before_line(line, number);
  }
  void long_line() override { reporter_.long_line(); }
  // What is said after the last line (the timings of VEL_PROFILE) is no
  // line's failure.
  void finished() override {
    reporter_.finished();
    control_.ended();
  }

  // A line of the interpreter's text.
  void said(std::string_view line) {
    if (const std::string_view name = unopened_file(line); !name.empty() && files_.missing(name)) {
      control_.new_file();
    }
    if (is_failure_report(line)) reporter_.fail(line);
  }
  // A line of the session's diagnostics: while a line runs, that line failed.
  // The rest is passed on as it was said.
  void diagnosed(std::string_view line) {
    if (!reporter_.in_line()) {
      std::fprintf(stderr, "%.*s\n", static_cast<int>(line.size()), line.data());
      return;
    }
    if (line.starts_with("vel: ")) line.remove_prefix(5);
    reporter_.fail(line);
  }

  bool any_line_failed() const { return reporter_.failed_any(); }
  long failed_line() const { return reporter_.failed_line(); }

 private:
  WatchedFiles& files_;
  RunControl& control_;
  LineReporter reporter_;
};

// Lines typed on standard input; q (or a line that begins with ESC) ends the
// watch.
class QuitReader {
 public:
  // Not while the program is in the background on its terminal: reading it
  // there would stop the program.
  int fd() const {
    if (!open_) return -1;
    return isatty(0) == 1 && tcgetpgrp(0) != getpgrp() ? -1 : 0;
  }
  // Reads what is waiting; true when a line asked to quit.
  bool read_quit() {
    char bytes[256];
    const ssize_t n = read(0, bytes, sizeof bytes);
    if (n < 0 && errno == EINTR) return false;
    if (n <= 0) {
      open_ = false;  // at its end (or unreadable): nothing more to wait for there
      return false;
    }
    for (ssize_t i = 0; i < n; ++i) {
      if (take(bytes[i])) return true;
    }
    return false;
  }
  // One character typed; true when it ended a line that asked to quit.
  bool take(char c) {
    if (c != '\n' && c != '\r') {
      if (line_.size() < 64) line_.push_back(c);
      return false;
    }
    // A late answer to one of the program's own queries is not typed.
    line_.resize(platform::strip_terminal_answers(line_.data(), line_.size()));
    while (!line_.empty() && line_.back() == ' ') line_.pop_back();
    const bool quit = line_ == "q" || line_.starts_with('\x1b');
    line_.clear();
    return quit;
  }

 private:
  bool open_ = true;
  std::string line_;
};

// The controlling terminal's keys, polled between the lines of a run. While
// a run goes on the interpreter takes every key (to see ESC among them), so
// when the terminal is standard input the characters typed are read here as
// the lines typed between runs are.
class WatchKeyboard final : public platform::KeyboardFirmware {
 public:
  explicit WatchKeyboard(QuitReader& quit) : quit_(quit), typed_here_(isatty(0) == 1) {}

  platform::FirmwareRegisters call(int function) override {
    const platform::FirmwareRegisters r = terminal_.call(function);
    const bool delivered = (r.cx & 0xFF) >= 0x80;
    if (delivered && typed_here_ && (r.ax & platform::kFunctionKeyBit) == 0 &&
        quit_.take(static_cast<char>(r.ax & 0xFF))) {
      quit_asked = true;
    }
    return r;
  }

  bool quit_asked = false;

 private:
  platform::TerminalKeyboard terminal_;
  QuitReader& quit_;
  bool typed_here_;
};

class Watch final : private RunControl {
 public:
  Watch(const Settings& settings, const char* command_file)
      : settings_(settings), file_(command_file), outputs_(settings, stderr) {
    view_ = FrontView(settings.display, settings.browser, stderr);
    settings_.display = "none";  // decided, and said, once: a run makes no view of its own
    if (view_) {
      held_.emplace(*view_.get(), [this] { keep_run_origins(); });
      // Its answers are no run's diagnostics: standard error itself.
      probe_.emplace(*view_.get(), shown_origins_, shown_origins_.table(), stderr);
    }
    if (directories_.fd() < 0) {
      std::fprintf(stderr, "vel: cannot watch for saves (%s); looking for them every %d ms\n",
                   std::strerror(directories_.error()), kQuietSliceMs);
    }
  }

  int run() {
    for (;;) {
      if (const std::optional<int> end = run_once()) return *end;
      if (stop_ == Stop::saved) continue;
      if (const std::optional<int> end = wait_for_save()) return *end;
    }
  }

 private:
  enum class Stop { none, quit, saved };

  // One run in a fresh session; the status to end with when it ended the
  // watch.
  std::optional<int> run_once() {
    files_.clear();
    run_origins_.clear();
    stop_ = Stop::none;
    saved_at_ns_ = -1;
    looped_ = false;
    last_look_ns_ = platform::coarse_now_ns();
    RunFollower follower(file_.c_str(), files_, *this);
    SessionResult result;
    {
      LineTee out(stdout, [&](std::string_view line) { follower.said(line); });
      LineTee err(nullptr, [&](std::string_view line) { follower.diagnosed(line); });
      SessionHooks hooks;
      hooks.view = held_ ? &*held_ : nullptr;
      hooks.observer = &follower;
      hooks.out = out.stream();
      hooks.err = err.stream();
      hooks.hand_back_picture = true;
      hooks.terminal_keyboard = &keyboard_;
      hooks.names_failures = true;
      // A note on the outputs is no failure of the line that drew.
      hooks.said_as = &outputs_.said_as();
      hooks.output_notes = stderr;
      if (held_) held_->set_title(("vel -w " + file_ + ": running").c_str());
      result = run_session(outputs_.for_run(settings_), file_.c_str(), true, hooks);
    }
    if (held_) held_->end_run();
    run_screen_ = nullptr;
    run_table_ = nullptr;
    files_.missing(file_);  // unless the run opened it
    const bool good = !follower.any_line_failed() && result.status <= 128 && !result.escaped && stop_ == Stop::none &&
                      !keyboard_.quit_asked;
    // Every output as the run wrote it, or as the last good run did.
    if (good) outputs_.publish();
    else outputs_.discard();
    if (result.status > 128) return result.status;
    if (result.escaped || stop_ == Stop::quit || keyboard_.quit_asked) return 0;

    const std::string when = clock_time();
    if (stop_ == Stop::saved) {
      // Half a picture is no good one, nor a failure: the next run says.
      std::fprintf(stderr, "vel: %s: stopped at %s by a save\n", file_.c_str(), when.c_str());
      return std::nullopt;
    }
    if (good && result.picture) {
      last_good_ = std::move(result.picture);
      shown_origins_ = std::move(run_origins_);
    }
    run_origins_.clear();
    if (good) {
      std::fprintf(stderr, "vel: %s: ran at %s\n", file_.c_str(), when.c_str());
    } else {
      std::fprintf(stderr, "vel: %s: failed at %s; the picture is the last good one\n", file_.c_str(), when.c_str());
    }
    return show(good ? "ran at " + when : "line " + std::to_string(follower.failed_line()) + " failed at " + when);
  }

  // The last good picture back on the view (the run's own is gone with its
  // session), and the title. A window closed meanwhile ends the watch.
  std::optional<int> show(const std::string& how) {
    if (!view_) return std::nullopt;
    try {
      const driver::PictureSize size = view_->size();
      if (!last_good_ && size.width > 0 && size.height > 0) {
        last_good_.emplace();  // nothing good yet: a blank page
        last_good_->reset(size.width, size.height);
      }
      if (last_good_) view_->show(last_good_->picture(), true);
      view_->set_title(("vel -w " + file_ + ": " + how).c_str());
      view_->flush();
    } catch (const ProgramExit& exit) {
      return exit.status;
    }
    return std::nullopt;
  }

  // Until a file of the last run is saved (nullopt), or the watch is to end.
  // What happened while the run went on is told by the files' state alone:
  // the run may have written a file before it read it. A save after it is
  // told by its event too, so that a save within the clock's tick of the one
  // before, keeping the size, is not missed.
  std::optional<int> wait_for_save() {
    for (const std::string& d : files_.directories()) directories_.add(d);
    directories_.drain();
    bool saved = false;
    const DirectoryWatch::Saved note = [&](const std::string& directory, std::string_view name) {
      if (files_.has(directory, name)) saved = true;
    };
    for (;;) {
      if (const int sig = platform::pending_exit_signal(); sig != 0) return 128 + sig;
      if (saved || files_.changed()) return std::nullopt;
      struct pollfd p[2] = {{directories_.fd(), POLLIN, 0}, {quit_.fd(), POLLIN, 0}};
      int ready = 0;
      try {
        // ESC in the window or the page ends the watch with 0.
        ready = view_.wait(p, 2, probe_ ? &*probe_ : nullptr);
      } catch (const ProgramExit& exit) {
        return exit.status;
      }
      if (ready <= 0) continue;
      if ((p[1].revents & (POLLIN | POLLHUP | POLLERR)) != 0 && quit_.read_quit()) return 0;
      if ((p[0].revents & POLLIN) != 0) directories_.drain(note);
    }
  }

  void started(SessionAccess& access) override {
    run_screen_ = &access.screen;
    run_table_ = access.origins;
  }
  void ended() override {
    if (held_ && held_->is_open()) keep_run_origins();
  }
  // The run's picture is about to leave its screen (a clo, the end of the
  // run): which line drew each pixel goes with it, for a click between runs.
  void keep_run_origins() {
    if (run_screen_ == nullptr || run_table_ == nullptr) return;
    const driver::raster::Surface& drawn = run_screen_->surface();
    run_origins_.keep(*run_screen_, *run_table_, drawn.width, drawn.height);
  }

  void new_file() override {
    for (const std::string& d : files_.directories()) directories_.add(d);
  }
  void looped() override { looped_ = true; }

  // A run that goes on after a save is stopped at once when it loops (it
  // would never end by itself), or once it has had its grace; q stops it and
  // the watch.
  bool stop_now() override {
    if (keyboard_.quit_asked) stop_ = Stop::quit;
    if (stop_ != Stop::none) return true;
    const int64_t now = platform::coarse_now_ns();
    if (now - last_look_ns_ < kLookBetweenLinesNs) return false;
    last_look_ns_ = now;
    struct pollfd p[2] = {{directories_.fd(), POLLIN, 0}, {quit_.fd(), POLLIN, 0}};
    if (poll(p, 2, 0) > 0) {
      if ((p[1].revents & (POLLIN | POLLHUP | POLLERR)) != 0 && quit_.read_quit()) {
        stop_ = Stop::quit;
        return true;
      }
      // The files' state alone says whether one was saved: the names of
      // the events may be of files the run wrote before it read them.
      if ((p[0].revents & POLLIN) != 0 && directories_.drain() && saved_at_ns_ < 0 && files_.changed()) {
        saved_at_ns_ = now;
      }
    }
    if (directories_.fd() < 0 && saved_at_ns_ < 0 && now - last_stat_ns_ >= kQuietSliceMs * 1'000'000LL) {
      last_stat_ns_ = now;
      if (files_.changed()) saved_at_ns_ = now;
    }
    if (saved_at_ns_ >= 0 && (looped_ || now - saved_at_ns_ >= kSaveGraceNs)) stop_ = Stop::saved;
    return stop_ != Stop::none;
  }

  Settings settings_;
  std::string file_;
  WatchOutputs outputs_;
  // Before the view, which shows it to the end.
  std::optional<Surface> last_good_;
  // Which line drew each pixel of the last good picture, and of the run's.
  driver::KeptOrigins shown_origins_;
  driver::KeptOrigins run_origins_;
  FrontView view_;
  std::optional<HeldView> held_;
  std::optional<driver::OriginProbe> probe_;  // answers a click between runs
  // The run's screen and its table, while its session is wired.
  const driver::raster::RasterScreen* run_screen_ = nullptr;
  const driver::OriginTable* run_table_ = nullptr;
  WatchedFiles files_;
  DirectoryWatch directories_;
  QuitReader quit_;
  WatchKeyboard keyboard_{quit_};
  // The run under way: why it is to stop, when a save was first seen during
  // it, whether it has loaded a file again, when it last looked.
  Stop stop_ = Stop::none;
  int64_t saved_at_ns_ = -1;
  bool looped_ = false;
  int64_t last_look_ns_ = 0;
  int64_t last_stat_ns_ = 0;
};

}  // namespace

int run_watch(const Settings& settings, const char* command_file) {
  Watch watch(settings, command_file);
  return watch.run();
}

}  // namespace vel::cli
