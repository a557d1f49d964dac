// Record and replay give the same picture: the drawing and attribute lines
// of the input run with recording on (sav at the start), then the save file
// loaded (loa) in a fresh interpreter must make the same requests, with the
// same replies, and leave the same raster. Lines of other commands (input,
// files, sketch, quit) and unknown ones are dropped, each line taken as the
// interpreter reads it.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "core/interpreter.hpp"
#include "fuzz_support.hpp"
#include "interpreter_world.hpp"

namespace {

using namespace vel::fuzz;

constexpr std::string_view kReplayable =
    "lin tex fil esc mar bar cir arc cht cdi col lty lwi lco mty msc mco tfo tco fin fst fco wmo imo "
    "ope clo cle upd ter gra ver sle";

// The replayable lines, each ending with a line end so that no two of them
// join into one when the file is read back.
std::string replayable_lines(std::string_view text) {
  std::string out;
  for (std::string_view chunk : line_chunks(text, vel::kLineBufferSize)) {
    if (!keyword_in(chunk, kReplayable)) continue;
    out.append(chunk);
    if (chunk.back() != '\n') out += '\n';
  }
  return out;
}

struct Outcome {
  std::string trace;
  std::vector<uint8_t> pixels;
  std::array<uint32_t, 16> rgb;
  bool open;
};

Outcome run(const char* command_file) {
  MemoryOut trace;
  Outcome o;
  {
    InterpreterWorld world("", "", trace.release());
    world.run(command_file);
    const auto& surface = world.screen.surface();
    o.pixels = surface.pixels;
    std::copy(surface.rgb.begin(), surface.rgb.end(), o.rgb.begin());
    o.open = world.screen.is_open();
  }
  o.trace = trace.text();
  return o;
}

// The first line where two texts differ, for the report.
void show_first_difference(const std::string& a, const std::string& b) {
  size_t line = 1, start = 0;
  for (size_t i = 0; i < a.size() && i < b.size() && a[i] == b[i]; ++i) {
    if (a[i] == '\n') ++line, start = i + 1;
  }
  const auto line_at = [start](const std::string& s) { return s.substr(start, s.find('\n', start) - start); };
  std::fprintf(stderr, "trace line %zu\n  recorded run: %s\n  replayed run: %s\n", line, line_at(a).c_str(),
               line_at(b).c_str());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  enter_scratch_directory(argc, argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  empty_current_directory();
  const std::string lines = replayable_lines(std::string_view(reinterpret_cast<const char*>(data), size));
  write_file("record.vel", "sav replay.vel\n" + lines);
  write_file("load.vel", "loa replay.vel\n");
  const Outcome recorded = run("record.vel");
  const Outcome replayed = run("load.vel");
  if (recorded.trace != replayed.trace) {
    std::fprintf(stderr, "replay_fuzz: the replay made other requests than the recorded run\n");
    show_first_difference(recorded.trace, replayed.trace);
    std::abort();
  }
  if (recorded.pixels != replayed.pixels || recorded.rgb != replayed.rgb || recorded.open != replayed.open) {
    std::fprintf(stderr, "replay_fuzz: the replay left another raster than the recorded run\n");
    std::abort();
  }
  return 0;
}
