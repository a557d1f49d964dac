#include "driver/view/terminal/terminal_format.hpp"

#include <cstring>

namespace vel::driver::terminal {
namespace {

bool set(const char* v) { return v != nullptr && *v != '\0'; }

bool starts_with(const char* s, std::string_view prefix) { return set(s) && std::string_view(s).starts_with(prefix); }

// Inside tmux or screen the variables of the terminal outside are still set,
// but the images would have to pass through the multiplexer: only its own
// answer counts.
bool behind_multiplexer(const FormatClues& c) {
  return set(c.tmux) || starts_with(c.term, "screen") || starts_with(c.term, "tmux");
}

// The clues that decide without asking the terminal; false when none does.
bool decide(const FormatClues& c, Format& format) {
  if (set(c.forced) && parse_format(c.forced, format)) return true;
  if (behind_multiplexer(c)) return false;
  if (c.known_kitty || set(c.kitty_window_id)) {
    format = Format::kitty;
    return true;
  }
  if (c.known_iterm || (set(c.term_program) && std::strcmp(c.term_program, "iTerm.app") == 0)) {
    format = Format::iterm;
    return true;
  }
  if (c.known_sixel) {
    format = Format::sixel;
    return true;
  }
  return false;
}

}  // namespace

bool parse_format(std::string_view word, Format& format) {
  constexpr struct {
    std::string_view word;
    Format format;
  } kWords[] = {
      {"symbols", Format::symbols}, {"sixel", Format::sixel}, {"kitty", Format::kitty}, {"iterm", Format::iterm}};
  for (const auto& w : kWords) {
    if (w.word == word) {
      format = w.format;
      return true;
    }
  }
  return false;
}

bool decided_without_asking(const FormatClues& clues) {
  Format f;
  return decide(clues, f);
}

Format choose_format(const FormatClues& clues) {
  Format f = Format::symbols;
  if (decide(clues, f)) return f;
  if (clues.attributes != nullptr && reports_sixel(clues.attributes)) return Format::sixel;
  return Format::symbols;
}

// The answer is CSI ? then numbers separated by semicolons, then c; the first
// number is the terminal's class, the rest its features.
bool reports_sixel(std::string_view a) {
  const size_t start = a.find("\x1b[?");
  if (start == std::string_view::npos) return false;
  a.remove_prefix(start + 3);
  const size_t end = a.find('c');
  if (end == std::string_view::npos) return false;
  a = a.substr(0, end);
  bool first = true;
  while (!a.empty()) {
    const size_t semi = a.find(';');
    const std::string_view number = a.substr(0, semi);
    if (!first && number == "4") return true;
    first = false;
    if (semi == std::string_view::npos) break;
    a.remove_prefix(semi + 1);
  }
  return false;
}

bool basic_blocks_only(const char* term) { return starts_with(term, "linux"); }

}  // namespace vel::driver::terminal
