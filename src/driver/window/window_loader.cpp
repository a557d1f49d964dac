// Finds the window module beside the program (or where it is installed) and
// asks it for a window.
#include <dlfcn.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "driver/window/window.hpp"
#include "platform/program_exit.hpp"
#include "platform/terminal.hpp"

namespace vel::driver::window {

namespace {

using Factory = Window* (*)(std::FILE*);

// The full path of name in the program's own directory, or an empty string when that cannot be
// found. A program at /opt/vel/bin/vel gives /opt/vel/bin/ followed by name.
std::string beside_program(const char* name) {
  char exe[4096];
  const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (n <= 0) return "";
  // readlink does not end its result with a zero byte, so the length has to come from n.
  const std::string path(exe, static_cast<size_t>(n));
  return path.substr(0, path.rfind('/') + 1) + name;
}

bool have_display() {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"}) {
    const char* v = std::getenv(name);
    // A variable set to an empty string counts as unset.
    if (v != nullptr && *v != '\0') return true;
  }
  return false;
}

// Stands in front of the module's window and turns its close into the end of
// the program here, so that no exception ever crosses the module boundary.
class ModuleWindow final : public Window {
 public:
  explicit ModuleWindow(Window* inner) : inner_(inner) {}
  bool open(int width, int height) override { return checked(inner_->open(width, height)); }
  // Passed on without checked, so that a window the user has closed can still be closed here
  // without ending the program.
  void close() override { inner_->close(); }
  bool is_open() const override { return inner_->is_open(); }
  // The comma gives the void call a value to hand to checked, and makes sure the inner call has
  // finished before the check.
  void show(const raster::Surface& surface, bool now) override { checked((inner_->show(surface, now), 0)); }
  void flush() override { checked((inner_->flush(), 0)); }
  int take_key() override { return checked(inner_->take_key()); }
  void request_locator(int16_t& x, int16_t& y, int16_t& key) override {
    checked((inner_->request_locator(x, y, key), 0));
  }
  void request_valuator(int16_t& value) override { checked((inner_->request_valuator(value), 0)); }
  void request_choice(int16_t& choice) override { checked((inner_->request_choice(choice), 0)); }
  size_t request_string(std::span<unsigned char> text, bool echo) override {
    return checked(inner_->request_string(text, echo));
  }
  bool sample_locator(int16_t& x, int16_t& y, int16_t& key) override {
    return checked(inner_->sample_locator(x, y, key));
  }
  void place_cursor(int16_t x, int16_t y) override { checked((inner_->place_cursor(x, y), 0)); }
  void remove_cursor() override { checked((inner_->remove_cursor(), 0)); }
  bool close_requested() const override { return inner_->close_requested(); }
  void set_stop_flag(const std::atomic<int>* flag) override { inner_->set_stop_flag(flag); }
  void set_echo_painter(EchoPainter painter) override { inner_->set_echo_painter(std::move(painter)); }
  void set_surface(const raster::Surface* surface) override { inner_->set_surface(surface); }

 private:
  template <typename T>
  T checked(T value) {
    // Comes first because the stop flag also makes the window report a close; the other way round,
    // a signal would end in ProgramExit with status 0.
    platform::end_if_signalled();
    if (inner_->close_requested()) throw ProgramExit{0};
    return value;
  }
  // Deleted through the virtual destructor, whose code lies in the module, so the module must
  // still be loaded then.
  std::unique_ptr<Window> inner_;
};

}  // namespace

std::unique_ptr<Window> make_window(DisplayChoice choice, std::FILE* err) {
  if (choice == DisplayChoice::none) return nullptr;
  const bool insist = choice == DisplayChoice::insist;
  if (!have_display()) {
    if (insist) {
      std::fputs("vel: no window: VEL_DISPLAY=window, but neither DISPLAY nor WAYLAND_DISPLAY is set; "
                 "carrying on without a display\n", err);
    }
    return nullptr;
  }
  void* module = nullptr;
  for (const std::string& path : {beside_program("vel-window.so"), std::string(VEL_INSTALLED_WINDOW_MODULE)}) {
    // The copy beside the program wins over the installed one, and a path that is empty or fails
    // to load leads on to the next. RTLD_NOW makes an unresolved function fail here, not in the
    // middle of a run.
    if (!path.empty() && (module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) != nullptr) break;
  }
  // A module without the entry is treated like no module at all.
  const auto factory = module != nullptr ? reinterpret_cast<Factory>(dlsym(module, "vel_make_window")) : nullptr;
  if (factory == nullptr) {
    // Only an insisted window is worth a message; an automatic choice goes on silently without
    // one.
    if (insist) {
      std::fputs("vel: no window: this build has no window module (SDL2 was missing when it was built); "
                 "carrying on without a display\n", err);
    }
    return nullptr;
  }
  // The module stays loaded for the rest of the run.
  Window* inner = factory(err);
  if (inner == nullptr) return nullptr;
  // Set before the window is handed out, so that even the first wait can be ended by a signal.
  inner->set_stop_flag(platform::exit_signal_flag());
  return std::make_unique<ModuleWindow>(inner);
}

}  // namespace vel::driver::window
