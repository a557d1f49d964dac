// The attribute commands: their requests, and the report of the value the
// workstation selected while verbose is on.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "commands/commands.hpp"
#include "core/interpreter.hpp"
#include "support/interpreter_fixture.hpp"

namespace vel {
namespace {

using testing::InterpreterFixture;
using testing::prefix;
using testing::RecordedRequest;
using testing::ScriptedReply;
using Words = std::vector<int16_t>;
using Handler = void (*)(Interpreter&);

// The workstation selects 77 for every word setting and the point (55, 66)
// for the point settings, so the report shows which word was taken. Each
// escape leaves "<id>" in the output, so the order of the cursor moves and
// the printed text shows too.
void answer_and_mark(InterpreterFixture& f) {
  // The responder holds a reference to f, so it must not be used after the fixture is gone. It
  // prints to the stream the interpreter writes to, which puts marks and text in one sequence.
  f.driver.responder = [&f](const RecordedRequest& r) {
    if (r.opcode() == 5) {
      std::fprintf(f.streams.out(), "<%d>", r.sub());
      return ScriptedReply{};
    }
    return ScriptedReply{{77}, {55, 66}, 0};
  };
}

// The marks of one report's cursor moves: escape 4, then 6 once per column, then 10. For 40
// columns that makes 42 escapes.
std::string cursor_moves(int columns) {
  std::string s = "<4>";
  for (int i = 0; i < columns; ++i) s += "<6>";
  return s + "<10>";
}

struct AttributeCase {
  const char* line;
  Handler handler;
  int16_t opcode;
  Words intin;
  // Coordinates in x, y order, two for each point; empty for settings sent as words.
  Words ptsin;
  const char* label;
  // 77 when the value is taken from the reply's words, 55 when it is the point's x, and 66 when it
  // is the y.
  int reported;  // the selected value the report shows
};

// cdi sends the angle in tenths of a degree, then its cosine and sine in hundredths with the
// fraction cut off: 450 gives 70.7, sent as 70. wmo and imo keep the low byte of a number, read as
// signed: 259 is 256 + 3 and gives 3, and 255 gives -1. imo sends its two numbers in reverse, so
// "imo 2 1" becomes 1, 2. Line width travels as the x of a point and marker scale as the y, which
// is why their reports differ.
const AttributeCase kCases[] = {
    {"cdi 900", cdi_command, 13, {900, 0, 99}, {}, "Direction = ", 77},
    {"cdi 450", cdi_command, 13, {450, 70, 70}, {}, "Direction = ", 77},
    {"lty 2", lty_command, 15, {2}, {}, "Linetype = ", 77},
    {"lwi 3", lwi_command, 16, {}, {3, 0}, "Linewidth = ", 55},
    {"lco 3", lco_command, 17, {3}, {}, "Linecolor = ", 77},
    {"mty 4", mty_command, 18, {4}, {}, "Marker = ", 77},
    {"msc 1000", msc_command, 19, {}, {0, 1000}, "Markerscale = ", 66},
    {"mco 5", mco_command, 20, {5}, {}, "Markercolor = ", 77},
    {"tfo 1", tfo_command, 21, {1}, {}, "Text Font = ", 77},
    {"tco 2", tco_command, 22, {2}, {}, "Text Color = ", 77},
    {"fin 2", fin_command, 23, {2}, {}, "Fill type = ", 77},
    {"fst 3", fst_command, 24, {3}, {}, "Fill Style = ", 77},
    {"fco 4", fco_command, 25, {4}, {}, "Fill color = ", 77},
    {"wmo 3", wmo_command, 32, {3}, {}, "Write mode = ", 77},
    {"wmo 259", wmo_command, 32, {3}, {}, "Write mode = ", 77},
    {"wmo 255", wmo_command, 32, {-1}, {}, "Write mode = ", 77},
    {"imo 2 1", imo_command, 33, {1, 2}, {}, "Input Mode = ", 77},
    {"imo 258 257", imo_command, 33, {1, 2}, {}, "Input Mode = ", 77},
    // Numbers the line does not supply are 0.
    {"imo 2", imo_command, 33, {0, 2}, {}, "Input Mode = ", 77},
    {"lty", lty_command, 15, {0}, {}, "Linetype = ", 77},
    {"lty2", lty_command, 15, {0}, {}, "Linetype = ", 77},
    {"lty two", lty_command, 15, {0}, {}, "Linetype = ", 77},
    {"lwi", lwi_command, 16, {}, {0, 0}, "Linewidth = ", 55},
    {"cdi", cdi_command, 13, {0, 100, 0}, {}, "Direction = ", 77},
    // Out of range numbers are clamped.
    {"lty 1234567890123456789012345678901234567890", lty_command, 15, {32767}, {}, "Linetype = ", 77},
    {"msc -99999", msc_command, 19, {}, {0, -32768}, "Markerscale = ", 66},
};

TEST(AttributeCommands, RequestAndNoReportWhileVerboseIsOff) {
  for (const AttributeCase& c : kCases) {
    SCOPED_TRACE(c.line);
    // A new fixture for each case, so that requests[0] is the case's own setting and the output
    // starts empty.
    InterpreterFixture f;
    answer_and_mark(f);
    f.set_line(c.line);
    c.handler(f.in);
    // The test has to stop here if nothing was sent, because the next line takes a reference to
    // the first request.
    ASSERT_EQ(f.driver.requests.size(), 1u) << "no escape without verbose";
    const RecordedRequest& r = f.driver.requests[0];
    EXPECT_EQ(r.opcode(), c.opcode);
    // This control word counts points, not coordinates: {3, 0} is one point.
    EXPECT_EQ(r.contrl[1], static_cast<int16_t>(c.ptsin.size() / 2));
    // Just as many leading words are compared as the case lists, so words after them do not matter
    // here.
    EXPECT_EQ(prefix(r.intin, c.intin.size()), c.intin);
    EXPECT_EQ(r.ptsin, c.ptsin);
    EXPECT_EQ(f.out(), "");
  }
}

TEST(AttributeCommands, VerboseReportOfTheSelectedValue) {
  for (const AttributeCase& c : kCases) {
    SCOPED_TRACE(c.line);
    InterpreterFixture f;
    answer_and_mark(f);
    f.in.control.verbose = 1;
    f.set_line(c.line);
    c.handler(f.in);
    // One setting, then the 42 escapes of a report 40 columns wide.
    ASSERT_EQ(f.driver.requests.size(), 43u);
    EXPECT_EQ(f.driver.requests[0].opcode(), c.opcode) << "the setting comes first";
    // The labels already end in a space and the report adds another before the number, as in
    // "Linetype =  77".
    EXPECT_EQ(f.out(), cursor_moves(40) + c.label + " " + std::to_string(c.reported) + "\n");
  }
}

// Whatever the console holds is out before the cursor moves, and the report
// follows them.
TEST(AttributeCommands, ReportFollowsEarlierOutputAndTheCursorMoves) {
  InterpreterFixture f;
  answer_and_mark(f);
  f.in.control.verbose = 1;
  f.console.write("* ");
  f.set_line("lty 2");
  lty_command(f.in);
  EXPECT_EQ(f.out(), "* " + cursor_moves(40) + "Linetype =  77\n");
}

TEST(AttributeCommands, CharacterHeightReport) {
  InterpreterFixture f;
  f.driver.responder = [&f](const RecordedRequest& r) {
    if (r.opcode() == 5) {
      std::fprintf(f.streams.out(), "<%d>", r.sub());
      return ScriptedReply{};
    }
    // The width comes first in the reply and the height second, but the report prints the height
    // first. The 8 and 12 appear nowhere in it.
    return ScriptedReply{{}, {7, 10, 8, 12}, 0};  // width 7, height 10
  };
  f.set_line("cht 10");
  cht_command(f.in);
  ASSERT_EQ(f.driver.requests.size(), 1u);
  EXPECT_EQ(f.driver.requests[0].opcode(), 12);
  EXPECT_EQ(f.driver.requests[0].contrl[1], 1);
  EXPECT_EQ(f.driver.requests[0].ptsin, (Words{0, 10}));
  EXPECT_EQ(f.out(), "");

  f.in.control.verbose = 1;
  f.set_line("cht 10");
  cht_command(f.in);
  // The requests of both calls add up in one fixture: the silent call's setting, the second call's
  // setting, and 26 escapes, which are 4, twenty-four times 6, and 10.
  EXPECT_EQ(f.driver.requests.size(), 1u + 1u + 26u);
  EXPECT_EQ(f.out(), cursor_moves(24) + "Height = 10,Width = 7\n");

  InterpreterFixture g;
  g.set_line("cht");
  cht_command(g.in);
  // Without a number the height is 0 and the request is sent all the same.
  EXPECT_EQ(g.driver.requests[0].ptsin, (Words{0, 0}));
}

TEST(AttributeCommands, ColorRepresentationPrintsNothing) {
  struct Case {
    const char* line;
    Words intin;
  };
  // An index and three colour values, with 0 for those the line leaves out. In "col 1,2 3 4" the
  // comma ends the reading after the 1, so the numbers behind it are not used and the other words
  // stay 0.
  const Case cases[] = {{"col 1 1000 0 0", {1, 1000, 0, 0}},
                        {"col 2 0 500", {2, 0, 500, 0}},
                        {"col", {0, 0, 0, 0}},
                        {"col 1,2 3 4", {1, 0, 0, 0}}};
  for (const Case& c : cases) {
    // Both states have to give the same result: one request, hence no cursor escapes, and no text
    // even while verbose is on.
    for (uint8_t verbose : {uint8_t{0}, uint8_t{1}}) {
      InterpreterFixture f;
      f.in.control.verbose = verbose;
      f.set_line(c.line);
      col_command(f.in);
      ASSERT_EQ(f.driver.requests.size(), 1u) << c.line;
      EXPECT_EQ(f.driver.requests[0].opcode(), 14);
      EXPECT_EQ(prefix(f.driver.requests[0].intin, 4), c.intin) << c.line;
      EXPECT_EQ(f.out(), "") << c.line;
    }
  }
}

}  // namespace
}  // namespace vel
