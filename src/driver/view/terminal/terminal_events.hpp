#pragma once
// What the terminal's bytes mean to the terminal view: keys, through the one
// terminal key decoder, and the mouse as the terminal reports it in SGR form
// (CSI < button ; column ; row M for a press or a drag, m for a release).
//   cursor keys: NamedKey left/right/up/down; with a modifier, shift (the
//                fine step).
//   F1 to F10:   NamedKey f1..f10.
//   other keys:  their code (Return 13, Backspace 8, Escape 27); other
//                function and editing keys are passed over.
//   mouse:       a press of button 1 to 3, or a move while a button is held;
//                releases and the wheel are passed over.
//   answers:     the terminal's answers to the program's own queries, late
//                ones too (platform/terminal_answers.hpp), are passed over.

#include <cstddef>

#include "driver/view/view.hpp"

namespace vel::driver::terminal {

struct TerminalEvent {
  bool wanted = false;  // false for what the view passes over
  bool mouse = false;   // event.at is a cell (column and row from 0), not yet a pixel
  ViewEvent event;
};

// Decodes the event at the start of bytes and returns how many bytes it took;
// 0 when the bytes start a sequence that more bytes may complete. With
// complete set it never returns 0 (a lone ESC is the Escape key).
size_t next_terminal_event(const unsigned char* bytes, size_t length, bool complete, TerminalEvent& out);

}  // namespace vel::driver::terminal
