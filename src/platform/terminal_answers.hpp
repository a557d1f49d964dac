#pragma once
// The terminal's answers to the program's own queries, told apart from what
// is typed. The program asks the terminal what it can do and where its cursor
// is, and waits a short while for the answers; one that comes later lands in
// whatever reads the terminal next, so every reader passes them over:
//   CSI ? ... final, CSI > ... final, CSI = ... final
//                          device attributes and the other private reports
//                          (no key has a private marker; the mouse's < is
//                          none of these)
//   CSI n ; ... t          window and cell sizes
//   CSI row ; column R     the cursor's place, but only while a cursor
//                          inquiry is awaited: otherwise it is a key (F3 with
//                          a modifier on some terminals)
//   ESC P ... ESC \        DCS: version, capabilities, settings
//   ESC _ ... ESC \        APC: graphics answers
//   ESC ] ... ESC \ or BEL OSC: colours and the like
// A string answer is printable bytes up to its end; any other control byte on
// the way means it was typed after all (Alt-P and Return, say).

#include <cstddef>

namespace vel::platform {

enum class AnswerMatch { none, partial, whole };

// Whether bytes start with an answer: whole (its length in answer_length),
// partial when more bytes may make one (a lone ESC among them), or none.
AnswerMatch match_terminal_answer(const unsigned char* bytes, size_t length, size_t& answer_length);

// Removes the whole answers from a line of text read in the terminal's own
// line mode, in place; returns the line's new length.
size_t strip_terminal_answers(char* line, size_t length);

// How long the rest of an answer or of a key's escape sequence may take to
// come once its first bytes are in; after that a lone ESC is the Escape key.
constexpr int kSequenceRestMs = 50;

// Bytes read one at a time, the answers among them held back and dropped:
// for a reader that hands the typed bytes on (the line editor's).
class AnswerSieve {
 public:
  // The next byte read, once typed() has handed on all that was ready.
  void take(unsigned char c);
  // The next typed byte, in the order read; false when none is ready.
  bool typed(unsigned char& c);
  // The bytes held may be the start of an answer: the caller reads another
  // within the sequence wait (kSequenceRestMs), or gives up when none comes.
  bool undecided() const { return held_ > decided_; }
  // What is held was typed after all.
  void give_up() { decided_ = held_; }

 private:
  void sift();
  unsigned char held_bytes_[256] = {};
  size_t held_ = 0;
  size_t decided_ = 0;  // the bytes at the front known to be typed
};

// The queries the program makes.
enum class TerminalQuery {
  device_attributes,  // CSI c; answered CSI ? class ; features c
  cursor_position,    // CSI 6 n; answered CSI row ; column R
};

// Sends the query to the terminal behind fd (in raw mode) and waits up to
// timeout_ms for its answer, and a little longer for the rest of one begun.
// Other answers on the way are passed over, typed bytes are lost, and reading
// stops at the answer's end so what is typed after it stays for the next
// reader. Stores the answer with a NUL in answer and returns its length; 0
// when none came in time. A cursor inquiry unanswered in time is awaited for
// a few seconds more, so its late answer is passed over too.
size_t ask_terminal(int fd, TerminalQuery query, int timeout_ms, char* answer, size_t capacity);

// Whether a cursor inquiry is awaited: CSI row ; column R is an answer now.
bool cursor_answer_awaited();
// Marks one as awaited from now, or as no longer awaited.
void set_cursor_answer_awaited(bool awaited);

}  // namespace vel::platform
