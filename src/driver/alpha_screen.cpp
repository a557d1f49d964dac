#include "driver/alpha_screen.hpp"

#include <cstring>

#include "platform/terminal.hpp"

namespace vel::driver {

void AlphaScreen::emit(const char* sequence) {
  if (!terminal_) return;
  std::fputs(sequence, out_);
  std::fflush(out_);
}

// Rows and columns of the text screen; -1, -1 when there is no terminal to
// address, the conventional answer of a device without cursor addressing.
void AlphaScreen::inquire_character_cells(const Request&, Reply& reply) {
  int rows = -1, columns = -1;
  if (!terminal_ || !terminal_size(rows, columns)) rows = columns = -1;
  reply.word(static_cast<int16_t>(rows));
  reply.word(static_cast<int16_t>(columns));
}

// Rows and columns count from 1, as the cursor inquiry answers them.
void AlphaScreen::set_cursor_address(const Request& q, Reply&) {
  if (!terminal_) return;
  std::fprintf(out_, "\x1b[%d;%dH", q.word(0), q.word(1));
  std::fflush(out_);
}

// The words are whatever INTIN holds, so a control byte would reach the
// terminal as a command of its own: it is shown as ^X (DEL as ^?), and a byte
// above 127, which may be a control too or half a character, as \xNN.
void AlphaScreen::cursor_text(const Request& q, Reply&) {
  if (!terminal_) return;
  for (int16_t w : q.intin) {
    const unsigned char c = static_cast<unsigned char>(w & 0xFF);
    if (c >= 0x20 && c < 0x7F) std::fputc(c, out_);
    else if (c < 0x20) std::fprintf(out_, "^%c", c + 0x40);
    else if (c == 0x7F) std::fputs("^?", out_);
    else std::fprintf(out_, "\\x%02X", c);
  }
  std::fflush(out_);
}

void AlphaScreen::inquire_cursor_address(const Request&, Reply& reply) {
  int row = -1, column = -1;
  if (!terminal_ || !cursor_position(row, column)) row = column = -1;
  reply.word(static_cast<int16_t>(row));
  reply.word(static_cast<int16_t>(column));
}

// No tablet is attached to the text screen.
void AlphaScreen::inquire_tablet_status(const Request&, Reply& reply) { reply.word(0); }

bool AlphaScreen::terminal_size(int& rows, int& columns) { return platform::terminal_size(out_, rows, columns); }

bool AlphaScreen::cursor_position(int& row, int& column) {
  std::fflush(out_);
  return platform::query_cursor_position(row, column);
}

}  // namespace vel::driver
