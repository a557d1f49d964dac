// The attribute answers of the screen, the printer and the metafile, through
// each workstation's own attributes(): the whole open reply, the attributes
// open starts with, and every setting's reply words and the value it keeps,
// in and out of range, with the bitmap font alone and with the stroke font.
// Paper answers as the screen does but where its traits say otherwise.
#include "driver/looks/attribute_answers.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/workstations.hpp"
#include "support/every_device.hpp"
#include "support/temp_dir.hpp"
#include "support/workstation_call.hpp"

namespace vel::testing {
namespace {

using driver::looks::Attributes;
using driver::looks::WritingMode;

// 640 x 480: 51.2 x units and 68.27 y units a pixel.
constexpr int kWidth = 640, kHeight = 480;

// One parameter of the suite: the device to build and whether it is given the stroke font's path
// or an empty one.
struct Situation {
  DeviceKind kind;
  bool stroke_font;
};

// googletest finds this by its name and the argument's type and uses it to describe the parameter
// in its messages.
void PrintTo(const Situation& s, std::ostream* os) {
  *os << s.kind.name << (s.stroke_font ? " with the stroke font" : " with the bitmap font");
}

// Becomes part of the test's name, where googletest allows no spaces, hence the underscores
// instead of the wording of PrintTo.
std::string situation_name(const ::testing::TestParamInfo<Situation>& info) {
  return std::string(info.param.kind.name) + (info.param.stroke_font ? "_stroke_font" : "_bitmap_font");
}

// Builds and opens a fresh device for each test, so settings made by one test do not reach the
// next. Tests are skipped where the build has no paper device or the stroke font's data is not
// found.
class Answers : public ::testing::TestWithParam<Situation> {
 protected:
  void SetUp() override {
    const Situation& s = GetParam();
    device = make_device(s.kind, "answers.png", kWidth, kHeight,
                         s.stroke_font ? driver::looks::default_stroke_font_path() : "");
    // Has to come before the first use of the device, which is null here.
    if (!device) GTEST_SKIP() << "built without paper";
    // Kept for the test of the open reply, so that it sees the answer to the very first open.
    opened = open_device(*device, s.kind.id);
    // Word 10 is the number of fonts: 2 when the stroke font was loaded, 1 when the device has
    // only the bitmap font. The size is checked first so that a short reply is not read past its
    // end and is left for the tests to report.
    if (s.stroke_font && opened.intout.size() > 10 && opened.intout[10] != 2) GTEST_SKIP() << "no Hershey data";
  }
  // Reads the attributes from the device at each call, so a check made after a setting sees what
  // that setting stored.
  const Attributes& current() { return device->attributes().current(); }

  // Declared before the device, so it is constructed first and destroyed last.
  TempDir dir;
  std::unique_ptr<driver::Workstation> device;
  Answer opened;
};

// Three devices, each with and without the stroke font. A further device needs its two rows in
// kOpenReplies too, or the open reply test fails for it.
INSTANTIATE_TEST_SUITE_P(Devices, Answers,
                         ::testing::Values(Situation{kScreenKind, false}, Situation{kScreenKind, true},
                                           Situation{kPrinterKind, false}, Situation{kPrinterKind, true},
                                           Situation{kMetafileKind, false}, Situation{kMetafileKind, true}),
                         situation_name);

// The expected reply to an open, found by device name and font. With the stroke font three things
// change: word 5 goes from 68 heights to 0, word 10 from one font to two, and the character sizes
// that begin ptsout. Word 7 differs by device: paper draws the 39 widths from 1 to 39 pixels, the
// screen only the 20 odd ones. In ptsout these limits are 51 and 1997, as 39 * 51.2 = 1996.8.
struct OpenReply {
  const char* device;
  bool stroke_font;
  std::vector<int16_t> intout, ptsout;
};

// Word by word: 0-1 the largest pixel, 2 precisely scaled (0) or not, 3-4
// micrometres a pixel, 5 character heights (0 continuous), 6 line types, 7
// line widths, 8 marker types, 9 marker sizes, 10 fonts, 11 patterns, 12
// hatches, 13 colours, 14 GDPs, 15-24 their ids, 25-34 their attribute sets,
// 35-38 colour, rotation, fill, cell array, 39 colours available, 40-43 the
// input devices, 44 input and output (2) or output only; then the smallest
// and largest character, line width and marker.
const OpenReply kOpenReplies[] = {
    {"screen",
     false,
     {639, 479, 1, 265, 265, 68, 6, 20, 6,  0,  1,  14, 8, 16, 5, 1, 2, 3, 4, 5, -1, -1, -1,
      -1,  -1,  3, 0,   3,   3,  2, -1, -1, -1, -1, -1, 1, 1,  1, 1, 0, 1, 1, 1, 1,  2},
     {256, 478, 32767, 32767, 51, 0, 1997, 0, 51, 68, 32767, 32767}},
    {"screen",
     true,
     {639, 479, 1, 265, 265, 0, 6, 20, 6,  0,  2,  14, 8, 16, 5, 1, 2, 3, 4, 5, -1, -1, -1,
      -1,  -1,  3, 0,   3,   3, 2, -1, -1, -1, -1, -1, 1, 1,  1, 1, 0, 1, 1, 1, 1,  2},
     {154, 273, 32767, 32767, 51, 0, 1997, 0, 51, 68, 32767, 32767}},
    {"printer",
     false,
     {639, 479, 0, 464, 464, 68, 6, 39, 6,  0,  1,  14, 8, 16, 5, 1, 2, 3, 4, 5, -1, -1, -1,
      -1,  -1,  3, 0,   3,   3,  2, -1, -1, -1, -1, -1, 1, 1,  1, 1, 0, 0, 0, 0, 0,  0},
     {256, 478, 32767, 32767, 51, 0, 1997, 0, 51, 68, 32767, 32767}},
    {"printer",
     true,
     {639, 479, 0, 464, 464, 0, 6, 39, 6,  0,  2,  14, 8, 16, 5, 1, 2, 3, 4, 5, -1, -1, -1,
      -1,  -1,  3, 0,   3,   3, 2, -1, -1, -1, -1, -1, 1, 1,  1, 1, 0, 0, 0, 0, 0,  0},
     {154, 273, 32767, 32767, 51, 0, 1997, 0, 51, 68, 32767, 32767}},
    {"metafile",
     false,
     {639, 479, 0, 464, 464, 68, 6, 39, 6,  0,  1,  14, 8, 16, 5, 1, 2, 3, 4, 5, -1, -1, -1,
      -1,  -1,  3, 0,   3,   3,  2, -1, -1, -1, -1, -1, 1, 1,  1, 1, 0, 0, 0, 0, 0,  0},
     {256, 478, 32767, 32767, 51, 0, 1997, 0, 51, 68, 32767, 32767}},
    {"metafile",
     true,
     {639, 479, 0, 464, 464, 0, 6, 39, 6,  0,  2,  14, 8, 16, 5, 1, 2, 3, 4, 5, -1, -1, -1,
      -1,  -1,  3, 0,   3,   3, 2, -1, -1, -1, -1, -1, 1, 1,  1, 1, 0, 0, 0, 0, 0,  0},
     {154, 273, 32767, 32767, 51, 0, 1997, 0, 51, 68, 32767, 32767}},
};

TEST_P(Answers, OpenRepliesWithAllItsWordsAndPoints) {
  for (const OpenReply& want : kOpenReplies) {
    // Made a std::string so that the names are compared by content and not by address.
    if (want.device != std::string(GetParam().kind.name) || want.stroke_font != GetParam().stroke_font) continue;
    EXPECT_EQ(opened.result, 0);
    EXPECT_EQ(opened.intout, want.intout);
    EXPECT_EQ(opened.ptsout, want.ptsout);
    // Opening again answers the same.
    EXPECT_EQ(open_device(*device, GetParam().kind.id).intout, want.intout);
    return;
  }
  // Reached only when no row matched, so that a missing row fails instead of passing with nothing
  // checked.
  FAIL() << "no open reply for " << GetParam().kind.name;
}

TEST_P(Answers, OpenRefusesTheIdsOfOtherDevices) {
  // A kind answers to ten ids counted from its own. With a first id of 21 it opens for 21 to 30
  // and refuses 20 and 31.
  const int16_t first = GetParam().kind.id, last = static_cast<int16_t>(first + 9);
  // The ids on both sides of the borders between the groups of ten, and the ends of the 16-bit
  // range.
  for (int16_t id : {-32768, -1, 0, 1, 10, 11, 20, 21, 30, 31, 40, 41, 32767}) {
    const Answer a = open_device(*device, id);
    const bool opens = id >= first && id <= last;
    EXPECT_EQ(a.result, opens ? 0 : -1) << id;
    // A refused open gives back no words at all, where a successful one gives 45.
    EXPECT_EQ(a.intout.size(), opens ? 45u : 0u) << id;
  }
}

// The words sent with an open and the attributes they must lead to. The words run in the order of
// the fields: line type and colour, marker type and colour, font, text colour, interior, style,
// fill colour. The font has two expectations because 2 is kept only where the stroke font is
// loaded. The style's limit depends on the interior sent beside it: style 9 is kept with interior
// 2 but becomes 1 with interior 3.
struct Initial {
  std::vector<int16_t> words_1_to_9;  // after the device id
  int line_type, line_color, marker_type, marker_color, font, font_with_stroke, text_color, interior, style, fill_color;
};

// The words open does not give are the defaults; each out of range falls back.
const Initial kInitials[] = {
    {{}, 1, 1, 3, 1, 1, 1, 1, 0, 1, 1},
    {{3, 2, 5, 4, 2, 6, 2, 7, 5}, 3, 2, 5, 4, 1, 2, 6, 2, 7, 5},
    {{6, 15, 6, 0, 1, 15, 3, 8, 15}, 6, 15, 6, 0, 1, 1, 15, 3, 8, 15},
    {{3, 8, 4, 2, 9, 4, 2, 9, 4}, 3, 8, 4, 2, 1, 1, 4, 2, 9, 4},  // a pattern style past the hatches
    {{99, -1, 0, 7, 3, 16, 4, 0, -32768}, 1, 1, 3, 7, 1, 1, 1, 0, 1, 1},
    {{7, 16, 7, 16, -1, -1, -1, -1, 16}, 1, 1, 3, 1, 1, 1, 1, 0, 1, 1},
    {{32767, 32767, 32767, 32767, 32767, 32767, 32767, 32767, 32767}, 1, 1, 3, 1, 1, 1, 1, 0, 1, 1},
    {{3, 9, 3, 9, 2, 9, 3, 9, 9}, 3, 9, 3, 9, 1, 2, 9, 3, 1, 9},  // a hatch style past the hatches
};

TEST_P(Answers, OpenStartsFromItsWordsWithEverythingElseReset) {
  for (const Initial& c : kInitials) {
    // What was set before goes with the open.
    ask(*device, &A::set_line_width, {}, {1997, 0});
    // These settings differ from what an open leaves, so a value that survived the open would show
    // in the checks below.
    ask(*device, &A::set_marker_scale, {}, {0, 2000});
    ask(*device, &A::set_character_height, {}, {0, 2000});
    ask(*device, &A::set_character_direction, {900, 0, 0});
    ask(*device, &A::set_writing_mode, {2});
    // An open takes the device id as its first word. In the first row nothing follows it, which
    // tests the defaults for a short request.
    std::vector<int16_t> words{GetParam().kind.id};
    words.insert(words.end(), c.words_1_to_9.begin(), c.words_1_to_9.end());
    // Stops the test on failure, since the attributes would then still be the old ones and each
    // check below would mislead.
    ASSERT_EQ(ask(*device, &S::open_workstation, words).result, 0);
    const Attributes& a = current();
    const std::string at = "opened with " + ::testing::PrintToString(c.words_1_to_9);
    EXPECT_EQ(a.line_type, c.line_type) << at;
    EXPECT_EQ(a.line_color, c.line_color) << at;
    EXPECT_EQ(a.marker_type, c.marker_type) << at;
    EXPECT_EQ(a.marker_color, c.marker_color) << at;
    // The same word 5 is judged by the fonts this device has: 2 stays 2 with the stroke font and
    // falls back to 1 without it.
    EXPECT_EQ(a.font, GetParam().stroke_font ? c.font_with_stroke : c.font) << at;
    EXPECT_EQ(a.text_color, c.text_color) << at;
    EXPECT_EQ(a.interior, c.interior) << at;
    EXPECT_EQ(a.style, c.style) << at;
    EXPECT_EQ(a.fill_color, c.fill_color) << at;
    EXPECT_EQ(a.line_width, 1) << at;
    // In pixels: nine rows are 9 * 68.27 = 614 units, the height the marker scale steps below
    // expect for a request of 612.
    EXPECT_EQ(a.marker_height, 9) << at;
    EXPECT_EQ(a.height_request, 478) << at << ": the bitmap font at scale 1";
    EXPECT_EQ(a.direction_request, 0) << at;
    EXPECT_EQ(a.mode, WritingMode::kReplace) << at;
  }
}

// Describes one setting so that a single loop can test them all: which entry to call, whether it
// talks in words or points, and how to read back what it stored. The reader is a plain function
// pointer, which a lambda without captures converts to, and it widens to 64 bits so that
// attributes of different types compare alike.
struct Setter {
  const char* name;
  AttributeEntry entry;
  bool points;  // asked and answered in points, not words
  int64_t (*kept)(const Attributes&);
};

// The request is stored as asked, sign included, while the reply gives the size selected: -956 is
// kept as -956 and answered with a height of 956. The bitmap font grows by whole multiples of 478,
// so 2000 selects four times, 1911, since five times would be 2389. Replies are capped at 32767.
constexpr Setter kCharacterHeight{"character height", &A::set_character_height, true,
                                  [](const Attributes& a) -> int64_t { return a.height_request; }};
// A full turn is 3600. The stored value is the one asked, and the reply is brought into 0 to 3599:
// -1 answers 3599 with the stroke font. The bitmap font turns by quarters only, so 449 answers 0,
// 450 answers 900, and 3150 rounds up to a full turn and answers 0.
constexpr Setter kCharacterDirection{"character direction", &A::set_character_direction, false,
                                     [](const Attributes& a) -> int64_t { return a.direction_request; }};
// Types 1 to 6 are taken and the rest become 1, the type an open without words starts with.
constexpr Setter kLineType{"line type", &A::set_line_type, false,
                           [](const Attributes& a) -> int64_t { return a.line_type; }};
// Stored in pixels but asked and answered in x units, with the sign ignored. 102 units are two
// pixels: paper keeps 2, while the screen, which has odd widths only, goes down to 1 and answers
// 51. Widths above 39 pixels become 39.
constexpr Setter kLineWidth{"line width", &A::set_line_width, true,
                            [](const Attributes& a) -> int64_t { return a.line_width; }};
// Colours 0 to 15 are taken. 16 and negative values become 1, not the nearest valid colour.
constexpr Setter kLineColor{"line colour", &A::set_line_color, false,
                            [](const Attributes& a) -> int64_t { return a.line_color; }};
// Types 1 to 6 are taken, but the fallback is 3, not the lowest type.
constexpr Setter kMarkerType{"marker type", &A::set_marker_type, false,
                             [](const Attributes& a) -> int64_t { return a.marker_type; }};
// Only the second value, the height, counts, and its sign is ignored. It is rounded to whole
// pixels: 612 / 68.27 = 8.96 becomes 9, answered as 461 by 614. The smallest marker is one pixel
// and the largest 480, the height of the picture.
constexpr Setter kMarkerScale{"marker scale", &A::set_marker_scale, true,
                              [](const Attributes& a) -> int64_t { return a.marker_height; }};
constexpr Setter kMarkerColor{"marker colour", &A::set_marker_color, false,
                              [](const Attributes& a) -> int64_t { return a.marker_color; }};
// Font 2 exists only with the stroke font, and elsewhere falls back to 1. Selecting it also
// changes how the height and direction steps after it answer.
constexpr Setter kTextFont{"text font", &A::set_text_font, false,
                           [](const Attributes& a) -> int64_t { return a.font; }};
constexpr Setter kTextColor{"text colour", &A::set_text_color, false,
                            [](const Attributes& a) -> int64_t { return a.text_color; }};
// Interiors 0 to 3 are taken and the rest become 0, where the other settings in words fall back to
// 1 or 3.
constexpr Setter kFillInterior{"fill interior", &A::set_fill_interior, false,
                               [](const Attributes& a) -> int64_t { return a.interior; }};
// The limit comes from the interior in force at the time: 8 styles with interior 3, 14 with the
// others. So 9 is answered by 1 under interior 3 and by 9 under interior 2.
constexpr Setter kFillStyle{"fill style", &A::set_fill_style, false,
                            [](const Attributes& a) -> int64_t { return a.style; }};
constexpr Setter kFillColor{"fill colour", &A::set_fill_color, false,
                            [](const Attributes& a) -> int64_t { return a.fill_color; }};
// The only attribute of these that is an enumeration, hence the cast. The screen takes modes 1 to
// 4, while paper answers 3 and 4 with 1.
constexpr Setter kWritingMode{"writing mode", &A::set_writing_mode, false,
                              [](const Attributes& a) -> int64_t { return static_cast<int64_t>(a.mode); }};

// The reply and the stored value are held apart because they can differ: height and direction keep
// the raw request, and widths are stored in pixels but answered in units.
struct Expect {
  std::vector<int16_t> reply;  // INTOUT, or PTSOUT for the settings asked in points
  int64_t kept;                // the attribute as stored
};

// One request and its answer. Steps cannot be reordered freely, since each starts from what those
// before it left: font 2 stays in force for the height and direction steps until font 1 is set
// again near the end, where the stroke font devices must answer like the bitmap ones.
struct Step {
  const Setter* setter;
  std::vector<int16_t> asked;  // INTIN, or PTSIN for the settings asked in points
  Expect answer;
  // Where the printer and the metafile, or the stroke font, answer
  // otherwise; no reply words for none.
  Expect on_paper{};
  // An empty reply here means that the plain answer holds, so an answer that really has no words
  // cannot be written in this field.
  Expect with_stroke_font{};
};

// In order, on one open workstation: the fill style falls back by the
// interior set before it, and the character settings by the font.
const Step kSteps[] = {
    {&kLineType, {1}, {{1}, 1}},
    {&kLineType, {4}, {{4}, 4}},
    {&kLineType, {6}, {{6}, 6}},
    {&kLineType, {0}, {{1}, 1}},
    {&kLineType, {7}, {{1}, 1}},
    {&kLineType, {-1}, {{1}, 1}},
    {&kLineType, {-32768}, {{1}, 1}},
    {&kLineType, {32767}, {{1}, 1}},
    {&kLineColor, {0}, {{0}, 0}},
    {&kLineColor, {7}, {{7}, 7}},
    {&kLineColor, {15}, {{15}, 15}},
    {&kLineColor, {16}, {{1}, 1}},
    {&kLineColor, {-1}, {{1}, 1}},
    {&kLineColor, {-32768}, {{1}, 1}},
    {&kLineColor, {32767}, {{1}, 1}},
    {&kMarkerType, {1}, {{1}, 1}},
    {&kMarkerType, {6}, {{6}, 6}},
    {&kMarkerType, {0}, {{3}, 3}},
    {&kMarkerType, {7}, {{3}, 3}},
    {&kMarkerType, {-1}, {{3}, 3}},
    {&kMarkerType, {-32768}, {{3}, 3}},
    {&kMarkerType, {32767}, {{3}, 3}},
    {&kMarkerColor, {0}, {{0}, 0}},
    {&kMarkerColor, {15}, {{15}, 15}},
    {&kMarkerColor, {16}, {{1}, 1}},
    {&kMarkerColor, {-1}, {{1}, 1}},
    {&kTextColor, {0}, {{0}, 0}},
    {&kTextColor, {15}, {{15}, 15}},
    {&kTextColor, {16}, {{1}, 1}},
    {&kTextColor, {32767}, {{1}, 1}},
    {&kFillColor, {0}, {{0}, 0}},
    {&kFillColor, {15}, {{15}, 15}},
    {&kFillColor, {16}, {{1}, 1}},
    {&kFillColor, {-32768}, {{1}, 1}},
    {&kFillInterior, {0}, {{0}, 0}},
    {&kFillInterior, {1}, {{1}, 1}},
    {&kFillInterior, {2}, {{2}, 2}},
    {&kFillInterior, {3}, {{3}, 3}},
    {&kFillInterior, {4}, {{0}, 0}},
    {&kFillInterior, {-1}, {{0}, 0}},
    {&kFillInterior, {-32768}, {{0}, 0}},
    {&kFillInterior, {32767}, {{0}, 0}},
    {&kFillInterior, {3}, {{3}, 3}},
    {&kFillStyle, {1}, {{1}, 1}},
    {&kFillStyle, {8}, {{8}, 8}},
    {&kFillStyle, {9}, {{1}, 1}},
    {&kFillStyle, {0}, {{1}, 1}},
    {&kFillStyle, {-1}, {{1}, 1}},
    {&kFillInterior, {2}, {{2}, 2}},
    {&kFillStyle, {14}, {{14}, 14}},
    {&kFillStyle, {15}, {{1}, 1}},
    {&kFillStyle, {32767}, {{1}, 1}},
    {&kFillStyle, {-32768}, {{1}, 1}},
    {&kFillStyle, {9}, {{9}, 9}},
    {&kFillInterior, {0}, {{0}, 0}},
    {&kFillStyle, {14}, {{14}, 14}},
    {&kFillStyle, {15}, {{1}, 1}},
    {&kFillInterior, {1}, {{1}, 1}},
    {&kFillStyle, {14}, {{14}, 14}},
    {&kFillStyle, {8}, {{8}, 8}},
    {&kWritingMode, {1}, {{1}, 1}},
    {&kWritingMode, {2}, {{2}, 2}},
    {&kWritingMode, {3}, {{3}, 3}, {{1}, 1}},
    {&kWritingMode, {4}, {{4}, 4}, {{1}, 1}},
    {&kWritingMode, {0}, {{1}, 1}},
    {&kWritingMode, {5}, {{1}, 1}},
    {&kWritingMode, {-1}, {{1}, 1}},
    {&kWritingMode, {-32768}, {{1}, 1}},
    {&kWritingMode, {32767}, {{1}, 1}},
    {&kWritingMode, {2}, {{2}, 2}},
    {&kLineWidth, {0, 0}, {{51, 0}, 1}},
    {&kLineWidth, {51, 0}, {{51, 0}, 1}},
    {&kLineWidth, {102, 0}, {{51, 0}, 1}, {{102, 0}, 2}},
    {&kLineWidth, {154, 0}, {{154, 0}, 3}},
    {&kLineWidth, {-102, 0}, {{51, 0}, 1}, {{102, 0}, 2}},
    {&kLineWidth, {-154, 0}, {{154, 0}, 3}},
    {&kLineWidth, {1946, 0}, {{1894, 0}, 37}, {{1946, 0}, 38}},
    {&kLineWidth, {1997, 0}, {{1997, 0}, 39}},
    {&kLineWidth, {2048, 0}, {{1997, 0}, 39}},
    {&kLineWidth, {32767, 0}, {{1997, 0}, 39}},
    {&kLineWidth, {-32768, 0}, {{1997, 0}, 39}},
    {&kMarkerScale, {0, 0}, {{51, 68}, 1}},
    {&kMarkerScale, {0, 1}, {{51, 68}, 1}},
    {&kMarkerScale, {0, 68}, {{51, 68}, 1}},
    {&kMarkerScale, {0, 612}, {{461, 614}, 9}},
    {&kMarkerScale, {0, -612}, {{461, 614}, 9}},
    {&kMarkerScale, {0, 32767}, {{24576, 32767}, 480}},
    {&kMarkerScale, {0, -32768}, {{24576, 32767}, 480}},
    {&kTextFont, {1}, {{1}, 1}},
    {&kTextFont, {0}, {{1}, 1}},
    {&kTextFont, {3}, {{1}, 1}},
    {&kTextFont, {-1}, {{1}, 1}},
    {&kTextFont, {-32768}, {{1}, 1}},
    {&kTextFont, {32767}, {{1}, 1}},
    {&kTextFont, {2}, {{1}, 1}, {}, {{2}, 2}},
    {&kCharacterHeight, {0, 0}, {{256, 478, 307, 683}, 0}, {}, {{154, 273, 205, 410}, 0}},
    {&kCharacterHeight, {0, 1}, {{256, 478, 307, 683}, 1}, {}, {{154, 273, 205, 410}, 1}},
    {&kCharacterHeight, {0, 478}, {{256, 478, 307, 683}, 478}, {}, {{256, 478, 358, 751}, 478}},
    {&kCharacterHeight, {0, 956}, {{512, 956, 614, 1365}, 956}, {}, {{563, 956, 666, 1434}, 956}},
    {&kCharacterHeight, {0, -956}, {{512, 956, 614, 1365}, -956}, {}, {{563, 956, 666, 1434}, -956}},
    {&kCharacterHeight, {0, 2000}, {{1024, 1911, 1229, 2731}, 2000}, {}, {{1126, 1980, 1434, 3004}, 2000}},
    {&kCharacterHeight, {0, 32767}, {{17408, 32495, 20890, 32767}, 32767}, {}, {{18739, 32767, 23398, 32767}, 32767}},
    {&kCharacterHeight,
     {0, -32768},
     {{17408, 32495, 20890, 32767}, -32768},
     {},
     {{18739, 32767, 23398, 32767}, -32768}},
    {&kCharacterDirection, {0, 0, 0}, {{0}, 0}},
    {&kCharacterDirection, {449, 0, 0}, {{0}, 449}, {}, {{449}, 449}},
    {&kCharacterDirection, {450, 0, 0}, {{900}, 450}, {}, {{450}, 450}},
    {&kCharacterDirection, {900, 0, 0}, {{900}, 900}},
    {&kCharacterDirection, {1349, 0, 0}, {{900}, 1349}, {}, {{1349}, 1349}},
    {&kCharacterDirection, {1350, 0, 0}, {{1800}, 1350}, {}, {{1350}, 1350}},
    {&kCharacterDirection, {2700, 0, 0}, {{2700}, 2700}},
    {&kCharacterDirection, {3150, 0, 0}, {{0}, 3150}, {}, {{3150}, 3150}},
    {&kCharacterDirection, {3599, 0, 0}, {{0}, 3599}, {}, {{3599}, 3599}},
    {&kCharacterDirection, {3600, 0, 0}, {{0}, 3600}},
    {&kCharacterDirection, {-1, 0, 0}, {{0}, -1}, {}, {{3599}, -1}},
    {&kCharacterDirection, {-900, 0, 0}, {{2700}, -900}},
    {&kCharacterDirection, {-32768, 0, 0}, {{0}, -32768}, {}, {{3232}, -32768}},
    {&kCharacterDirection, {32767, 0, 0}, {{0}, 32767}, {}, {{367}, 32767}},
    {&kTextFont, {1}, {{1}, 1}},
    {&kCharacterDirection, {450, 0, 0}, {{900}, 450}},
    {&kCharacterHeight, {0, 956}, {{512, 956, 614, 1365}, 956}},
};

TEST_P(Answers, EverySettingAnswersAndKeepsTheValueSelected) {
  for (const Step& step : kSteps) {
    // Paper's answer is looked for first and the stroke font's second. A step that differs in both
    // ways would therefore be checked against the paper answer alone on paper. No step does so
    // now.
    const Expect& want = GetParam().kind.paper && !step.on_paper.reply.empty()            ? step.on_paper
                         : GetParam().stroke_font && !step.with_stroke_font.reply.empty() ? step.with_stroke_font
                                                                                          : step.answer;
    const Setter& s = *step.setter;
    // A setting in points is sent with an empty word list, the others with no points.
    const Answer got = s.points ? ask(*device, s.entry, {}, step.asked) : ask(*device, s.entry, step.asked);
    const std::string at = std::string(s.name) + " " + ::testing::PrintToString(step.asked);
    EXPECT_EQ(s.points ? got.ptsout : got.intout, want.reply) << at;
    // The reply must come by one way only: a setting in points returns no words, and one in words
    // returns no points.
    EXPECT_TRUE(s.points ? got.intout.empty() : got.ptsout.empty()) << at;
    // Read after the call, since the attribute checked is the one this step has just stored.
    EXPECT_EQ(s.kept(current()), want.kept) << at;
  }
}

// The routing hands the attribute settings to the workstation opened last,
// and to the screen until the first open.
TEST(AttributeRouting, TheSettingsGoToTheWorkstationOpenedLast) {
  TempDir dir;
  auto screen = make_device(kScreenKind, "routing.png", kWidth, kHeight, "");
  auto printer = make_device(kPrinterKind, "routing.png", kWidth, kHeight, "");
  // Checked before the printer is used below, as it is null in a build without paper.
  if (!printer) GTEST_SKIP() << "built without paper";
  // Holds plain pointers to the two devices, which are declared before it and so outlive it.
  driver::Workstations workstations(*screen, nullptr);
  // The ids 1 to 10 lead to the screen and 21 to 30 to the printer, which is how the opens below
  // pick a device.
  workstations.add(1, 10, screen.get());
  workstations.add(21, 30, printer.get());
  // Compares addresses, so it proves that these are the device's own attributes and not merely
  // equal ones.
  EXPECT_EQ(&workstations.attributes(), &screen->attributes());
  open_device(workstations, 21);
  EXPECT_EQ(&workstations.attributes(), &printer->attributes());
  // Mode 3 and a width of 102 are requests that the two devices answer differently, so the replies
  // show which one was reached: the printer gives 1 and 102, the screen 3 and 51.
  EXPECT_EQ(ask(workstations, &A::set_writing_mode, {3}).intout, (std::vector<int16_t>{1}));
  EXPECT_EQ(ask(workstations, &A::set_line_width, {}, {102, 0}).ptsout, (std::vector<int16_t>{102, 0}));
  // Opening the screen again moves the settings back to it although the printer was not closed.
  open_device(workstations, 1);
  EXPECT_EQ(&workstations.attributes(), &screen->attributes());
  EXPECT_EQ(ask(workstations, &A::set_writing_mode, {3}).intout, (std::vector<int16_t>{3}));
  EXPECT_EQ(ask(workstations, &A::set_line_width, {}, {102, 0}).ptsout, (std::vector<int16_t>{51, 0}));
  // The same width request went to the screen in between and was cut to one pixel there. The
  // printer still has its two, so the devices share no attributes.
  EXPECT_EQ(printer->attributes().current().line_width, 2) << "the printer keeps its own";
}

}  // namespace
}  // namespace vel::testing
