// The interpreter end to end: a command file, console lines and an input
// script, in three sections of the input separated by lines holding "%%":
//   ope 1
//   inl
//   %%
//   lin 0,0 32767,32767
//   %%
//   100,200 x
// An empty first section runs without a command file.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/interpreter.hpp"
#include "fuzz_support.hpp"
#include "interpreter_world.hpp"

namespace {

using namespace vel::fuzz;

// Every '/' made '_' on the lines that hold "loa", "sav" or "app" anywhere,
// in any case, so that a file name stays in the scratch directory. Anywhere:
// a long line, or one read in pieces at a prompt of dca, may begin a command
// in its middle.
std::string confined(std::string_view text) {
  std::string out(text);
  std::string folded(text);
  for (char& c : folded) c = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  size_t start = 0;
  while (start < out.size()) {
    size_t end = out.find('\n', start);
    end = end == std::string::npos ? out.size() : end;
    const std::string_view line(folded.data() + start, end - start);
    if (line.find("loa") != line.npos || line.find("sav") != line.npos || line.find("app") != line.npos) {
      for (size_t i = start; i < end; ++i) {
        if (out[i] == '/') out[i] = '_';
      }
    }
    start = end + 1;
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  enter_scratch_directory(argc, argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  empty_current_directory();
  const std::vector<std::string_view> part = sections(std::string_view(reinterpret_cast<const char*>(data), size), 3);
  const std::string commands = confined(part[0]);
  const std::string console = confined(part[1]);
  if (!commands.empty()) write_file("commands.vel", commands);
  InterpreterWorld world(console, part[2], open_null());
  world.run(commands.empty() ? nullptr : "commands.vel");
  return 0;
}
