#include "driver/alpha_screen.hpp"

#include <cstring>

#include "platform/terminal.hpp"

namespace vel::driver {

void AlphaScreen::emit(const char* bytes, size_t length) {
  if (mirror_ != nullptr) mirror_->console_output(bytes, length);
  if (!terminal_) return;
  std::fwrite(bytes, 1, length, out_);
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
  if (!emits()) return;
  char sequence[32];
  const int n = std::snprintf(sequence, sizeof sequence, "\x1b[%d;%dH", q.word(0), q.word(1));
  emit(sequence, static_cast<size_t>(n));
}

// The words are whatever INTIN holds, so a control byte would reach the
// terminal as a command of its own: it is shown as ^X (DEL as ^?), and a byte
// above 127, which may be a control too or half a character, as \xNN. The
// text goes out in pieces of a fixed buffer.
void AlphaScreen::cursor_text(const Request& q, Reply&) {
  if (!emits()) return;
  char text[256];
  size_t n = 0;
  for (int16_t w : q.intin) {
    if (n > sizeof text - 5) {
      emit(text, n);
      n = 0;
    }
    const unsigned char c = static_cast<unsigned char>(w & 0xFF);
    if (c >= 0x20 && c < 0x7F) {
      text[n++] = static_cast<char>(c);
    } else if (c < 0x20 || c == 0x7F) {
      text[n++] = '^';
      text[n++] = c == 0x7F ? '?' : static_cast<char>(c + 0x40);
    } else {
      n += static_cast<size_t>(std::snprintf(text + n, sizeof text - n, "\\x%02X", c));
    }
  }
  if (n > 0) emit(text, n);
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
