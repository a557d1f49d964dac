#include "core/command_table.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

namespace vel {
namespace {

TEST(CommandTable, RowsFollowTheKeywordString) {
  ASSERT_EQ(std::strlen(command_table), 3u * kCommandCount);
  std::set<CommandHandler> handlers;
  for (int k = 0; k < kCommandCount; ++k) {
    // Row k owns characters 3k to 3k + 2; row 1, for instance, owns characters 3 to 5.
    EXPECT_EQ(std::string(commands[k].keyword), std::string(command_table + 3 * k, 3)) << k + 1;
    handlers.insert(commands[k].handler);
  }
  EXPECT_EQ(handlers.size(), static_cast<size_t>(kCommandCount)) << "each number its own handler";
}

// Only three characters count, so "linear" finds lin, but leading blanks are not skipped. The last
// case is "LIN" with the top bit set in each byte, which must not fold to lin.
TEST(CommandTable, LookupFoldsEachOfTheFirstThreeCharacters) {
  const struct {
    const char* line;
    int number;
    // clang-format off
  } cases[] = {
      {"lin 0,0 100,100", 1}, {"LIN 0,0 100,100", 1}, {"Lin 0,0", 1}, {"lIn 0,0", 1},
      {"linear", 1},          {"line 0,0 5,5", 1},     {"circle 1,1 5", 7}, {"fill 1,1", 3},
      {"bar 1,1 2,2", 6},     {"text 1,1 /a", 2},      {"clear", 29},     {"close", 28},
      {"quit", 33},           {"load x", 34},          {"save x", 35},    {"help", 37},
      {"app", 42},            {"dca\n", 41},           {"lty2", 12},      {" lin 0,0 1,1", 0},
      {"\tlin", 0},           {"li", 0},               {"li\n", 0},       {"\n", 0},
      {"", 0},                {"foo", 0},              {"l\0n", 0},       {"\xcc\xc9\xce", 0},
      // clang-format on
  };
  for (const auto& c : cases) EXPECT_EQ(lookup_command(c.line), c.number) << c.line;
  for (int k = 0; k < kCommandCount; ++k) EXPECT_EQ(lookup_command(commands[k].keyword), k + 1);
}

// Every keyword with each of its letters in either case, alone, with its
// arguments, at the end of a line and spelled out further: its own command.
TEST(CommandTable, EveryKeywordInEveryCaseIsItsOwnCommand) {
  for (int k = 0; k < kCommandCount; ++k) {
    for (int upper = 0; upper < 8; ++upper) {
      std::string word = commands[k].keyword;
      for (size_t i = 0; i < 3; ++i) {
        if ((upper >> i & 1) != 0) word[i] = static_cast<char>(word[i] - 'a' + 'A');
      }
      for (const std::string& line : {word, word + " 1,2 3,4", word + "\n", word + "XyZ"}) {
        EXPECT_EQ(lookup_command(line.c_str()), k + 1) << line;
      }
    }
  }
}

TEST(CommandTable, HelpFileListsEveryCommand) {
  std::ifstream doc(VEL_SOURCE_DIR "/doc/vel.doc");
  std::stringstream text;
  text << doc.rdbuf();
  for (const Command& c : commands) {
    EXPECT_NE(text.str().find("\n  " + std::string(c.keyword) + " "), std::string::npos) << c.keyword;
  }
}

}  // namespace
}  // namespace vel
