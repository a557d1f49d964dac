// ope, clo, cle, upd, inl and ist on the recording driver.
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

// Collects the escape numbers in the order sent, starting at index from, and checks on the way
// that each request is an escape (opcode 5). A from past the end gives an empty list.
std::vector<int> escape_ids(const std::vector<RecordedRequest>& requests, size_t from) {
  std::vector<int> ids;
  for (size_t i = from; i < requests.size(); ++i) {
    EXPECT_EQ(requests[i].opcode(), 5);
    ids.push_back(requests[i].sub());
  }
  return ids;
}

// The escapes expected around a verbose report: one 4, forty 6s and one 10, which makes 42.
std::vector<int> report_moves() {
  std::vector<int> ids = {4};
  ids.insert(ids.end(), 40, 6);
  ids.push_back(10);
  return ids;
}

TEST(WorkstationCommands, OpenSendsTheDeviceAndNineOnes) {
  struct Case {
    const char* line;
    int16_t device;
  };
  for (const Case& c :
       {Case{"ope 1", 1}, Case{"ope", 0}, Case{"ope 32", 32}, Case{"ope -7", -7}, Case{"open 99999", 32767}}) {
    InterpreterFixture f;
    f.set_line(c.line);
    ope_command(f.in);
    ASSERT_EQ(f.driver.requests.size(), 1u) << c.line;
    const RecordedRequest& r = f.driver.requests[0];
    EXPECT_EQ(r.opcode(), 1);
    EXPECT_EQ(r.contrl[1], 0);
    EXPECT_EQ(r.contrl[3], 10);
    Words work_in(10, 1);
    work_in[0] = c.device;
    EXPECT_EQ(prefix(r.intin, 10), work_in) << c.line;
    EXPECT_EQ(f.out(), "") << c.line;
  }
}

TEST(WorkstationCommands, OpenReportsItsResultWordWhileVerbose) {
  InterpreterFixture f;
  f.in.control.verbose = 1;
  // The third member is the result word, which the report prints as -3. Only the open request has
  // a scripted reply.
  f.driver.replies.push_back({{}, {}, -3});
  f.set_line("ope 1");
  ope_command(f.in);
  // One open request and the 42 escapes of the report.
  ASSERT_EQ(f.driver.requests.size(), 43u);
  EXPECT_EQ(f.driver.requests[0].opcode(), 1);
  EXPECT_EQ(escape_ids(f.driver.requests, 1), report_moves());
  EXPECT_EQ(f.out(), "Error code =  -3\n");
}

// These take no argument: whatever follows the command word is ignored.
TEST(WorkstationCommands, CloseClearUpdateIgnoreTheirLine) {
  struct Case {
    Handler handler;
    int16_t opcode;
  };
  for (const Case& c : {Case{clo_command, 2}, Case{cle_command, 3}, Case{upd_command, 4}}) {
    for (const char* rest : {"", " 1", " xyz", " 1,2 3"}) {
      InterpreterFixture f;
      f.in.control.verbose = 1;
      // The handlers are called directly, so "abc" is never looked up and can stand for all three
      // command words. Verbose is on to show that these commands print no report.
      f.set_line(std::string("abc") + rest);
      c.handler(f.in);
      ASSERT_EQ(f.driver.requests.size(), 1u) << c.opcode << rest;
      EXPECT_EQ(f.driver.requests[0].opcode(), c.opcode);
      EXPECT_EQ(f.driver.requests[0].contrl[1], 0);
      EXPECT_EQ(f.binding.intin[0], 0) << "no INTIN word";
      EXPECT_EQ(f.out(), "");
    }
  }
}

TEST(WorkstationCommands, LocatorBetweenTheModeEscapes) {
  for (const char* line : {"inl", "inl 5,5", "inl abc"}) {
    InterpreterFixture f;
    // Replies are used in the order of the requests: an empty one for escape 2, the point 500,700
    // for the locator, and an empty one for escape 3.
    f.driver.replies = {{}, {{13}, {500, 700}, 0}, {}};
    f.set_line(line);
    inl_command(f.in);
    const auto& q = f.driver.requests;
    ASSERT_EQ(q.size(), 3u) << line;
    EXPECT_EQ(q[0].opcode(), 5);
    EXPECT_EQ(q[0].sub(), 2);
    EXPECT_EQ(q[1].opcode(), 28);
    EXPECT_EQ(q[1].contrl[1], 1);
    EXPECT_EQ(q[1].intin[0], 1);
    EXPECT_EQ(q[1].ptsin, (Words{16000, 16000}));
    EXPECT_EQ(q[2].opcode(), 5);
    EXPECT_EQ(q[2].sub(), 3);
    EXPECT_EQ(f.out(), "X = 500, Y = 700\n") << line;
  }
}

// The point is printed whether the driver returned one or not, verbose or
// not; without one it is what PTSOUT held.
TEST(WorkstationCommands, LocatorPrintsWhatItWasHandedBack) {
  InterpreterFixture f;
  f.in.control.verbose = 1;
  // The reply to lwi leaves -1 and 32767 in PTSOUT. The replies after it carry no points, so inl
  // finds those two words still there.
  f.driver.replies = {{{}, {-1, 32767}, 0}, {}, {}, {}};
  f.set_line("lwi 1");
  lwi_command(f.in);
  // Whatever lwi printed is cut off here, so the comparison below sees the output of inl alone.
  const std::string before = f.out();
  f.set_line("inl");
  inl_command(f.in);
  EXPECT_EQ(f.out().substr(before.size()), "X = -1, Y = 32767\n");
}

TEST(WorkstationCommands, StringInputSendsLengthAndEcho) {
  struct Case {
    const char* line;
    Words intin;
  };
  const Case cases[] = {{"ist 20 1", {1, 20, 1}},    {"ist", {1, 0, 0}},
                        {"ist 20", {1, 20, 0}},      {"ist 30000 257", {1, 30000, 1}},
                        {"ist -5 255", {1, -5, -1}}, {"ist 99999999 1", {1, 32767, 1}}};
  for (const Case& c : cases) {
    InterpreterFixture f;
    f.in.control.verbose = 1;
    f.driver.replies.push_back({{104, 105}, {}, 0});
    f.set_line(c.line);
    ist_command(f.in);
    ASSERT_EQ(f.driver.requests.size(), 1u) << c.line << ": no escape";
    EXPECT_EQ(f.driver.requests[0].opcode(), 31);
    EXPECT_EQ(f.driver.requests[0].contrl[1], 0);
    EXPECT_EQ(prefix(f.driver.requests[0].intin, 3), c.intin) << c.line;
    EXPECT_EQ(f.out(), "") << c.line << ": the string is not printed";
    EXPECT_STREQ(f.binding.string_input_buffer, "hi");
  }
}

}  // namespace
}  // namespace vel
