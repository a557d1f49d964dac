#include "platform/terminal_answers.hpp"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "platform/clock.hpp"

namespace vel::platform {

namespace {

constexpr unsigned char kEsc = 0x1b;
constexpr unsigned char kBell = 0x07;
// No answer the program asks for is near this long; bytes that run on
// further without ending one were typed.
constexpr size_t kLongestAnswer = 256;
// How long after a cursor inquiry went unanswered its answer is still taken
// for one.
constexpr int64_t kLateCursorAnswerNs = 3'000'000'000;

int64_t cursor_awaited_since_ns = -1;

bool private_marker(unsigned char c) { return c == '?' || c == '>' || c == '='; }

// Whether CSI's parameters b[2, end) are row ; column, each of digits.
bool row_and_column(const unsigned char* b, size_t end, size_t separators) {
  return separators == 1 && b[2] != ';' && b[end - 1] != ';';
}

// After ESC [. With a private marker, any parameters, intermediates and a
// final byte make an answer; without one only digits and semicolons ending
// in t, or in R as row ; column while a cursor answer is awaited.
AnswerMatch control_answer(const unsigned char* b, size_t n, size_t& length) {
  const bool marked = n > 2 && private_marker(b[2]);
  size_t separators = 0;
  size_t i = marked ? 3 : 2;
  for (; i < n && i < kLongestAnswer; ++i) {
    const unsigned char c = b[i];
    if (marked) {
      if (c >= 0x20 && c <= 0x3F) continue;
      if (c < 0x40 || c > 0x7E) return AnswerMatch::none;
    } else if ((c >= '0' && c <= '9') || c == ';') {
      separators += c == ';' ? 1 : 0;
      continue;
    } else {
      const bool window_report = c == 't' && i > 2;
      const bool cursor_place = c == 'R' && row_and_column(b, i, separators) && cursor_answer_awaited();
      if (!window_report && !cursor_place) return AnswerMatch::none;
    }
    length = i + 1;
    return AnswerMatch::whole;
  }
  return i < kLongestAnswer ? AnswerMatch::partial : AnswerMatch::none;
}

// After ESC P, ESC _ or ESC ]: printable bytes up to ESC \ (or BEL, for OSC).
AnswerMatch string_answer(const unsigned char* b, size_t n, size_t& length) {
  const bool osc = b[1] == ']';
  size_t i = 2;
  for (; i < n && i < kLongestAnswer; ++i) {
    const unsigned char c = b[i];
    if (c == kEsc) {
      if (i + 1 == n) return AnswerMatch::partial;
      if (b[i + 1] != '\\') return AnswerMatch::none;
      length = i + 2;
      return AnswerMatch::whole;
    }
    if (osc && c == kBell) {
      length = i + 1;
      return AnswerMatch::whole;
    }
    if (c < 0x20 || c == 0x7F) return AnswerMatch::none;
  }
  return i < kLongestAnswer ? AnswerMatch::partial : AnswerMatch::none;
}

bool answers(TerminalQuery query, const unsigned char* b, size_t n) {
  switch (query) {
    case TerminalQuery::device_attributes: return b[2] == '?' && b[n - 1] == 'c';
    case TerminalQuery::cursor_position: return !private_marker(b[2]) && b[n - 1] == 'R';
  }
  return false;
}

}  // namespace

AnswerMatch match_terminal_answer(const unsigned char* b, size_t n, size_t& length) {
  if (n == 0 || b[0] != kEsc) return AnswerMatch::none;
  if (n == 1) return AnswerMatch::partial;
  switch (b[1]) {
    case '[': return control_answer(b, n, length);
    case 'P':
    case '_':
    case ']': return string_answer(b, n, length);
    default: return AnswerMatch::none;
  }
}

size_t strip_terminal_answers(char* line, size_t length) {
  size_t i = 0;
  while (i < length) {
    size_t n = 0;
    if (line[i] == '\x1b' &&
        match_terminal_answer(reinterpret_cast<const unsigned char*>(line + i), length - i, n) == AnswerMatch::whole) {
      std::memmove(line + i, line + i + n, length - i - n);
      length -= n;
    } else {
      ++i;
    }
  }
  return length;
}

void AnswerSieve::take(unsigned char c) {
  if (held_ == sizeof held_bytes_) return;  // typed() was not asked first
  held_bytes_[held_++] = c;
  sift();
}

// Decides what it can of the bytes held after the typed ones: a byte that
// starts no answer is typed, a whole answer goes, a partial one waits.
void AnswerSieve::sift() {
  while (decided_ < held_) {
    unsigned char* rest = held_bytes_ + decided_;
    const size_t n = held_ - decided_;
    size_t length = 0;
    const AnswerMatch m = rest[0] == kEsc ? match_terminal_answer(rest, n, length) : AnswerMatch::none;
    if (m == AnswerMatch::partial) return;
    if (m == AnswerMatch::none) {
      ++decided_;
      continue;
    }
    std::memmove(rest, rest + length, n - length);
    held_ -= length;
  }
}

bool AnswerSieve::typed(unsigned char& c) {
  if (decided_ == 0) return false;
  c = held_bytes_[0];
  std::memmove(held_bytes_, held_bytes_ + 1, held_ - 1);
  --held_;
  --decided_;
  return true;
}

bool cursor_answer_awaited() {
  return cursor_awaited_since_ns >= 0 && coarse_now_ns() - cursor_awaited_since_ns < kLateCursorAnswerNs;
}

void set_cursor_answer_awaited(bool awaited) { cursor_awaited_since_ns = awaited ? coarse_now_ns() : -1; }

size_t ask_terminal(int fd, TerminalQuery query, int timeout_ms, char* answer, size_t capacity) {
  if (capacity == 0) return 0;
  answer[0] = '\0';
  const std::string_view sent = query == TerminalQuery::device_attributes ? "\x1b[c" : "\x1b[6n";
  if (query == TerminalQuery::cursor_position) set_cursor_answer_awaited(true);
  if (::write(fd, sent.data(), sent.size()) != static_cast<ssize_t>(sent.size())) return 0;
  unsigned char held[kLongestAnswer];
  size_t n = 0;
  int64_t deadline_ns = coarse_now_ns() + int64_t{timeout_ms} * 1'000'000;
  bool extended = false;
  for (;;) {
    const int64_t left_ns = deadline_ns - coarse_now_ns();
    if (left_ns <= 0) {
      // An answer begun gets the time its rest takes to come, once.
      if (n == 0 || extended) return 0;
      extended = true;
      deadline_ns = coarse_now_ns() + int64_t{kSequenceRestMs} * 1'000'000;
      continue;
    }
    struct pollfd p = {fd, POLLIN, 0};
    const int ready = poll(&p, 1, static_cast<int>((left_ns + 999'999) / 1'000'000));
    if (ready < 0 && errno != EINTR) return 0;
    if (ready <= 0) continue;
    unsigned char c;
    if (::read(fd, &c, 1) != 1) return 0;
    if (n == 0 && c != kEsc) continue;  // typed while the answer was awaited
    held[n++] = c;
    for (;;) {
      size_t length = 0;
      const AnswerMatch m = match_terminal_answer(held, n, length);
      if (m == AnswerMatch::partial) break;
      if (m == AnswerMatch::whole) {
        if (answers(query, held, length)) {
          const size_t kept = length < capacity - 1 ? length : capacity - 1;
          std::memcpy(answer, held, kept);
          answer[kept] = '\0';
          if (query == TerminalQuery::cursor_position) set_cursor_answer_awaited(false);
          return kept;
        }
        n = 0;  // another answer, passed over
        break;
      }
      // Typed: what follows may still start an answer.
      size_t skip = 1;
      while (skip < n && held[skip] != kEsc) ++skip;
      if (skip >= n) {
        n = 0;
        break;
      }
      std::memmove(held, held + skip, n - skip);
      n -= skip;
    }
  }
}

}  // namespace vel::platform
