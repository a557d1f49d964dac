#pragma once
// How the terminal view draws: inline images where the terminal takes them
// (sixel, kitty, iTerm2), Unicode block symbols in the 16 colours everywhere
// else. VEL_TERMINAL names one outright; otherwise what the terminal database
// knows of TERM, the variables terminals set of their own, and the terminal's
// answer to a device-attributes query decide, in that order.

#include <string_view>

namespace vel::driver::terminal {

enum class Format : unsigned char { symbols, sixel, kitty, iterm };

// The format a VEL_TERMINAL word names (sixel, kitty, iterm, symbols); false
// for any other word.
bool parse_format(std::string_view word, Format& format);

// What is known of the terminal when the view is made.
struct FormatClues {
  const char* forced = nullptr;  // VEL_TERMINAL
  // The terminal database's entry for the environment has these images.
  bool known_kitty = false, known_iterm = false, known_sixel = false;
  const char* kitty_window_id = nullptr;
  const char* term_program = nullptr;
  const char* term = nullptr;
  const char* tmux = nullptr;        // TMUX: a multiplexer stands between
  const char* attributes = nullptr;  // the answer to CSI c, nullptr when none came
};

// Whether the clues without a device-attributes answer already decide.
bool decided_without_asking(const FormatClues& clues);

// The format to draw in; a forced word that names none is passed over.
Format choose_format(const FormatClues& clues);

// Whether a primary device-attributes answer (CSI ? 62 ; 4 ; ... c) lists
// sixel graphics, attribute 4.
bool reports_sixel(std::string_view attributes);

// The block symbols the terminal's font can be trusted with: the Linux
// console's font has the half blocks and no finer ones.
bool basic_blocks_only(const char* term);

}  // namespace vel::driver::terminal
