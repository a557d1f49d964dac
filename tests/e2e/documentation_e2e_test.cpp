// What the program says of itself agrees with what it is: the manual page
// built from the command table names every command as --help does, with the
// sections a manual page has; --help, hel's file and the README write the
// same command the same way; a bad size is said once however many sessions
// read it.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "core/command_table.hpp"
#include "support/run_program.hpp"
#include "support/shell_output.hpp"

namespace vel::testing {
namespace {

std::string source(const std::string& path) {
  std::ifstream f(std::string(VEL_SOURCE_DIR) + "/" + path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// Blanks run together, so that a page's layout does not matter.
std::string squeezed(const std::string& text) {
  std::string out;
  for (char c : text) {
    const bool blank = c == ' ' || c == '\t' || c == '\n';
    if (blank && (out.empty() || out.back() == ' ')) continue;
    out += blank ? ' ' : c;
  }
  return out;
}

size_t count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
  return n;
}

TEST(DocumentationE2E, TheManualPageHasEveryCommandOfTheTableAndItsSections) {
  if (shell_output("command -v man col").empty()) GTEST_SKIP() << "man or col is not installed";
  const std::string binary = VEL_BINARY;
  const std::string manual = binary.substr(0, binary.rfind('/')) + "/vel.1";
  const std::string page = shell_output("MANWIDTH=100 man -l " + manual + " 2>&1 | col -b");
  const std::string words = squeezed(page);
  const std::string help = run_program({.args = {"--help"}}).out;
  for (const Command& c : commands) {
    SCOPED_TRACE(c.keyword);
    // Inserted, not added: GCC 12 warns wrongly (-Wrestrict) of the sum.
    std::string row = squeezed(std::string(c.keyword) + " " + c.arguments + " " + c.meaning + " ");
    row.insert(row.begin(), ' ');
    EXPECT_NE(words.find(row), std::string::npos) << page;
    EXPECT_NE(squeezed(help).find(row), std::string::npos) << help;
  }
  for (const char* section : {"\nCOMMANDS\n", "\nEXIT STATUS\n", "\nENVIRONMENT\n", "\nFILES\n", "\nEXAMPLES\n"}) {
    EXPECT_NE(page.find(section), std::string::npos) << section << page;
  }
  EXPECT_EQ(page.find("@COMMANDS@"), std::string::npos);
}

TEST(DocumentationE2E, HelpTheHelpFileAndTheReadmeWriteArcAlike) {
  const char* arguments = nullptr;
  for (const Command& c : commands) {
    if (std::string(c.keyword) == "arc") arguments = c.arguments;
  }
  ASSERT_NE(arguments, nullptr);
  const std::string arc = std::string("arc ") + arguments;
  EXPECT_NE(run_program({.args = {"--help"}}).out.find(arc), std::string::npos);
  EXPECT_NE(source("doc/vel.doc").find("  " + arc + " "), std::string::npos) << arc;
  EXPECT_NE(source("README.md").find("`" + arc + "`"), std::string::npos) << arc;
}

TEST(DocumentationE2E, ABadSizeIsSaidOnce) {
  const std::string said = "vel: -s abc is not WxH with sides 8 to 4096; using 1024x768\n";
  const struct {
    const char* name;
    ProgramOptions run;
  } cases[] = {
      {"the test page", {.args = {"-s", "abc", "--test-page", "-o", "page.png"}}},
      {"a batch of two",
       {.args = {"-s", "abc", "-b", "a.vel", "b.vel"}, .files = {{"a.vel", "ope 1\n"}, {"b.vel", "ope 1\n"}}}},
      {"a session", {.input = "ope 1\n", .args = {"-s", "abc", "-d", "none"}}},
  };
  const ProgramRun from_environment = run_program(
      {.input = "ope 1\n", .args = {"-d", "none"}, .env = {{"VEL_SIZE", "abc"}}});
  EXPECT_EQ(count(from_environment.err, "vel: VEL_SIZE=abc is not WxH"), 1u) << from_environment.err;
  for (const auto& c : cases) {
    const ProgramRun r = run_program(c.run);
    EXPECT_EQ(count(r.err, said), 1u) << c.name << ": " << r.err;
  }
}

}  // namespace
}  // namespace vel::testing
