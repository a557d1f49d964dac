#pragma once
// What a view that carries a console of its own (the browser's page) shares
// with the session: the console's output, lines typed there, and the files a
// person may download from it. The session feeds it; nothing here waits.

#include <cstddef>
#include <string>

namespace vel {

class SessionLink {
 public:
  virtual ~SessionLink() = default;
  // What the program writes on its console (its text, the prompt, the lines
  // typed, the alpha screen's sequences), as written.
  virtual void console_output(const char* bytes, size_t length) = 0;
  // A line typed in the view's console, without its line end; false when none
  // is waiting. Lines come only as the view takes in its events.
  virtual bool has_line() const = 0;
  virtual bool next_line(std::string& line) = 0;
  // A file the session keeps up to date that a person may download, under
  // this name; the path is read when it is asked for.
  virtual void offer_download(const char* name, const char* path) = 0;
};

}  // namespace vel
