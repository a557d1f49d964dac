// The sketch loop on the fake driver: entry, key table and folding, the text
// action, the recording step, the cursor that carries over, and the replies
// that come back at once.
#include "sketch/sketch.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/program_exit.hpp"
#include "sketch_script.hpp"

namespace vel::testing {
namespace {

using Lines = std::vector<std::string>;

TEST(SketchLoop, EntrySetsMarkersThenAsksFromTheStartPositionAndXLeavesSilently) {
  SketchFixture s;
  s.record(true);
  s.script.at(123, 456, 'x');
  run_sketch(s.in());
  EXPECT_EQ(s.requests(), (Lines{"mtype 3", "mscale 0,1000", "locator 16000,16000"}));
  EXPECT_EQ(s.saved(), "");
  EXPECT_EQ(s.in().sketch.sketch_cursor[0], 123);
  EXPECT_EQ(s.in().sketch.sketch_cursor[1], 456);
  EXPECT_STREQ(s.in().sketch.sketch_record, "");
}

// The loop says "choose a shape" once, again after each action, and the
// plain crosshair as it leaves; a key that does nothing, or a reply that
// came at once, sends nothing again.
TEST(SketchLoop, TheLocatorEchoAsksForAShapeAfterEachActionAndIsResetOnLeaving) {
  SketchFixture s;
  s.script.sample(10, 20).sample(30, 40).at(1, 1, 'q').at(1, 1, 't').string("hi").at(2, 2, 'z');
  s.script.at(0, 0, 'x');
  run_sketch(s.in());
  EXPECT_EQ(s.echoes(), (Lines{"echo 1: ", "echo 1: ", "echo 0: "}));
  const Lines all = s.everything();
  EXPECT_EQ(all[2], "echo 1: ") << "before the first locator request";
  EXPECT_EQ(all.back(), "echo 0: ");
}

TEST(SketchLoop, FoldKeyTakesTheLowByteAndLowersOnlyAToZ) {
  const struct {
    int word;
    char key;
  } cases[] = {
      {'A', 'a'},
      {'Z', 'z'},
      {'C', 'c'},
      {'x', 'x'},
      {'@', '@'},
      {'[', '['},
      {0x0141, 'a'},
      {0x7F63, 'c'},
      {-191, 'a'},  // 0xFF41
      {0xC1, static_cast<char>(0xC1)},
      {0xE3, static_cast<char>(0xE3)},
      {13, 13},
      {0, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(fold_key(static_cast<int16_t>(c.word)), c.key) << c.word;
  }
}

// Each upper-case key does exactly what its lower-case form does.
TEST(SketchLoop, UpperCaseKeysActLikeLowerCase) {
  for (const char key : std::string("clfbrt")) {
    Lines requests[2];
    std::string saved[2];
    for (int upper = 0; upper < 2; ++upper) {
      SketchFixture s;
      s.record(true);
      s.script.at(10, 20, upper ? key - 'a' + 'A' : key);
      s.script.at(100, 200, kReturn).at(300, 400, kReturn).string("AB");
      s.script.at(0, 0, upper ? 'X' : 'x');
      run_sketch(s.in());
      requests[upper] = s.requests();
      saved[upper] = s.saved();
    }
    EXPECT_EQ(requests[1], requests[0]) << key;
    EXPECT_EQ(saved[1], saved[0]) << key;
    EXPECT_NE(saved[0], "") << key;
  }
}

TEST(SketchLoop, KeysOutsideTheTableOnlyMoveTheCursor) {
  const int words[] = {kReturn, kSpace, '0',        '9',        'a',        'q',        'z', 'Q',   27,
                       0,       127,    0x80 | 'c', 0x80 | 'x', 0x80 | 'C', 0x80 | 'X', -1,  0x7F00};
  for (const int word : words) {
    SketchFixture s;
    s.record(true);
    s.script.at(11, 22, word).at(33, 44, 'x');
    run_sketch(s.in());
    EXPECT_EQ(s.after_entry(), (Lines{"locator 16000,16000", "locator 11,22"})) << word;
    EXPECT_EQ(s.saved(), "") << word;
  }
}

TEST(SketchLoop, HighByteOfTheKeyWordIsIgnored) {
  SketchFixture s;
  s.record(true);
  s.script.at(1, 1, 0x0100 | 'B').at(1, 2, kReturn).at(3, 4, kReturn);
  // Picks too look at the low byte alone: space goes on, Return ends.
  s.script.at(1, 1, 'l').at(5, 6, 0x0100 | kSpace).at(7, 8, 0x7F00 | kReturn);
  s.script.at(0, 0, 0x2A00 | 'x');
  run_sketch(s.in());
  EXPECT_EQ(s.saved(), "bar 1,2 3,4\nline 5,6 7,8 \n");
}

TEST(SketchLoop, TextIsAskedForDrawnAtTheCursorAndRecorded) {
  SketchFixture s;
  s.record(true);
  s.script.at(120, 340, 't').string("Hello there").stay('T').string("").at(0, 0, 'x');
  run_sketch(s.in());
  EXPECT_EQ(s.after_entry(), (Lines{"locator 16000,16000", "string 1,80,1", "text 120,340 /Hello there",
                                    "locator 120,340", "string 1,80,1", "text 120,340 /", "locator 120,340"}));
  EXPECT_EQ(s.saved(), "text 120,340 /Hello there\ntext 120,340 /\n");
  const auto texts = s.f.driver.with(8);
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[1].contrl[3], 0);
}

// A driver may hand back more than the 80 characters asked for, or a line
// end: the record still fits and stays one line.
TEST(SketchLoop, TextRecordFromOddRepliesStaysOneLineThatFits) {
  const std::string longest(131, 'W');
  const struct {
    std::string reply;
    std::string record;
  } cases[] = {
      {std::string(131, 'W'), "text -32768,-32768 /" + longest},
      {std::string(200, 'W'), "text -32768,-32768 /" + longest},
      {"AB\nCD", "text -32768,-32768 /AB"},
      {"\n", "text -32768,-32768 /"},
      {"a\rb/c", "text -32768,-32768 /a\rb/c"},
  };
  for (const auto& c : cases) {
    SketchFixture s;
    s.record(true);
    s.script.at(-32768, -32768, 't').string(c.reply).at(0, 0, 'x');
    run_sketch(s.in());
    EXPECT_EQ(s.saved(), c.record + "\n");
    EXPECT_LE(c.record.size(), 255u);
  }
}

TEST(SketchLoop, RecordsAreWrittenOnlyWhileRecording) {
  for (const SaveMode mode : {SaveMode::kOff, SaveMode::kArmed}) {
    SketchFixture s;
    s.in().main.save_mode = mode;
    s.script.at(1, 1, 'c').at(5, 5, kReturn).at(9, 9, kReturn);
    s.script.at(1, 1, 't').string("abc").at(0, 0, 'x');
    run_sketch(s.in());
    EXPECT_STREQ(s.in().sketch.sketch_record, "");
    // Switching recording on afterwards writes none of the earlier shapes.
    s.record(true);
    s.script.at(0, 0, 'x');
    run_sketch(s.in());
    EXPECT_EQ(s.saved(), "") << static_cast<int>(mode);
    EXPECT_EQ(s.f.driver.with(11, 4).size(), 1u) << "drawn all the same";
  }
}

TEST(SketchLoop, RecordingWritesOneLinePerShapeInDrawingOrder) {
  SketchFixture s;
  s.record(true);
  s.f.set_line("scr and the rest");
  s.script.at(1, 1, 'c').at(100, 200, kReturn).at(300, 400, kReturn);
  s.script.at(1, 1, 'q');
  s.script.at(1, 1, 'b').at(100, 200, kReturn).at(300, 400, kReturn);
  s.script.at(1, 1, 'r').at(100, 200, kReturn).at(300, 400, kReturn);
  s.script.at(1, 1, 'l').at(100, 200, kSpace).at(300, 400, kReturn);
  s.script.at(1, 1, 'f').at(100, 200, kSpace).at(300, 400, kReturn);
  s.script.at(16000, 16000, 't').string("ABC").at(0, 0, 'x');
  scr_command(s.in());
  EXPECT_EQ(s.saved(),
            "circle 100,200 200\n"
            "bar 100,200 300,400\n"
            "line 100,200 100,400 300,400 300,200 100,200\n"
            "line 100,200 300,400 \n"
            "fill 100,200 300,400 \n"
            "text 16000,16000 /ABC\n");
  EXPECT_STREQ(s.in().main.line_buffer, "");
}

TEST(SketchLoop, CursorCarriesFromOneScrToTheNextAndMarkersAreSetEachTime) {
  SketchFixture s;
  s.script.at(1, 1, 'c').at(70, 70, kReturn).at(90, 70, kReturn).at(123, 456, 'x');
  scr_command(s.in());
  s.script.at(0, 0, 'x');
  scr_command(s.in());
  const Lines all = s.requests();
  const Lines tail(all.end() - 3, all.end());
  EXPECT_EQ(tail, (Lines{"mtype 3", "mscale 0,1000", "locator 123,456"}));
  EXPECT_EQ(s.in().sketch.sketch_cursor[0], 0);
}

// A reply without a key word did not wait: each one is followed by one
// keyboard poll and one brief pause, in the loop and in a capture's picks
// alike. A reply with a key touches neither.
TEST(SketchLoop, RepliesWithoutAKeyPollTheKeyboardAndPauseKeyedOnesDoNot) {
  SketchFixture s;
  s.script.sample(10, 20).sample(30, 40).at(1, 1, 'b').sample(50, 60).at(2, 2, kReturn);
  s.script.at(3, 3, kReturn).at(0, 0, 'x');
  run_sketch(s.in());
  EXPECT_EQ(s.f.pauser.brief_pauses, 3);
  EXPECT_EQ(s.f.keyboard.functions, (std::vector<int>{platform::kPollKey, platform::kPollKey, platform::kPollKey}));
  EXPECT_EQ(s.f.driver.with(11, 1).size(), 1u) << "the bar was drawn";
  EXPECT_TRUE(s.f.pauser.pauses.empty());

  SketchFixture keyed;
  keyed.script.at(1, 1, 'q').at(1, 1, 'b').at(2, 2, kReturn).at(3, 3, kReturn).at(0, 0, 'x');
  run_sketch(keyed.in());
  EXPECT_EQ(keyed.f.pauser.brief_pauses, 0);
  EXPECT_TRUE(keyed.f.keyboard.functions.empty()) << "typed-ahead keys stay for the request";
}

// ESC polled between replies that did not wait ends the program (status 0)
// wherever sketch mode is; another key polled there is dropped.
TEST(SketchLoop, EscapeBetweenRepliesWithoutAKeyEndsTheProgram) {
  const platform::FirmwareRegisters other{'a', 0x00FF}, escape{27, 0x00FF};
  for (const bool in_a_pick : {false, true}) {
    SketchFixture s;
    s.record(true);
    if (in_a_pick) s.script.at(1, 1, 'c');
    s.script.sample(5, 5).sample(6, 6).sample(7, 7);
    s.f.keyboard.answers = {other, escape};
    try {
      run_sketch(s.in());
      ADD_FAILURE() << "sketch mode returned";
    } catch (const ProgramExit& e) {
      EXPECT_EQ(e.status, 0);
    }
    EXPECT_EQ(s.f.pauser.brief_pauses, 1) << in_a_pick;
    EXPECT_EQ(s.f.driver.with(28).size(), in_a_pick ? 3u : 2u);
    EXPECT_EQ(s.in().sketch.sketch_cursor[0], 6) << "the cursor followed the samples";
    EXPECT_EQ(s.saved(), "");
  }
}

}  // namespace
}  // namespace vel::testing
