/*
 * Turns an input line into a call of its handler. While compiling, the packed keywords are hashed
 * into a small table; at run time the first three letters of the line, folded to lower case, probe
 * one slot of it and yield a command number, which selects the row of commands to run. Numbers
 * start at 1 and follow the keyword order, so the packed string and the rows must stay in step.
 * Handlers take no text argument: they parse the same line_buffer that was looked up.
 */
#include "core/command_table.hpp"

#include <array>
#include <cstdint>

#include "commands/commands.hpp"
#include "core/control_commands.hpp"
#include "core/interpreter.hpp"
#include "sketch/sketch.hpp"

namespace vel {

// Keyword number n starts at offset 3 * (n - 1): "tex" is at offset 3, so it is number 2 and runs
// commands[1]. Letters must be lower case, since only the input line is folded.
constexpr char command_table[] =
    "lintexfilescmarbarcirarcchtcdicolltylwilcomtymscmcotfotcofinfstfcowmoimoinlistopeclocleupdter"
    "graquiloasavnoshelslescrverdcaapp";

// ORDER: command number; must agree with command_table (the tests check it).
const Command commands[kCommandCount] = {
    {"lin", lin_command, "x,y x,y ...", "polyline through the listed points"},
    {"tex", tex_command, "x,y /text", "text at a point"},
    {"fil", fil_command, "x,y x,y ...", "filled area through the listed points"},
    {"esc", esc_command, "id", "escape function by its number"},
    {"mar", mar_command, "x,y x,y ...", "polymarker at the listed points"},
    {"bar", bar_command, "x1,y1 x2,y2", "bar between two corners"},
    {"cir", cir_command, "x,y r", "circle"},
    {"arc", arc_command, "s,e x0,y0 x1,y1 x2,y2 x3", "arc"},
    {"cht", cht_command, "height", "character height"},
    {"cdi", cdi_command, "angle", "character direction (tenths of degrees)"},
    {"col", col_command, "index red green blue", "colour representation (thousandths)"},
    {"lty", lty_command, "type", "line type"},
    {"lwi", lwi_command, "width", "line width"},
    {"lco", lco_command, "index", "line colour"},
    {"mty", mty_command, "type", "marker type"},
    {"msc", msc_command, "height", "marker scale"},
    {"mco", mco_command, "index", "marker colour"},
    {"tfo", tfo_command, "font", "text font"},
    {"tco", tco_command, "index", "text colour"},
    {"fin", fin_command, "style", "fill interior style"},
    {"fst", fst_command, "index", "fill style index"},
    {"fco", fco_command, "index", "fill colour"},
    {"wmo", wmo_command, "mode", "writing mode"},
    {"imo", imo_command, "mode device", "input mode"},
    {"inl", inl_command, "", "input from the locator"},
    {"ist", ist_command, "length echo", "input of a string"},
    {"ope", ope_command, "device", "open workstation"},
    {"clo", clo_command, "", "close workstation"},
    {"cle", cle_command, "", "clear workstation"},
    {"upd", upd_command, "", "update workstation"},
    {"ter", ter_command, "", "enter alpha (text) mode"},
    {"gra", gra_command, "", "leave alpha mode for graphics"},
    {"qui", qui_command, "", "quit"},
    {"loa", loa_command, "file", "read commands from a file"},
    {"sav", sav_command, "file", "record lines to a new file"},
    {"nos", nos_command, "", "stop recording"},
    {"hel", hel_command, "", "list the help file"},
    {"sle", sle_command, "count", "pause (tenths of a second)"},
    {"scr", scr_command, "", "sketch mode"},
    {"ver", ver_command, "[n]", "verbose reports on, or off with a word beginning with n"},
    {"dca", dca_command, "", "cell array, entered interactively"},
    {"app", app_command, "file", "record lines, appending to a file"},
};

namespace {
// 3 * 42 letters and the closing NUL make 127. This catches a missing or extra letter, but not two
// keywords in the wrong order.
static_assert(sizeof command_table == 3 * kCommandCount + 1, "command_table holds 42 keywords");

// Letters folded to lower case, looked up: every line is recognised by it.
constexpr auto kFolded = [] {
  std::array<uint8_t, 256> t{};
  for (int c = 0; c < 256; ++c)
    t[static_cast<size_t>(c)] = static_cast<uint8_t>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return t;
}();

// The first letter takes the lowest byte, so "lin" becomes 0x6E696C. The casts keep a negative
// char from spreading its sign over the other bytes; lookup_command must pack in the same layout.
constexpr uint32_t key_of(char a, char b, char c) {
  return uint32_t{static_cast<unsigned char>(a)} | uint32_t{static_cast<unsigned char>(b)} << 8 |
         uint32_t{static_cast<unsigned char>(c)} << 16;
}

// The keywords of command_table by a perfect hash of their three letters:
// slot (key * multiplier) >> (32 - kSlotBits) holds the command number, 0
// for none, and the key of that keyword. The multiplier is the first that
// puts no two keywords in one slot, found when compiling, so the table
// cannot disagree with the keywords.
constexpr int kSlotBits = 7;
struct KeywordHash {
  uint32_t multiplier = 0;
  std::array<uint8_t, size_t{1} << kSlotBits> number{};
  std::array<uint32_t, size_t{1} << kSlotBits> key{};
  // The product wraps at 32 bits and its top 7 bits are kept, giving a slot from 0 to 127 for any
  // key.
  static constexpr uint32_t slot(uint32_t key, uint32_t m) { return (key * m) >> (32 - kSlotBits); }
};
// Each multiplier tried starts with an empty table, and a table with a clash is thrown away. A
// keyword listed twice would clash under every multiplier, so the search would never end and the
// build would fail.
constexpr KeywordHash make_keyword_hash() {
  for (uint32_t m = 0x9E3779B1u;; m += 2) {
    KeywordHash h;
    h.multiplier = m;
    bool clash = false;
    for (int k = 0; k < kCommandCount && !clash; ++k) {
      const char* w = command_table + 3 * k;
      const uint32_t key = key_of(w[0], w[1], w[2]);
      const uint32_t slot = KeywordHash::slot(key, m);
      clash = h.number[slot] != 0;
      h.number[slot] = static_cast<uint8_t>(k + 1);
      h.key[slot] = key;
    }
    if (!clash) return h;
  }
}
constexpr KeywordHash kKeywords = make_keyword_hash();
}  // namespace

int lookup_command(const char* line) {
  const auto at = [line](int i) { return uint32_t{kFolded[static_cast<unsigned char>(line[i])]}; };
  // Letters past the line's end count as NUL.
  uint32_t key = at(0);
  // Reading stops at the NUL, so a one-letter or empty line is not read past its end. Its key
  // keeps zero upper bytes and matches no keyword.
  if (line[0] != '\0') {
    key |= at(1) << 8;
    if (line[1] != '\0') key |= at(2) << 16;
  }
  const uint32_t slot = KeywordHash::slot(key, kKeywords.multiplier);
  // Other words can land in a used slot, so the whole key is compared. Letters after the third are
  // ignored: "linear" runs lin.
  return kKeywords.key[slot] == key ? kKeywords.number[slot] : 0;
}

void execute_line(Interpreter& in, size_t length) {
  char* line = in.main.line_buffer;
  const int number = lookup_command(line);
  if (number == 0) {
    report_failure(in, "\nUnknown command\n");
    return;
  }
  // Testing length first keeps length - 1 from wrapping below zero. Without the cut, tex would
  // pass the line end on as part of its text.
  if (length != 0 && line[length - 1] == '\n') line[length - 1] = '\0';
  commands[number - 1].handler(in);
}

}  // namespace vel
