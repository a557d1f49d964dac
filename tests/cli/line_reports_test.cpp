/*
 * Checks how the text an interpreter prints becomes messages that name the failing line. A tee
 * passes a stream on while cutting it into lines, two functions judge a single line, and a
 * reporter is told of files, lines and failures in the order they happen and writes its messages
 * to a stream. Output is caught in memory streams: the tee or reporter lives in an inner scope so
 * that it ends before its stream is closed, and the buffer is freed last.
 */
#include "cli/line_reports.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace vel::cli {
namespace {

TEST(LineTee, PassesTheTextOnAndHandsOverWholeLines) {
  char* buffer = nullptr;
  size_t length = 0;
  std::FILE* through = open_memstream(&buffer, &length);
  std::vector<std::string> lines;
  {
    LineTee tee(through, [&](std::string_view l) { lines.emplace_back(l); });
    std::FILE* s = tee.stream();
    // The leading newline ends an empty line, so the first piece handed over is "". "Unknown com"
    // and "mand" come in two writes and still make one line.
    std::fputs("\nUnknown com", s);
    std::fprintf(s, "mand\ncan't open file %s\n", "g.vel");
    std::fputs("X = 1", s);  // no line end yet
    EXPECT_EQ(lines, (std::vector<std::string>{"", "Unknown command", "can't open file g.vel"}))
        << "each line as soon as its end is written";
    // A memory stream's buffer and length are current only after a flush or close. The tee's own
    // stream is not flushed here, so "X = 1" must have reached through without that.
    std::fflush(through);
    EXPECT_EQ(std::string(buffer, length), "\nUnknown command\ncan't open file g.vel\nX = 1")
        << "everything written is passed on at once, in order";
  }
  EXPECT_EQ(lines.back(), "X = 1") << "the last piece is handed over at the end";
  std::fclose(through);
  std::free(buffer);
}

TEST(LineReports, WhatCountsAsAFailedLine) {
  struct Case {
    const char* line;
    bool failure;
    const char* unopened;
  };
  // A failure need not yield a file name: only the second row does. "Error code =  0" is no
  // failure, though it speaks of an error.
  const Case cases[] = {
      {"Unknown command", true, ""},
      {"can't open file sub.vel", true, "sub.vel"},
      {" Can't open file rec.vel", true, ""},  // app: a save file, not a command file
      {"can't load g.vel: it is being recorded", true, ""},
      {"can't record into g.vel: it is being loaded", true, ""},
      {"Text must begin with a '/' ", true, ""},
      {"X = 100, Y = 200", false, ""},
      {"Error code =  0", false, ""},
      {"", false, ""},
      {"Help file not found.", true, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(is_failure_report(c.line), c.failure) << c.line;
    EXPECT_EQ(unopened_file(c.line), c.unopened) << c.line;
  }
}


// What the reporter says, from the events of a run: e.g. "open a.vel",
// "line 3 fxo", "typed fxo", "fail Unknown command", "long", "loop".
std::string reported(const std::vector<std::string>& events, const char* main_file = "main.vel", bool* failed = nullptr,
                     long* first = nullptr) {
  char* buffer = nullptr;
  size_t length = 0;
  std::FILE* err = open_memstream(&buffer, &length);
  std::vector<std::string> texts;  // the lines, kept as the interpreter keeps its buffer
  // before_line gets a pointer into the stored text. An event adds at most one text, so with this
  // room no push_back moves strings the reporter may still point to.
  texts.reserve(events.size());
  {
    LineReporter r(err, main_file);
    for (const std::string& e : events) {
      // Without a blank, find gives npos and npos + 1 wraps to 0, so arg is then the whole event.
      const std::string arg = e.substr(e.find(' ') + 1);
      if (e.starts_with("open ")) {
        r.opened(arg.c_str(), nullptr);
      } else if (e.starts_with("line ")) {
        texts.push_back(arg.substr(arg.find(' ') + 1) + "\n");
        r.before_line(texts.back().c_str(), static_cast<uint32_t>(std::stoul(arg)));
      } else if (e.starts_with("typed ")) {
        r.typed_line(arg.c_str());
      } else if (e.starts_with("fail ")) {
        r.failed(("\n" + arg + "\n").c_str());
      } else if (e.starts_with("unopened ")) {
        // Error number 2 is ENOENT, hence the "No such file or directory" expected below.
        r.not_opened(arg.c_str(), 2);
      } else if (e == "long") {
        r.long_line();
      } else if (e == "end") {
        r.finished();
      }
    }
    if (failed != nullptr) *failed = r.failed_any();
    if (first != nullptr) *first = r.failed_line();
  }
  std::fclose(err);
  std::string text(buffer, length);
  std::free(buffer);
  return text;
}

TEST(LineReporter, NamesEachFailedLineOfACommandFileOnce) {
  const struct {
    const char* what;
    std::vector<std::string> events;
    std::string said;
    // The number counts within the file that holds the failing line: the loa chain gives 1, from
    // inner.vel, not the 2 of the line in main.vel that loaded it. 0 means a failure before any
    // line ran.
    long first;  // the first line that failed, -1 for none
  } cases[] = {
      {"a loa chain",
       {"open main.vel", "line 1 ver", "line 2 loa inner.vel", "open inner.vel", "line 1 fxo 3",
        "fail Unknown command"},
       "vel: inner.vel:1: Unknown command: fxo 3\n",
       1},
      {"lines that ran well", {"open main.vel", "line 1 ver", "line 2 ope 1"}, "", -1},
      {"typed lines", {"open main.vel", "line 1 ver", "typed fxo", "fail Unknown command"}, "", -1},
      {"an empty line",
       {"open main.vel", "line 4 ", "fail Unknown command"},
       "vel: main.vel:4: Unknown command: (an empty line)\n",
       4},
      {"the blanks and the full stop around a report",
       {"open main.vel", "line 2 hel", "fail  Help file not found.", "line 3 loa a.", "fail can't open file a."},
       "vel: main.vel:2: Help file not found: hel\nvel: main.vel:3: can't open file a.: loa a.\n",
       2},
      {"a file that loads itself: its lines are named the first time round",
       {"open main.vel", "line 1 loa spin.vel", "open spin.vel", "line 1 fxo", "fail Unknown command", "line 2 long",
        "long", "line 2 ng", "fail Unknown command", "line 3 loa spin.vel", "open spin.vel", "line 1 fxo",
        "fail Unknown command", "line 2 long", "long", "line 2 ng", "fail Unknown command"},
       "vel: spin.vel:1: Unknown command: fxo\nvel: spin.vel:2: line longer than 511 characters, run in pieces\n"
       "vel: spin.vel:2: Unknown command: ng\n",
       1},
      {"the file named at the start cannot be opened",
       {"unopened nosuch.vel"},
       "vel: cannot open nosuch.vel: No such file or directory\n",
       0},
      {"after the last line", {"open main.vel", "line 1 ver", "end", "fail Unknown command"}, "", -1},
  };
  for (const auto& c : cases) {
    bool failed = false;
    // -2 is no answer the table expects, so a value left unset shows up as a mismatch.
    long first = -2;
    EXPECT_EQ(reported(c.events, "main.vel", &failed, &first), c.said) << c.what;
    EXPECT_EQ(failed, c.first >= 0) << c.what;
    EXPECT_EQ(first, c.first) << c.what;
  }
}

// A front end's own failure before any line runs names the file named at
// the start.
TEST(LineReporter, AFailureBeforeAnyLineNamesTheStartFile) {
  char* buffer = nullptr;
  size_t length = 0;
  std::FILE* err = open_memstream(&buffer, &length);
  {
    LineReporter r(err, "house.vel");
    r.fail("can't open file house.vel");
    EXPECT_TRUE(r.failed_any());
    EXPECT_EQ(r.failed_line(), 0);
  }
  std::fclose(err);
  EXPECT_EQ(std::string(buffer, length), "vel: house.vel: can't open file house.vel\n");
  std::free(buffer);
}

}  // namespace
}  // namespace vel::cli
