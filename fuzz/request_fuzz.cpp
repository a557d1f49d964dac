// The driver's request decoder and every device behind it, fed call blocks
// as no binding would make them: any opcode and sub-function, counts that
// disagree with the arrays, arrays of any length, each exactly as long as
// the input says, so that a step past one is caught.
//
// The input, read from the front; words are little-endian, and bytes past
// the end read as 0:
//   header: width, height (8 + byte % 89 each), four bytes of terminal
//           answers (rows, columns, cursor row, cursor column; 255 for "no
//           terminal"), a 16-bit length and that many bytes of input script
//   blocks: lengths of CONTRL (byte % 13), INTIN and PTSIN (word % 601 each),
//           INTOUT (byte % 141) and PTSOUT (byte % 25), then the CONTRL,
//           INTIN and PTSIN words; until the input ends
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "base/vdi_call.hpp"
#include "driver/alpha_screen.hpp"
#include "driver/input/input_device_set.hpp"
#include "driver/input/script_source.hpp"
#include "driver/raster/raster_screen.hpp"
#include "driver/trace.hpp"
#include "driver/vdi_driver.hpp"
#include "fuzz_support.hpp"
#include "platform/program_exit.hpp"

namespace {

using namespace vel;
using namespace vel::fuzz;

class Reader {
 public:
  Reader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool done() const { return at_ >= size_; }
  uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
  uint16_t word() {
    const uint16_t low = byte();
    return static_cast<uint16_t>(low | byte() << 8);
  }
  int16_t signed_word() {
    const uint16_t w = word();
    return static_cast<int16_t>(w >= 0x8000u ? static_cast<int>(w) - 0x10000 : static_cast<int>(w));
  }
  std::string_view bytes(size_t n) {
    const size_t k = n < size_ - at_ ? n : size_ - at_;
    const std::string_view s(reinterpret_cast<const char*>(data_ + at_), k);
    at_ += k;
    return s;
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

// A terminal that answers the size and cursor inquiries from the input,
// its sequences going to /dev/null.
class ScriptedTerminal final : public driver::AlphaScreen {
 public:
  ScriptedTerminal(std::FILE* out, Reader& r)
      : AlphaScreen(out, true), rows_(r.byte()), columns_(r.byte()), row_(r.byte()), column_(r.byte()) {}

 protected:
  bool terminal_size(int& rows, int& columns) override {
    rows = rows_;
    columns = columns_;
    return rows_ != 255;
  }
  bool cursor_position(int& row, int& column) override {
    row = row_;
    column = column_;
    return row_ != 255;
  }

 private:
  int rows_, columns_, row_, column_;
};

constexpr int16_t kStale = -21846;  // 0xAAAA: a word no reply writes by chance

struct Block {
  std::vector<int16_t> contrl, intin, ptsin, intout, ptsout;
};

Block read_block(Reader& r) {
  Block b;
  b.contrl.resize(r.byte() % 13);
  b.intin.resize(r.word() % 601);
  b.ptsin.resize(r.word() % 601);
  b.intout.assign(r.byte() % 141, kStale);
  b.ptsout.assign(r.byte() % 25, kStale);
  for (int16_t& w : b.contrl) w = r.signed_word();
  for (int16_t& w : b.intin) w = r.signed_word();
  for (int16_t& w : b.ptsin) w = r.signed_word();
  return b;
}

[[noreturn]] void fault(const char* what) {
  std::fprintf(stderr, "request_fuzz: %s\n", what);
  std::abort();
}

// The door's promises: CONTRL words 2 and 4 are the points and words of the
// reply, which fit the arrays and were written from the start; nothing else
// of the block changes.
void check_reply(const Block& before, const Block& after) {
  if (after.contrl.size() <= 4) {
    if (after.contrl != before.contrl) fault("a CONTRL of four words or fewer was written");
    return;
  }
  for (size_t i = 0; i < after.contrl.size(); ++i) {
    if (i != 2 && i != 4 && after.contrl[i] != before.contrl[i]) {
      fault("a CONTRL word other than 2 and 4 changed");
    }
  }
  const int points = after.contrl[2], words = after.contrl[4];
  if (points < 0 || static_cast<size_t>(points) > after.ptsout.size() / 2) fault("CONTRL word 2 past PTSOUT");
  if (words < 0 || static_cast<size_t>(words) > after.intout.size()) fault("CONTRL word 4 past INTOUT");
  for (size_t i = static_cast<size_t>(words); i < after.intout.size(); ++i) {
    if (after.intout[i] != kStale) fault("INTOUT written past the words answered");
  }
  for (size_t i = 2 * static_cast<size_t>(points); i < after.ptsout.size(); ++i) {
    if (after.ptsout[i] != kStale) fault("PTSOUT written past the points answered");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Reader r(data, size);
  driver::Settings settings;
  settings.width = driver::kMinSide + r.byte() % 89;
  settings.height = driver::kMinSide + r.byte() % 89;
  settings.output = "/dev/null";
  Stream out(open_null()), err(open_null());
  ScriptedTerminal alpha(out.get(), r);
  const std::string_view script_text = r.bytes(r.word());
  Stream script_stream(open_text(script_text));

  driver::raster::RasterScreen screen(settings, driver::raster::default_stroke_font_path(), err.get());
  driver::input::InputDeviceSet input(err.get());
  driver::input::ScriptSource script(script_stream.get(), err.get());
  input.add_last(script);
  driver::Trace trace(open_null(), "/dev/null", err.get());
  driver::VdiDriver vdi_driver({screen, alpha, input}, &trace);

  try {
    while (!r.done()) {
      const Block before = read_block(r);
      Block b = before;
      const vdi::ParamBlock block{b.contrl, b.intin, b.ptsin, b.intout, b.ptsout};
      vdi_driver.request(block);
      check_reply(before, b);
    }
  } catch (const ProgramExit&) {
    // An input request the script could not answer ends the program.
  }
  screen.shut_down();
  return 0;
}
