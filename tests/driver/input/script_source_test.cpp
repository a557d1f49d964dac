// The input script: one line per request, bad lines named by number.
#include "driver/input/script_source.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/program_exit.hpp"
#include "support/interpreter_fixture.hpp"

namespace vel::driver::input {
namespace {

using testing::MemoryConsole;

std::string read_string(ScriptSource& s, size_t max, bool* answered = nullptr) {
  unsigned char text[kLongestString];
  size_t length = 9999;
  const bool ok = s.string(std::span<unsigned char>(text, max), false, length);
  if (answered != nullptr) *answered = ok;
  return ok ? std::string(reinterpret_cast<char*>(text), length) : "<none>";
}

TEST(ScriptSource, EachLineAnswersTheNextRequestUntilUsedUp) {
  // The last "\n" is an empty line of its own, so the script has five lines, not four.
  MemoryConsole io("10,20 c\n5\nhello world\r\n3\n\n");
  ScriptSource s(io.in(), io.err());
  int16_t x = 16000, y = 16000, key = 0;
  ASSERT_TRUE(s.locator(x, y, key));
  EXPECT_EQ(x, 10);
  EXPECT_EQ(y, 20);
  EXPECT_EQ(key, 'c');
  int16_t value = 0;
  ASSERT_TRUE(s.number(DeviceClass::valuator, value));
  EXPECT_EQ(value, 5);
  EXPECT_EQ(read_string(s, 40), "hello world");  // "\r\n" is a line end too
  ASSERT_TRUE(s.number(DeviceClass::choice, value));
  EXPECT_EQ(value, 3);
  EXPECT_EQ(read_string(s, 40), "");  // an empty line is an empty string
  EXPECT_EQ(s.lines_read(), 5);

  // Used up: every kind of request declines and nothing is reported.
  x = 1, y = 2, key = 3, value = 4;
  // The outputs were just given new values, so the checks below can tell that a declined request
  // leaves them alone.
  EXPECT_FALSE(s.locator(x, y, key));
  EXPECT_FALSE(s.number(DeviceClass::valuator, value));
  bool answered = true;
  read_string(s, 40, &answered);
  EXPECT_FALSE(answered);
  EXPECT_EQ(x, 1);
  EXPECT_EQ(value, 4);
  EXPECT_EQ(io.err_text(), "");
}

TEST(ScriptSource, StringTakesTheLineAsItStandsCutToTheLength) {
  const std::string long_line(400, 'Q');
  // The length 2 is needed because a string built from the bare literal would stop at its NUL.
  MemoryConsole io(long_line + "\n  two  words \nlast" + std::string("\0z", 2));
  ScriptSource s(io.in(), io.err());
  // 400 characters are cut to 131; the other 269 are dropped with the line.
  EXPECT_EQ(read_string(s, 131), std::string(131, 'Q'));
  // The rest of the long line is not left for the next request.
  EXPECT_EQ(read_string(s, 131), "  two  words ");
  // The last line needs no line end; a NUL byte is a character like any other.
  EXPECT_EQ(read_string(s, 131), std::string("last\0z", 6));
  bool answered = true;
  read_string(s, 131, &answered);
  EXPECT_FALSE(answered);
}

TEST(ScriptSource, ALineThatDoesNotFitEndsTheProgramNamingIt) {
  struct Case {
    std::string script;
    DeviceClass device;  // every request of the case asks this device
    // Counted from 1 over the lines read, good ones included: in the first case two lines fit and
    // the third is named.
    long bad_line;
    std::string shown;
  };
  // The message quotes the line in a form fit for a terminal: after 60 characters it is cut and
  // ends in "...", and a tab or an escape byte appears as "?". The line end, "\r\n" too, is not
  // quoted.
  const Case cases[] = {
      {"1,2 x\n3,4 #13\nhello\n", DeviceClass::locator, 3, "locator request (X,Y KEY): \"hello\""},
      {"500,700\n", DeviceClass::locator, 1, "\"500,700\""},
      {"1\n2\nx\n", DeviceClass::valuator, 3, "valuator request (a decimal number): \"x\""},
      {"\n", DeviceClass::choice, 1, "choice request (a decimal number): \"\""},
      {"5\r\n5 5\r\n", DeviceClass::choice, 2, "\"5 5\""},
      {std::string(100, 'z') + "\n", DeviceClass::valuator, 1, std::string(60, 'z') + "...\""},
      {"a\tb\x1b\n", DeviceClass::valuator, 1, "\"a?b?\""},
  };
  for (const auto& c : cases) {
    MemoryConsole io(c.script);
    ScriptSource s(io.in(), io.err());
    int status = -1;
    try {
      // Ten rounds are more than any script here has lines, so the bad line is reached; a source
      // that skipped it would run dry and fail the assertion.
      for (int i = 0; i < 10; ++i) {
        int16_t x = 0, y = 0, key = 0, value = 0;
        const bool ok = c.device == DeviceClass::locator ? s.locator(x, y, key) : s.number(c.device, value);
        ASSERT_TRUE(ok) << c.script;
      }
    } catch (const ProgramExit& e) {
      status = e.status;
    }
    EXPECT_EQ(status, 0) << c.script;
    const std::string err = io.err_text();
    EXPECT_NE(err.find("line " + std::to_string(c.bad_line) + " "), std::string::npos) << err;
    EXPECT_NE(err.find(c.shown), std::string::npos) << err;
    // Searching backwards from position 0 can match at the start alone, so this checks the prefix.
    EXPECT_EQ(err.rfind("vel: ", 0), 0u) << err;
    // The first line end has to be the last character, which rules out a second line.
    EXPECT_EQ(err.find('\n'), err.size() - 1) << "one line: " << err;
  }
}

TEST(ScriptSource, ALineLongerThanTheBoundFitsNoRequestAndIsNotReadToItsEnd) {
  struct Case {
    std::string line;
    bool fits;
  };
  const std::string longest(kLongestScriptLine, '7');
  // The line end does not count towards the bound, be it "\n", "\r\n" or the end of the file. A
  // "\r" followed by something else is content, which makes the line with "\r7" two bytes too
  // long.
  const Case cases[] = {
      {longest + "\n", true},   {longest + "\r\n", true},   {longest, true},
      {longest + "7\n", false}, {longest + "\r7\n", false}, {longest + std::string(100000, '7') + "\n", false},
  };
  for (const auto& c : cases) {
    MemoryConsole io("1\n" + c.line);
    ScriptSource s(io.in(), io.err());
    int16_t value = 0;
    ASSERT_TRUE(s.number(DeviceClass::valuator, value));
    int status = -1;
    try {
      const bool answered = s.number(DeviceClass::valuator, value);
      EXPECT_TRUE(answered) << c.line.size();
    } catch (const ProgramExit& e) {
      status = e.status;
    }
    const std::string err = io.err_text();
    if (c.fits) {
      // A fitting line is read whole: it is a number out of range.
      EXPECT_EQ(value, 32767) << c.line.size();
      EXPECT_EQ(err, "") << c.line.size();
      continue;
    }
    EXPECT_EQ(status, 0) << c.line.size();
    EXPECT_NE(err.find("line 2 does not fit the valuator request (a line of at most 4096 bytes)"), std::string::npos)
        << err;
    // Two bytes for "1\n", then the bound and at most two more. For the case with 100000 extra
    // digits this shows that reading stopped early instead of looking for the line end.
    EXPECT_LE(std::ftell(io.in()), static_cast<long>(2 + kLongestScriptLine + 2)) << c.line.size();
  }
}

TEST(ScriptSource, AFileThatCannotBeOpenedIsReportedAndGivesNoSource) {
  struct Case {
    const char* path;
    int reason;
  };
  // A directory can be opened for reading by fopen, and the error appears on the first read; open
  // is expected to report it all the same, not to return a source that fails later.
  const Case cases[] = {{"/nonexistent/dir/input.txt", ENOENT}, {"/", EISDIR}};
  for (const auto& c : cases) {
    MemoryConsole io;
    EXPECT_EQ(ScriptSource::open(c.path, io.err()), nullptr);
    EXPECT_EQ(io.err_text(),
              std::string("vel: can't open the input script ") + c.path + ": " + std::strerror(c.reason) + "\n");
  }
}

TEST(ScriptSource, AFailedReadIsReportedOnceAndUsesTheScriptUp) {
  std::FILE* dir = std::fopen("/", "r");  // opens, but every read fails
  ASSERT_NE(dir, nullptr);
  MemoryConsole io;
  {
    // The source lives in a block of its own, so it is gone before the test closes the stream it
    // was reading.
    ScriptSource s(dir, io.err());
    int16_t value = 4;
    EXPECT_FALSE(s.number(DeviceClass::choice, value));
    // The second request declines like the first but adds no message, as the single expected line
    // below confirms.
    EXPECT_FALSE(s.number(DeviceClass::choice, value));
    EXPECT_EQ(value, 4);
  }
  std::fclose(dir);
  EXPECT_EQ(io.err_text(), std::string("vel: cannot read the input script: ") + std::strerror(EISDIR) + "\n");
}

}  // namespace
}  // namespace vel::driver::input
