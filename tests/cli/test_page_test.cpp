/*
 * Checks how a test page is made: a device is asked what it supports, and the answers become
 * interpreter commands. The first test runs ask_device against a fake driver answering through
 * small_device, then gives the resulting DeviceReplies to test_page_commands and looks for notices
 * in place of the missing features. The second fills DeviceReplies by hand at both extremes, and
 * checks each generated line as well as the prepared console answers.
 */
#include "cli/test_page.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "core/command_table.hpp"
#include "support/fake_driver.hpp"
#include "vdi/binding.hpp"

namespace vel::cli {
namespace {

using testing::FakeDriver;
using testing::RecordedRequest;
using testing::ScriptedReply;

// A device of fewer means: 4 line types, 1 font, 10 patterns, and writing
// mode 3 answered as 1. What it lacks it answers with its first choice, as a
// workstation does.
ScriptedReply small_device(const RecordedRequest& q) {
  // Echoes the first input word when it lies from 1 to most, and answers 1 otherwise: with only(4)
  // a request for 4 comes back as 4, but 5 comes back as 1 and so counts as lacking.
  auto only = [&](int most) { return q.intin[0] >= 1 && q.intin[0] <= most ? q.intin[0] : int16_t{1}; };
  switch (static_cast<Function>(q.opcode())) {
    case Function::open_workstation: {
      std::vector<int16_t> words(45, 0);
      words[6] = 4;    // line types
      words[8] = 6;    // marker types
      words[10] = 1;   // fonts
      words[11] = 10;  // patterns
      words[12] = 8;   // hatch styles
      words[13] = 16;  // colours
      return {words, std::vector<int16_t>(12, 0), 0};
    }
    case Function::set_line_type: return {{only(4)}};
    case Function::set_marker_type: return {{only(6)}};
    case Function::set_text_font: return {{1}};
    case Function::set_fill_interior: return {{q.intin[0]}};
    case Function::set_fill_style: return {{only(12)}};  // says 12 patterns here, 10 in the open reply
    case Function::set_writing_mode: return {{q.intin[0] == 3 ? int16_t{1} : q.intin[0]}};
    default: return {};
  }
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// Compares whole lines, so a notice such as "lty 5: not on this device" does not pass for the
// command "lty 5".
bool has_line(const std::vector<std::string>& lines, const std::string& want) {
  return std::find(lines.begin(), lines.end(), want) != lines.end();
}

bool mentions(const std::string& text, const std::string& what) { return text.find(what) != std::string::npos; }

TEST(TestPage, WhatTheDeviceLacksIsNamedFromItsOwnReplies) {
  FakeDriver driver;
  driver.responder = small_device;
  vdi::Binding vdi(driver);
  // The 21 goes to the driver as the first input word of the opening request and must return as
  // the page's first command, ope 21.
  const DeviceReplies r = ask_device(vdi, 21);
  ASSERT_TRUE(r.opened);
  EXPECT_EQ(driver.requests.front().intin[0], 21);
  EXPECT_EQ(driver.requests.back().opcode(), 2) << "the workstation is closed again";
  EXPECT_TRUE(r.line_type[4]);
  EXPECT_FALSE(r.line_type[5]);
  EXPECT_TRUE(r.font[1]);
  EXPECT_FALSE(r.font[2]);
  EXPECT_TRUE(r.pattern[10]);
  EXPECT_FALSE(r.pattern[11]) << "beyond the open reply's count, whatever the selection answers";
  EXPECT_TRUE(r.mode[2]);
  EXPECT_FALSE(r.mode[3]);

  const std::string page = test_page_commands(r);
  const std::vector<std::string> lines = lines_of(page);
  EXPECT_EQ(lines.front(), "ope 21");
  // Lacking patterns share one notice: the open reply counts 10 and the page goes up to 14, so the
  // range reads 11 to 14.
  for (const char* lacking : {"lty 5: not on this device", "lty 6: not on this device", "tfo 2: not on this device",
                              "wmo 3: not on this device", "not on this device: fin 2 fst 11 to 14"}) {
    EXPECT_TRUE(mentions(page, lacking)) << lacking;
  }
  for (const char* never : {"lty 5", "lty 6", "tfo 2", "wmo 3", "fst 11"}) {
    EXPECT_FALSE(has_line(lines, never)) << "never selected: " << never;
  }
  EXPECT_TRUE(has_line(lines, "wmo 4"));
  EXPECT_FALSE(mentions(page, "fin 3 fst")) << "every hatch is there";
}

TEST(TestPage, EveryLineIsACommandTheInterpreterTakes) {
  DeviceReplies all;
  all.opened = true;
  all.line_types = all.marker_types = 6;
  all.fonts = 2;
  all.patterns = 14;
  all.hatches = 8;
  all.colors = 16;
  all.line_type.fill(true);
  all.marker_type.fill(true);
  all.interior.fill(true);
  all.pattern.fill(true);
  all.hatch.fill(true);
  all.font.fill(true);
  all.mode.fill(true);
  // Copying all first keeps the counts and opened, so only the selections fail: the page must
  // carry notices even where the counts promise the features.
  DeviceReplies none = all;
  none.line_type.fill(false);
  none.marker_type.fill(false);
  none.interior.fill(false);
  none.pattern.fill(false);
  none.hatch.fill(false);
  none.font.fill(false);
  none.mode.fill(false);
  for (const bool lacking : {false, true}) {
    const std::string page = test_page_commands(lacking ? none : all);
    EXPECT_EQ(mentions(page, "not on this device"), lacking);
    for (const std::string& line : lines_of(page)) {
      EXPECT_NE(lookup_command(line.c_str()), 0) << line;
      EXPECT_LT(line.size(), 511u) << "one line of the line buffer: " << line;
      if (line.starts_with("lin ")) {
        // Each point has one comma, as in lin 1,1 2,2 with two, so this allows at most 50 points
        // in a line.
        EXPECT_LE(std::count(line.begin(), line.end(), ','), 50) << line;
      }
      if (line.starts_with("tex ")) {
        EXPECT_NE(line.find(" /"), std::string::npos) << line;
      }
    }
  }
  const std::string full = test_page_commands(all);
  for (int k = 1; k <= 6; ++k) {
    EXPECT_TRUE(mentions(full, "lty " + std::to_string(k) + "\n")) << k;
    EXPECT_TRUE(mentions(full, "mty " + std::to_string(k) + "\n")) << k;
  }
  // The newline closes the number: without it "/fst 1" would also be found in "/fst 10", and a
  // missing pattern 1 would go unnoticed.
  for (int s = 1; s <= 14; ++s) EXPECT_TRUE(mentions(full, "/fst " + std::to_string(s) + "\n")) << s;
  for (int m = 1; m <= 4; ++m) EXPECT_TRUE(mentions(full, "/wmo " + std::to_string(m) + "\n")) << m;

  // dca's nine questions, then one colour index per cell.
  const std::vector<std::string> answers = lines_of(test_page_console_answers());
  ASSERT_GE(answers.size(), 9u);
  // The first answer is the number of cells, so 16 there would call for 25 lines in all.
  EXPECT_EQ(answers.size(), 9u + static_cast<size_t>(std::stoi(answers[0])));
  const std::vector<std::string> full_lines = lines_of(full);
  EXPECT_EQ(std::count(full_lines.begin(), full_lines.end(), "dca"), 1);
}

}  // namespace
}  // namespace vel::cli
