// The input script reader and the reply forms, against a model of the forms
// written here from their description in reply_text.hpp. The input is two
// sections separated by a line holding "%%": the requests, one letter each
// (l locator, v valuator, c choice, sN a string of at most N bytes, 131
// without N; anything else is skipped), then the script:
//   l v s20 c
//   %%
//   100,200 x
//   5
//   hello
//   #3
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "driver/input/reply_text.hpp"
#include "driver/input/script_source.hpp"
#include "fuzz_support.hpp"
#include "platform/program_exit.hpp"

namespace {

using namespace vel;
using namespace vel::fuzz;
using driver::input::DeviceClass;

[[noreturn]] void fault(const char* what, std::string_view line) {
  std::fprintf(stderr, "script_input_fuzz: %s on the line \"", what);
  // Bytes are taken as unsigned char because isprint is undefined for negative values; the rest
  // show as hex, so a raw control byte can't garble the report.
  for (unsigned char c : line) std::fprintf(stderr, std::isprint(c) ? "%c" : "\\x%02x", c);
  std::fprintf(stderr, "\"\n");
  std::abort();
}

// ---------------------------------------------------------------- the model

struct Text {
  // A cursor over one line: each reader starts at i and moves it on only past what it accepted.
  std::string_view s;
  size_t i = 0;
  bool at_end() const { return i >= s.size(); }
  void blanks() {
    while (!at_end() && (s[i] == ' ' || s[i] == '\t')) ++i;
  }
  // An optional sign and at least one digit, clamped to 16 bits.
  bool number(int16_t& out) {
    // Works on a copy of the cursor, so a failed read leaves both i and out as they were.
    size_t j = i;
    int sign = 1;
    if (j < s.size() && (s[j] == '+' || s[j] == '-')) sign = s[j++] == '-' ? -1 : 1;
    const size_t digits = j;
    long long v = 0;
    while (j < s.size() && s[j] >= '0' && s[j] <= '9') {
      v = v * 10 + (s[j++] - '0');
      // Holding v at 1000000 keeps long digit runs from overflowing while their digits are still
      // consumed; the value stays outside 16 bits, so "-99999999" ends as -32768.
      if (v > 1000000) v = 1000000;
    }
    // A sign with no digit after it is no number.
    if (j == digits) return false;
    v *= sign;
    out = static_cast<int16_t>(v < -32768 ? -32768 : v > 32767 ? 32767 : v);
    i = j;
    return true;
  }
};

// value may be set even when the result is false: "5 x" stores 5, then fails on the x. Callers
// must go by the result first.
bool model_number(std::string_view line, int16_t& value) {
  Text t{line};
  t.blanks();
  if (!t.number(value)) return false;
  t.blanks();
  return t.at_end();
}

struct Locator {
  int16_t x = 0, y = 0, key = 0;
  bool operator==(const Locator&) const = default;
};

// Fills out as it goes, so a refused line such as "3,4" leaves x and y set; out counts only when
// the result is true.
bool model_locator(std::string_view line, Locator& out) {
  Text t{line};
  t.blanks();
  if (!t.number(out.x)) return false;
  t.blanks();
  if (t.at_end() || t.s[t.i] != ',') return false;
  ++t.i;
  t.blanks();
  if (!t.number(out.y)) return false;
  const size_t after_y = t.i;
  t.blanks();
  // At least one blank must part y from the key: "1,2x" is refused, while in "100,200 x" the
  // cursor goes from 7 to 8 and the key is 120.
  if (t.i == after_y || t.at_end()) return false;
  Text code{line, t.i + 1};
  // '#' with a number after it gives the key as a code, so "#3" is 3; with no number the '#' is
  // itself the key, 35, and "1,2 #x" then fails on the x left over.
  if (line[t.i] == '#' && code.number(out.key)) {
    t.i = code.i;
  } else {
    const unsigned char c = static_cast<unsigned char>(line[t.i++]);
    if (c <= ' ' || c >= 0x7F) return false;
    out.key = c;
  }
  t.blanks();
  return t.at_end();
}

bool model_blank(std::string_view line) { return line.find_first_not_of(" \t") == std::string_view::npos; }

// The lines as the script reader sees them: "\n" ends one, and a "\r"
// before it goes too.
std::vector<std::string_view> model_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // A last line without "\n" still counts, but a final "\n" adds no empty line after it. Empty
    // lines in between are kept, so that an index here plus one is the script's line number.
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
  }
  return lines;
}

// ------------------------------------------------------- the parsers alone

void check_parsers(std::string_view line) {
  using namespace driver::input;
  Locator want;
  const bool want_ok = model_locator(line, want);
  // Values set beforehand show whether a refused reply touched its outputs.
  const Locator stale{-7, -8, -9};
  Locator got = stale;
  const bool got_ok = parse_locator_reply(line, got.x, got.y, got.key);
  if (got_ok != want_ok) fault("locator reply accepted wrongly", line);
  if (want_ok && !(got == want)) fault("locator reply read wrongly", line);
  if (!want_ok && !(got == stale)) fault("a refused locator reply changed the outputs", line);
  if (want_ok) {
    // Written back in the form it documents, the reply reads the same.
    char again[40];
    // The '#' form is used because it can carry any 16-bit key, control codes and negatives
    // included; the longest text, "-32768,-32768 #-32768", is 21 characters.
    std::snprintf(again, sizeof again, "%d,%d #%d", got.x, got.y, got.key);
    Locator back;
    if (!parse_locator_reply(again, back.x, back.y, back.key) || !(back == got)) {
      fault("locator reply does not round-trip", line);
    }
  }

  int16_t want_value = 0;
  const bool number_ok = model_number(line, want_value);
  int16_t value = -5;
  if (parse_number_reply(line, value) != number_ok) fault("number reply accepted wrongly", line);
  // want_value is compared only for an accepted line, since the model may have set it before
  // refusing.
  if (number_ok ? value != want_value : value != -5) fault("number reply read wrongly", line);

  if (is_blank(line) != model_blank(line)) fault("blank line told wrongly", line);
}

// ------------------------------------------------------ the script reader

struct Ask {
  char kind;
  size_t length;  // for a string
};

std::vector<Ask> read_requests(std::string_view text) {
  std::vector<Ask> asks;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == 'l' || c == 'v' || c == 'c') {
      asks.push_back({c, 0});
    } else if (c == 's') {
      size_t n = 0;
      // Kept apart from n so that "s0" asks for zero bytes, while a bare "s" gets the default
      // length.
      bool digits = false;
      while (i + 1 < text.size() && text[i + 1] >= '0' && text[i + 1] <= '9') {
        n = n * 10 + static_cast<size_t>(text[++i] - '0');
        // Capped at each digit, so no run of digits can overflow n or ask for a large buffer:
        // "s999" gives 200.
        if (n > 200) n = 200;
        digits = true;
      }
      asks.push_back({c, digits ? n : driver::input::kLongestString});
    }
  }
  return asks;
}

// The one line a refused reply leaves on the error stream, with the line
// number and no control byte of the script in it.
void check_misfit_message(const std::string& message, long line_number, std::string_view line) {
  const std::string start = "vel: input script line " + std::to_string(line_number) + " does not fit the ";
  if (message.compare(0, start.size(), start) != 0) fault("the misfit message is not as documented", line);
  if (message.empty() || message.back() != '\n') fault("the misfit message is not one line", line);
  // Only the final "\n" is exempt; one earlier in the message counts as a control byte, which also
  // holds the message to one line.
  for (size_t i = 0; i + 1 < message.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(message[i]);
    if (c < 0x20 || c == 0x7F) fault("a control byte reached the misfit message", line);
  }
}

// Each request takes one line, whether it uses all of it or not, and next counts the lines taken.
// Once they run out, a request must report no answer and leave its outputs alone.
void run_requests(const std::vector<Ask>& asks, std::string_view script_text) {
  const std::vector<std::string_view> lines = model_lines(script_text);
  Stream in(open_text(script_text));
  MemoryOut err;
  driver::input::ScriptSource source(in.get(), err.get());
  size_t next = 0;
  for (const Ask& ask : asks) {
    const bool has_line = next < lines.size();
    const std::string_view line = has_line ? lines[next] : std::string_view();
    bool fits = true;
    try {
      if (ask.kind == 'l') {
        const Locator stale{-7, -8, -9};
        Locator want, got = stale;
        // The model judges the line before the source is asked, because the call may throw and the
        // handler needs fits.
        fits = model_locator(line, want);
        const bool answered = source.locator(got.x, got.y, got.key);
        if (answered != has_line) fault("locator answered with no line, or none with one", line);
        if (!answered && !(got == stale)) fault("an unanswered locator changed its outputs", line);
        if (answered && !(got == want)) fault("locator answered other than its line", line);
      } else if (ask.kind == 'v' || ask.kind == 'c') {
        int16_t want = 0, got = -5;
        fits = model_number(line, want);
        const DeviceClass device = ask.kind == 'v' ? DeviceClass::valuator : DeviceClass::choice;
        const bool answered = source.number(device, got);
        if (answered != has_line) fault("number answered with no line, or none with one", line);
        if (answered ? got != want : got != -5) fault("number answered other than its line", line);
      } else {
        // One byte more than the source is told of, as a guard: for "s3" on "hello" the answer is
        // "hel" and text[3] must still be 0xA5.
        std::vector<unsigned char> text(ask.length + 1, 0xA5);
        size_t length = 12345;
        const bool answered = source.string(std::span<unsigned char>(text.data(), ask.length), false, length);
        if (answered != has_line) fault("string answered with no line, or none with one", line);
        if (answered) {
          const size_t want = line.size() < ask.length ? line.size() : ask.length;
          if (length != want || std::memcmp(text.data(), line.data(), want) != 0) {
            fault("string answered other than its line", line);
          }
          if (text[ask.length] != 0xA5) fault("string written past its length", line);
        }
      }
    } catch (const ProgramExit& exit) {
      // Ending the program is right only with status 0 and on a line that doesn't fit. String
      // requests leave fits true, so an exit from one is always a fault.
      if (exit.status != 0 || fits || !has_line) fault("the program ended on a line that fits", line);
      // The memory stream's text is valid only after a flush.
      std::fflush(err.get());
      check_misfit_message(err.text(), static_cast<long>(next + 1), line);
      return;
    }
    // With no line left the model also says false, for an empty line, hence the test of has_line.
    if (!fits && has_line) fault("a line that does not fit was taken", line);
    if (has_line) ++next;
    if (source.lines_read() != static_cast<long>(next)) fault("lines_read is not the lines taken", line);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Without a "%%" line the whole input is requests and the script is empty.
  const std::vector<std::string_view> part = sections(std::string_view(reinterpret_cast<const char*>(data), size), 2);
  // The parsers get every script line here, as run_requests stops at the first misfit or when the
  // requests run out.
  for (std::string_view line : model_lines(part[1])) check_parsers(line);
  run_requests(read_requests(part[0]), part[1]);
  return 0;
}
