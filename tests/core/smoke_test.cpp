/*
 * Sends one unknown command and a quit through run_interpreter and expects status 1, the exact
 * output and a single driver request, with opcode 5.
 */
#include <gtest/gtest.h>

#include "core/interpreter.hpp"
#include "support/interpreter_fixture.hpp"

namespace vel {
namespace {

TEST(Smoke, UnknownCommandThenQuit) {
  testing::InterpreterFixture f("foo\nqui\n");
  const char* argv[] = {"vel"};
  EXPECT_EQ(run_interpreter(f.in, 1, argv), 1);
  EXPECT_EQ(f.out(), "Veltria Graphics Interpreter V2.2 August 18, 1983\n* \nUnknown command\n* ");
  ASSERT_EQ(f.driver.requests.size(), 1u);
  EXPECT_EQ(f.driver.requests[0].opcode(), 5);
}

}  // namespace
}  // namespace vel
