#include "core/edited_console.hpp"

#include <dlfcn.h>
#include <editline/readline.h>
#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string>
#include <type_traits>

#include "platform/terminal.hpp"
#include "platform/terminal_answers.hpp"

namespace vel {

namespace {
// The console whose line the editor is reading, for the character reader.
EditedConsole* reading = nullptr;

// The editor, loaded when a console on a terminal is made: a command file run
// in a batch or from a pipe never pays for loading it and what it needs.
struct Editor {
  decltype(&::readline) readline;
  decltype(&::add_history) add_history;
  decltype(&::stifle_history) stifle_history;
  decltype(&::using_history) using_history;
  decltype(&::rl_instream) instream;
  decltype(&::rl_outstream) outstream;
  decltype(&::rl_catch_signals) catch_signals;
  decltype(&::rl_getc_function) getc_function;
};
constexpr const char* kEditorLibrary = "libedit.so.2";

// The editor, or nullptr with the reason in why.
const Editor* load_editor(const char*& why) {
  static Editor editor;
  static const char* failure = nullptr;
  static bool tried = false;
  if (!tried) {
    tried = true;
    void* handle = dlopen(kEditorLibrary, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
      failure = dlerror();
    } else {
      bool all = true;
      auto look_up = [&](auto& slot, const char* name) {
        slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(dlsym(handle, name));
        all = all && slot != nullptr;
      };
      look_up(editor.readline, "readline");
      look_up(editor.add_history, "add_history");
      look_up(editor.stifle_history, "stifle_history");
      look_up(editor.using_history, "using_history");
      look_up(editor.instream, "rl_instream");
      look_up(editor.outstream, "rl_outstream");
      look_up(editor.catch_signals, "rl_catch_signals");
      look_up(editor.getc_function, "rl_getc_function");
      if (!all) {
        failure = "libedit.so.2 lacks a function the prompt uses";
        dlclose(handle);
      }
    }
    if (failure == nullptr) failure = "";
  }
  why = failure;
  return failure[0] == '\0' ? &editor : nullptr;
}

const Editor* editor = nullptr;  // set before any EditedConsole is made

// Ctrl-U, which empties the editor's line (its emacs binding, the default;
// in vi's insert mode it empties it up to the cursor).
constexpr int kKillLine = 0x15;

// The terminal's late answers to the program's queries, sifted out of what
// the editor reads.
platform::AnswerSieve sieve;

// Whether fd has a byte within the wait for the rest of an answer.
bool more_within_rest(int fd) {
  struct pollfd p = {fd, POLLIN, 0};
  return poll(&p, 1, platform::kSequenceRestMs) > 0;
}
}  // namespace

// The editor has set its own terminal mode by the time it asks for a
// character; held, it is set again when the program continues after a stop.
// What this returns is taken as one wide character, so the bytes are decoded
// in the program's locale, and bytes that make no character are dropped, as
// the editor's own reader does. Bytes are read one at a time, so that nothing
// typed after the line is taken from the terminal's other readers.
int EditedConsole::read_character(std::FILE* in) {
  const int fd = fileno(in);
  platform::hold_terminal_mode(fd);
  std::mbstate_t state{};
  for (;;) {
    unsigned char c;
    // A line typed in the view's console is typed here, past the sieve: it
    // holds none of the terminal's answers.
    if ((reading == nullptr || !reading->link_byte(c)) && !sieve.typed(c)) {
      // A sequence begun is waited for only briefly; a lone ESC is typed.
      if (sieve.undecided()) {
        if (!more_within_rest(fd)) {
          sieve.give_up();
          continue;
        }
      } else if (reading != nullptr && !reading->wait_for_input()) {
        return EOF;  // the editor sees the end of its input, and puts the terminal back
      }
      if (platform::pending_exit_signal() != 0) return EOF;
      if (reading != nullptr && reading->take_link_line()) {
        // What the terminal typed into the line so far goes: the page's line
        // is run as it was typed there, not joined to half of another.
        if (reading->typed_) {
          reading->typed_ = false;
          return kKillLine;
        }
        continue;
      }
      if (::read(fd, &c, 1) != 1) return EOF;
      sieve.take(c);
      if (reading != nullptr) reading->typed_ = true;
      continue;
    }
    wchar_t w;
    const char byte = static_cast<char>(c);
    const size_t n = std::mbrtowc(&w, &byte, 1, &state);
    if (n == static_cast<size_t>(-2)) continue;
    if (n == static_cast<size_t>(-1)) {
      state = std::mbstate_t{};
      continue;
    }
    return static_cast<int>(w);
  }
}

std::unique_ptr<Console> make_console(std::FILE* in, std::FILE* out, std::FILE* err) {
  const bool out_terminal = platform::is_terminal(out);
  if (platform::is_terminal(in) && out_terminal) {
    const char* why = nullptr;
    editor = load_editor(why);
    if (editor != nullptr) return std::make_unique<EditedConsole>(in, out, err);
    std::fprintf(err, "vel: no line editing at the prompt: %s\n", why);
  }
  return std::make_unique<Console>(in, out, err, out_terminal);
}

EditedConsole::EditedConsole(std::FILE* in, std::FILE* out, std::FILE* err)
    : Console(in, out, err, true),
      history_(history_location([](const char* name) -> const char* { return std::getenv(name); }), err) {
  *editor->instream = in;
  *editor->outstream = out;
  // Our own handlers restore the terminal and end the program.
  *editor->catch_signals = 0;
  // Before using_history, which sets the editor up with the reader it finds.
  *editor->getc_function = read_character;
  editor->using_history();
  editor->stifle_history(static_cast<int>(kHistoryLines));
  for (const std::string& line : history_.load()) editor->add_history(line.c_str());
}

EditedConsole::~EditedConsole() { std::free(line_); }

bool EditedConsole::read_command_line(const char* prompt, char* buffer, int size) {
  if (ended_) return false;
  if (line_ == nullptr) {
    flush();
    // The editor writes the prompt and what is typed on the terminal itself;
    // the link is shown them as a terminal would show them.
    mirror(prompt, std::strlen(prompt));
    reading = this;
    typed_ = false;
    line_ = editor->readline(prompt);
    platform::let_terminal_mode_go();
    reading = nullptr;
    // A line cut short by the end of the reads is not run.
    if (ended_) {
      std::free(line_);
      line_ = nullptr;
    }
    if (line_ == nullptr) {
      if (!ended_) end_prompt_line();
      return false;
    }
    if (link() != nullptr) {
      mirror(line_, std::strlen(line_));
      mirror("\n", 1);
    }
    if (line_[0] != '\0') {
      editor->add_history(line_);
      history_.append(line_, std::strlen(line_));
    }
    offset_ = 0;
  } else {
    write(prompt);
  }
  // Hand out the next piece; the line end goes with the last one.
  const size_t rest = std::strlen(line_ + offset_);
  const size_t room = static_cast<size_t>(size) - 1;
  size_t n = rest < room ? rest : room;
  std::memcpy(buffer, line_ + offset_, n);
  offset_ += n;
  if (n < room && offset_ == std::strlen(line_)) {
    buffer[n++] = '\n';
    std::free(line_);
    line_ = nullptr;
  }
  buffer[n] = '\0';
  return true;
}

}  // namespace vel
