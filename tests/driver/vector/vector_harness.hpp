#pragma once
// The program's stack in this process, with the printer and the metafile
// behind the switch of workstations: a command file runs through the real
// interpreter, binding and driver, and the files land where the settings say.
// Also the tools that read the files back (pdfinfo, pdftoppm, rsvg-convert).

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "core/interpreter.hpp"
#include "driver/alpha_screen.hpp"
#include "driver/raster/raster_screen.hpp"
#include "driver/vdi_driver.hpp"
#include "driver/vector/vector_workstation.hpp"
#include "driver/workstations.hpp"
#include "support/interpreter_fixture.hpp"
#include "vdi/binding.hpp"

namespace vel::testing {

// No input device answers: nothing here asks for one.
class NoInput final : public driver::InputDevices {
 public:
  void locator(const driver::Request&, driver::Reply&) override {}
  void valuator(const driver::Request&, driver::Reply&) override {}
  void choice(const driver::Request&, driver::Reply&) override {}
  void string(const driver::Request&, driver::Reply&) override {}
  void set_input_mode(const driver::Request&, driver::Reply&) override {}
  void set_locator_echo(const driver::Request&, driver::Reply&) override {}
};

struct VectorStack {
  explicit VectorStack(const driver::Settings& settings, const std::string& console_input = "")
      : streams(console_input),
        console(streams.in(), streams.out(), streams.err(), false),
        screen(settings, driver::looks::default_stroke_font_path(), streams.err()),
        printer(driver::vector::make_printer(settings, streams.err())),
        metafile(driver::vector::make_metafile(settings, streams.err())),
        workstations(screen, streams.err()),
        alpha(streams.out(), false),
        driver({workstations, alpha, input}, nullptr),
        binding(driver),
        interpreter({console, binding, keyboard, pauser, nullptr}) {
    workstations.add(driver::raster::kFirstScreenId, driver::raster::kLastScreenId, &screen);
    workstations.add(driver::vector::kFirstPrinterId, driver::vector::kLastPrinterId, printer.get(),
                     driver::vector::kVectorLacking);
    workstations.add(driver::vector::kFirstMetafileId, driver::vector::kLastMetafileId, metafile.get(),
                     driver::vector::kVectorLacking);
  }

  // Runs the command file to its end, then ends the program's way.
  void run(const std::string& command_file) {
    const char* argv[] = {"vel", command_file.c_str()};
    run_interpreter(interpreter, 2, argv);
    workstations.shut_down();
  }
  std::string errors() { return streams.err_text(); }

  MemoryConsole streams;
  Console console;
  driver::raster::RasterScreen screen;
  std::unique_ptr<driver::Workstation> printer, metafile;
  driver::Workstations workstations;
  driver::AlphaScreen alpha;
  NoInput input;
  driver::VdiDriver driver;
  vdi::Binding binding;
  FakeKeyboard keyboard;
  FakePauser pauser;
  Interpreter interpreter;
};

inline driver::Settings vector_settings(const std::string& output, int width = 160, int height = 120) {
  driver::Settings s;
  s.width = width;
  s.height = height;
  s.output = output;
  return s;
}

inline bool have_tool(const char* name) {
  const std::string probe = std::string("command -v ") + name + " >/dev/null 2>&1";
  return std::system(probe.c_str()) == 0;
}

// The standard output of a shell command, "" when it fails.
inline std::string command_output(const std::string& command) {
  std::string out;
  std::FILE* p = popen(command.c_str(), "r");
  if (p == nullptr) return out;
  std::array<char, 4096> buf;
  size_t n;
  while ((n = std::fread(buf.data(), 1, buf.size(), p)) > 0) out.append(buf.data(), n);
  return pclose(p) == 0 ? out : std::string();
}

// The page count pdfinfo reads in a PDF; -1 when it cannot read it.
inline int pdf_pages(const std::string& path) {
  const std::string info = command_output("pdfinfo '" + path + "' 2>/dev/null");
  const size_t at = info.find("Pages:");
  return at == std::string::npos ? -1 : std::atoi(info.c_str() + at + 6);
}

}  // namespace vel::testing
