#pragma once
// An interpreter wired as main() wires it, with the real driver behind the
// binding, but nothing that waits: a small raster written to /dev/null, no
// window, input requests answered from a script in memory (and none left
// ends the run), a keyboard without keys and a pause that returns at once.

#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "base/vdi_call.hpp"
#include "base/vdi_functions.hpp"
#include "core/console.hpp"
#include "core/interpreter.hpp"
#include "driver/alpha_screen.hpp"
#include "driver/input/input_device_set.hpp"
#include "driver/input/script_source.hpp"
#include "driver/raster/raster_screen.hpp"
#include "driver/trace.hpp"
#include "driver/vdi_driver.hpp"
#include "fuzz_support.hpp"
#include "platform/program_exit.hpp"

namespace vel::fuzz {

inline constexpr int kRasterWidth = 64;
inline constexpr int kRasterHeight = 48;
// Command-file lines before the keyboard answers ESC.
inline constexpr int kLinePolls = 4096;

inline driver::Settings small_raster() {
  driver::Settings s;
  s.width = kRasterWidth;
  s.height = kRasterHeight;
  s.output = "/dev/null";
  return s;
}

// Known hang: with the locator in sample mode ("imo 2 1"), sketch mode
// ("scr") asks the locator for a key over and over, and with no window a
// sampled locator never has one. This ends such a run as ESC would, so that
// the fuzzer looks past it; VEL_FUZZ_KNOWN_HANGS=1 in the environment lets it
// hang instead, to reproduce it.
class SampledLocatorGuard final : public vdi::Driver {
 public:
  explicit SampledLocatorGuard(vdi::Driver& next) : next_(next), off_(std::getenv("VEL_FUZZ_KNOWN_HANGS") != nullptr) {}
  int16_t request(const vdi::ParamBlock& block) override {
    const int16_t result = next_.request(block);
    const bool keyless_locator = block.contrl[0] == word(Function::input_locator) && block.contrl[4] == 0;
    keyless_ = keyless_locator ? keyless_ + 1 : 0;
    if (!off_ && keyless_ > kKeylessLimit) throw ProgramExit{0};
    return result;
  }

 private:
  static constexpr int kKeylessLimit = 1000;
  vdi::Driver& next_;
  bool off_;
  int keyless_ = 0;
};

struct InterpreterWorld {
  // console: the lines at the prompt; script: the input script; trace: where
  // the requests are traced, owned from here on (null for none).
  InterpreterWorld(std::string_view console_text, std::string_view script_text, std::FILE* trace_file)
      : in(open_text(console_text)),
        out(open_null()),
        err(open_null()),
        script_stream(open_text(script_text)),
        screen(small_raster(), driver::raster::default_stroke_font_path(), err.get()),
        alpha(out.get(), false),
        input(err.get()),
        script(script_stream.get(), err.get()),
        trace(trace_file, "trace", err.get()),
        vdi_driver({screen, alpha, input}, trace_file != nullptr ? &trace : nullptr),
        guard(vdi_driver),
        binding(guard),
        console(in.get(), out.get(), err.get(), false),
        keyboard(kLinePolls),
        interpreter({console, binding, keyboard, pauser, VEL_FUZZ_HELP}) {
    input.add_last(script);
  }

  // Runs the interpreter on the command file named (none for nullptr), then
  // the console lines, and ends the screen as main() does.
  int run(const char* command_file) {
    const char* argv[] = {"vel", command_file, nullptr};
    const int status = run_interpreter(interpreter, command_file != nullptr ? 2 : 1, argv);
    screen.shut_down();
    return status;
  }

  Stream in, out, err, script_stream;
  driver::raster::RasterScreen screen;
  driver::AlphaScreen alpha;
  driver::input::InputDeviceSet input;
  driver::input::ScriptSource script;
  driver::Trace trace;
  driver::VdiDriver vdi_driver;
  SampledLocatorGuard guard;
  vdi::Binding binding;
  Console console;
  FuzzKeyboard keyboard;
  NoPause pauser;
  Interpreter interpreter;
};

// Writes text to a file in the current directory.
inline void write_file(const char* name, std::string_view text) {
  Stream f(std::fopen(name, "wb"));
  if (std::fwrite(text.data(), 1, text.size(), f.get()) != text.size()) std::abort();
}

}  // namespace vel::fuzz
