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
    std::fputs("\nUnknown com", s);
    std::fprintf(s, "mand\ncan't open file %s\n", "g.vel");
    std::fputs("X = 1", s);  // no line end yet
    EXPECT_EQ(lines, (std::vector<std::string>{"", "Unknown command", "can't open file g.vel"}))
        << "each line as soon as its end is written";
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

}  // namespace
}  // namespace vel::cli
