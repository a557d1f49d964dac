// The binding's requests word by word, and what it hands back from replies.
#include "vdi/binding.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "support/fake_driver.hpp"

namespace vel {
namespace {

using testing::FakeDriver;
using testing::RecordedRequest;
using testing::ScriptedReply;
using vdi::Binding;
using Words = std::vector<int16_t>;

// Every word an operation does not write must still hold this afterwards.
constexpr int16_t kStale = -7777;

// Each test that uses this builds its own, so the shared arrays and the request log start fresh.
// The driver is declared before the binding because members are constructed in declaration order
// and the binding is built on it.
struct BindingFixture {
  FakeDriver driver;
  Binding b{driver};
  // A PTSIN entry left by an earlier request; operations without points
  // must not touch it.
  int16_t stale_points[4] = {kStale, kStale, kStale, kStale};

  // Many operations leave CONTRL word 3 alone, so that count cannot tell how many INTIN words
  // belong to a request. The fake is therefore set to the full INTIN size, and the tests choose
  // how many recorded words to compare.
  BindingFixture() { driver.intin_words = vdi::kIntinWords; }

  // Call this after construction and before the operation under test. INTOUT and PTSOUT are not
  // touched. The PTSIN entry gets a known address, so a later change shows even if the points
  // happen to be equal.
  void make_everything_stale() {
    std::fill(std::begin(b.contrl), std::end(b.contrl), kStale);
    std::fill(std::begin(b.intin), std::end(b.intin), kStale);
    b.vdi_param_block.ptsin = stale_points;
  }
  // Needs at least one recorded request, because back() requires a non-empty list. A wrong count
  // is reported with EXPECT since the ASSERT macros cannot be used in a function that returns a
  // value. Read the result before making further requests; the tests go back to driver.requests
  // afterwards.
  const RecordedRequest& only_request() const {
    EXPECT_EQ(driver.requests.size(), 1u);
    return driver.requests.back();
  }
};

// The length is clamped so that a short request gives a failed comparison instead of a read past
// the end: prefix({1, 2}, 3) is {1, 2}, which differs from {1, 2, 3}.
Words prefix(const Words& w, size_t n) { return Words(w.begin(), w.begin() + std::min(n, w.size())); }

// ---------------------------------------------------------------- requests

struct RequestCase {
  const char* name;
  std::function<void(Binding&)> call;
  // A word missing here is expected to be unwritten, which is not the same as zero: "text empty"
  // lists {3, 0} because the zero length must be stored, while "cursor_up" has no entry for word
  // 3.
  std::map<int, int16_t> contrl;  // the CONTRL words written (0 and 1 always)
  Words intin;                    // INTIN words 0.. written; the rest stay as they were
  // Holds two words for every point counted in CONTRL word 1, so "polyline 1" lists {0, 0}
  // although the array passed in has four words.
  Words ptsin;                    // the points sent
  // Separate from an empty ptsin, because an operation can set the entry and still send no points:
  // "polyline 0" has an empty list and true here.
  bool sets_ptsin;                // false: the PTSIN entry is left as it was
};

const int16_t kLine[4] = {0, 0, 100, 100};
const int16_t kTriangle[6] = {0, 0, 10, 0, 10, 10};
const int16_t kCorners[4] = {10, 10, 20, 20};
const int16_t kArcPoints[8] = {100, 100, 0, 0, 0, 0, 50, 4};
// The length of three matters: cell_array is later called with a count of 40 on this array, and
// just these three entries may reach INTIN.
const int16_t kIndices[3] = {1, 2, 3};
const int16_t kCodes[3] = {65, 66, 67};

// The out-parameters are static so that the captureless lambdas can name them and so that they
// still exist when the lambdas run, after this function has returned. A new operation needs a row
// that lists each word it writes, since the test treats any other change as an error.
std::vector<RequestCase> request_cases() {
  // Out-parameters nobody looks at here.
  static int16_t a = 0, b = 0, c = 0;
  // clang-format off
  return {
      {"open_workstation", [](Binding& v) { v.open_workstation(1); }, {{0, 1}, {1, 0}, {3, 10}},
       Words(10, 1), {}, false},
      {"open_workstation_full", [](Binding& v) {
         // Unlike the ten equal words expected from open_workstation(1), these mostly differ, so a
         // shifted or dropped word shows. The array lives just for the duration of the call.
         const int16_t work_in[10] = {5, 2, 3, 4, 5, 6, 7, 8, 9, 10};
         v.open_workstation_full(work_in);
       },
       {{0, 1}, {1, 0}, {3, 10}}, {5, 2, 3, 4, 5, 6, 7, 8, 9, 10}, {}, false},
      {"close_workstation", [](Binding& v) { v.close_workstation(); }, {{0, 2}, {1, 0}}, {}, {}, false},
      {"clear_workstation", [](Binding& v) { v.clear_workstation(); }, {{0, 3}, {1, 0}}, {}, {}, false},
      {"update_workstation", [](Binding& v) { v.update_workstation(); }, {{0, 4}, {1, 0}}, {}, {}, false},
      {"escape 0", [](Binding& v) { v.escape(0); }, {{0, 5}, {1, 0}, {5, 0}}, {}, {}, false},
      {"escape 99", [](Binding& v) { v.escape(99); }, {{0, 5}, {1, 0}, {5, 99}}, {}, {}, false},
      {"escape -3", [](Binding& v) { v.escape(-3); }, {{0, 5}, {1, 0}, {5, -3}}, {}, {}, false},
      {"inquire_character_cells", [](Binding& v) { v.inquire_character_cells(a, b); },
       {{0, 5}, {1, 0}, {5, 1}}, {}, {}, false},
      {"exit_alpha_mode", [](Binding& v) { v.exit_alpha_mode(); }, {{0, 5}, {1, 0}, {5, 2}}, {}, {}, false},
      {"enter_alpha_mode", [](Binding& v) { v.enter_alpha_mode(); }, {{0, 5}, {1, 0}, {5, 3}}, {}, {}, false},
      {"cursor_up", [](Binding& v) { v.cursor_up(); }, {{0, 5}, {1, 0}, {5, 4}}, {}, {}, false},
      {"cursor_down", [](Binding& v) { v.cursor_down(); }, {{0, 5}, {1, 0}, {5, 5}}, {}, {}, false},
      {"cursor_right", [](Binding& v) { v.cursor_right(); }, {{0, 5}, {1, 0}, {5, 6}}, {}, {}, false},
      {"cursor_left", [](Binding& v) { v.cursor_left(); }, {{0, 5}, {1, 0}, {5, 7}}, {}, {}, false},
      {"cursor_home", [](Binding& v) { v.cursor_home(); }, {{0, 5}, {1, 0}, {5, 8}}, {}, {}, false},
      {"erase_to_end_of_screen", [](Binding& v) { v.erase_to_end_of_screen(); }, {{0, 5}, {1, 0}, {5, 9}},
       {}, {}, false},
      {"erase_to_end_of_line", [](Binding& v) { v.erase_to_end_of_line(); }, {{0, 5}, {1, 0}, {5, 10}},
       {}, {}, false},
      {"set_cursor_address", [](Binding& v) { v.set_cursor_address(3, 7); }, {{0, 5}, {1, 0}, {5, 11}},
       {3, 7}, {}, false},
      {"reverse_video_on", [](Binding& v) { v.reverse_video_on(); }, {{0, 5}, {1, 0}, {5, 13}}, {}, {}, false},
      {"reverse_video_off", [](Binding& v) { v.reverse_video_off(); }, {{0, 5}, {1, 0}, {5, 14}}, {}, {},
       false},
      {"inquire_cursor_address", [](Binding& v) { v.inquire_cursor_address(a, b); },
       {{0, 5}, {1, 0}, {5, 15}}, {}, {}, false},
      {"inquire_tablet_status", [](Binding& v) { v.inquire_tablet_status(); }, {{0, 5}, {1, 0}, {5, 16}},
       {}, {}, false},
      {"place_graphic_cursor", [](Binding& v) { v.place_graphic_cursor(100, 200); },
       {{0, 5}, {1, 1}, {5, 18}}, {}, {100, 200}, true},
      {"remove_graphic_cursor", [](Binding& v) { v.remove_graphic_cursor(); }, {{0, 5}, {1, 0}, {5, 19}},
       {}, {}, false},
      {"set_locator_echo polygon", [](Binding& v) { v.set_locator_echo(LocatorEcho::polygon, kTriangle); },
       {{0, 5}, {1, 3}, {5, 100}}, {3}, {0, 0, 10, 0, 10, 10}, true},
      {"set_locator_echo crosshair", [](Binding& v) { v.set_locator_echo(LocatorEcho::crosshair, {}); },
       {{0, 5}, {1, 0}, {5, 100}}, {0}, {}, true},

      {"polyline 2", [](Binding& v) { v.polyline(2, kLine); }, {{0, 6}, {1, 2}}, {}, {0, 0, 100, 100}, true},
      {"polyline 1", [](Binding& v) { v.polyline(1, kLine); }, {{0, 6}, {1, 1}}, {}, {0, 0}, true},
      {"polyline 0", [](Binding& v) { v.polyline(0, kLine); }, {{0, 6}, {1, 0}}, {}, {}, true},
      {"polymarker", [](Binding& v) { v.polymarker(1, kCorners); }, {{0, 7}, {1, 1}}, {}, {10, 10}, true},
      {"polymarker 0", [](Binding& v) { v.polymarker(0, kCorners); }, {{0, 7}, {1, 0}}, {}, {}, true},
      {"text AB", [](Binding& v) { v.text(100, 200, "AB"); }, {{0, 8}, {1, 1}, {3, 2}}, {65, 66},
       {100, 200}, true},
      {"text empty", [](Binding& v) { v.text(1, 2, ""); }, {{0, 8}, {1, 1}, {3, 0}}, {}, {1, 2}, true},
      {"text high bytes", [](Binding& v) { v.text(0, 0, "\xe9\xff\x7f\x80"); }, {{0, 8}, {1, 1}, {3, 4}},
       {-23, -1, 127, -128}, {0, 0}, true},
      {"fill_area", [](Binding& v) { v.fill_area(3, kTriangle); }, {{0, 9}, {1, 3}}, {},
       {0, 0, 10, 0, 10, 10}, true},
      {"fill_area 0", [](Binding& v) { v.fill_area(0, kTriangle); }, {{0, 9}, {1, 0}}, {}, {}, true},
      {"cell_array", [](Binding& v) { v.cell_array(3, 4, 5, 6, 7, kCorners, kIndices); },
       {{0, 10}, {1, 2}, {3, 3}, {5, 4}, {6, 5}, {7, 6}, {8, 7}}, {1, 2, 3}, {10, 10, 20, 20}, true},
      {"cell_array 0", [](Binding& v) { v.cell_array(0, 1, 1, 1, 3, kCorners, kIndices); },
       {{0, 10}, {1, 2}, {3, 0}, {5, 1}, {6, 1}, {7, 1}, {8, 3}}, {}, {10, 10, 20, 20}, true},
      {"cell_array -5", [](Binding& v) { v.cell_array(-5, 1, 1, 1, 3, kCorners, kIndices); },
       {{0, 10}, {1, 2}, {3, -5}, {5, 1}, {6, 1}, {7, 1}, {8, 3}}, {}, {10, 10, 20, 20}, true},
      {"draw_bar", [](Binding& v) { v.draw_bar(kCorners); }, {{0, 11}, {1, 2}, {5, 1}}, {},
       {10, 10, 20, 20}, true},
      {"draw_arc", [](Binding& v) { v.draw_arc(0, 900, kArcPoints); }, {{0, 11}, {1, 4}, {5, 2}}, {0, 900},
       {100, 100, 0, 0, 0, 0, 50, 4}, true},
      {"draw_circle", [](Binding& v) { v.draw_circle(10, 20, 5); }, {{0, 11}, {1, 3}, {5, 4}}, {},
       {10, 20, 15, 20, 5, 0}, true},
      {"draw_circle negative", [](Binding& v) { v.draw_circle(10, 20, -5); }, {{0, 11}, {1, 3}, {5, 4}}, {},
       {10, 20, 5, 20, -5, 0}, true},
      {"draw_circle radius 0", [](Binding& v) { v.draw_circle(10, 20, 0); }, {{0, 11}, {1, 3}, {5, 4}}, {},
       {10, 20, 10, 20, 0, 0}, true},
      {"draw_circle sum wraps up", [](Binding& v) { v.draw_circle(32767, 0, 10); },
       {{0, 11}, {1, 3}, {5, 4}}, {}, {32767, 0, -32759, 0, 10, 0}, true},
      {"draw_circle sum wraps down", [](Binding& v) { v.draw_circle(-32768, 7, -1); },
       {{0, 11}, {1, 3}, {5, 4}}, {}, {-32768, 7, 32767, 7, -1, 0}, true},
      {"draw_circle extremes", [](Binding& v) { v.draw_circle(32767, 1, 32767); },
       {{0, 11}, {1, 3}, {5, 4}}, {}, {32767, 1, -2, 1, 32767, 0}, true},
      {"graphic_characters", [](Binding& v) { v.graphic_characters(3, kCodes, 5, 6); },
       {{0, 11}, {1, 1}, {3, 3}, {5, 5}}, {65, 66, 67}, {5, 6}, true},

      {"set_character_height", [](Binding& v) { v.set_character_height(10); }, {{0, 12}, {1, 1}}, {},
       {0, 10}, true},
      {"set_character_direction", [](Binding& v) { v.set_character_direction(900); }, {{0, 13}, {1, 0}},
       {900, 0, 99}, {}, false},
      {"set_color_representation", [](Binding& v) { v.set_color_representation(1, 1000, 0, 0); },
       {{0, 14}, {1, 0}}, {1, 1000, 0, 0}, {}, false},
      {"set_line_type", [](Binding& v) { v.set_line_type(2); }, {{0, 15}, {1, 0}}, {2}, {}, false},
      {"set_line_width", [](Binding& v) { v.set_line_width(3); }, {{0, 16}, {1, 1}}, {}, {3, 0}, true},
      {"set_line_color", [](Binding& v) { v.set_line_color(3); }, {{0, 17}, {1, 0}}, {3}, {}, false},
      {"set_marker_type", [](Binding& v) { v.set_marker_type(4); }, {{0, 18}, {1, 0}}, {4}, {}, false},
      {"set_marker_scale", [](Binding& v) { v.set_marker_scale(1000); }, {{0, 19}, {1, 1}}, {}, {0, 1000},
       true},
      {"set_marker_color", [](Binding& v) { v.set_marker_color(5); }, {{0, 20}, {1, 0}}, {5}, {}, false},
      {"set_text_font", [](Binding& v) { v.set_text_font(1); }, {{0, 21}, {1, 0}}, {1}, {}, false},
      {"set_text_color", [](Binding& v) { v.set_text_color(2); }, {{0, 22}, {1, 0}}, {2}, {}, false},
      {"set_fill_interior", [](Binding& v) { v.set_fill_interior(2); }, {{0, 23}, {1, 0}}, {2}, {}, false},
      {"set_fill_style", [](Binding& v) { v.set_fill_style(3); }, {{0, 24}, {1, 0}}, {3}, {}, false},
      {"set_fill_color", [](Binding& v) { v.set_fill_color(4); }, {{0, 25}, {1, 0}}, {4}, {}, false},
      {"inquire_color_representation", [](Binding& v) { v.inquire_color_representation(4, 1); },
       {{0, 26}, {1, 0}}, {4, 1}, {}, false},
      {"set_writing_mode", [](Binding& v) { v.set_writing_mode(3); }, {{0, 32}, {1, 0}}, {3}, {}, false},

      {"input_locator", [](Binding& v) { v.input_locator(1, 16000, 16000, a, b, c); }, {{0, 28}, {1, 1}},
       {1}, {16000, 16000}, true},
      {"locator_status", [](Binding& v) { v.locator_status(1); }, {{0, 28}, {1, 1}}, {1}, {0, 0}, true},
      {"input_valuator", [](Binding& v) { v.input_valuator(1, 50, a); }, {{0, 29}, {1, 0}}, {1, 50}, {},
       false},
      {"valuator_status", [](Binding& v) { v.valuator_status(1); }, {{0, 29}, {1, 0}}, {1, 0}, {}, false},
      {"input_choice", [](Binding& v) { v.input_choice(1, 3, a); }, {{0, 30}, {1, 0}}, {1, 3}, {}, false},
      {"choice_status", [](Binding& v) { v.choice_status(1); }, {{0, 30}, {1, 0}}, {1, 0}, {}, false},
      {"input_string", [](Binding& v) { v.input_string(1, 20, 1); }, {{0, 31}, {1, 0}}, {1, 20, 1}, {},
       false},
      {"read_string", [](Binding& v) { v.read_string(1, 80, 0); }, {{0, 31}, {1, 0}}, {1, 80, 0}, {},
       false},
      {"set_input_mode", [](Binding& v) { v.set_input_mode(2, 1); }, {{0, 33}, {1, 0}}, {1, 2}, {}, false},
  };
  // clang-format on
}

// One request each, exactly the words of the table, and every other word of
// CONTRL, INTIN and the PTSIN entry as the previous requests left it.
TEST(BindingRequests, EachOperationWritesExactlyItsWords) {
  // A fresh fixture per row keeps the words of one operation from hiding what the next one fails
  // to write.
  for (const RequestCase& c : request_cases()) {
    SCOPED_TRACE(c.name);
    BindingFixture f;
    f.make_everything_stale();
    c.call(f.b);
    const RecordedRequest& r = f.only_request();
    for (int k = 0; k < vdi::kContrlWords; ++k) {
      // These two hold the counts of points and words returned; DriverCountsAreNeverReset covers
      // them.
      if (k == 2 || k == 4) continue;  // the driver's
      const auto it = c.contrl.find(k);
      // For "escape -3", words 0, 1 and 5 must be 5, 0 and -3, while word 3 must still be -7777.
      // An operation that clears a word it does not use therefore fails here.
      EXPECT_EQ(r.contrl[k], it != c.contrl.end() ? it->second : kStale) << "CONTRL word " << k;
    }
    // Characters are sign-extended into words: byte 0xe9 is 233, and 233 - 256 gives the -23
    // expected by "text high bytes". A negative count, as in "cell_array -5", copies no indices
    // although the count itself is sent.
    EXPECT_EQ(prefix(r.intin, c.intin.size()), c.intin);
    // Looks at the binding's own array, from the first word the row does not list to the end.
    // ASSERT ends the whole test at the first overwritten word, which avoids a flood of messages
    // but also skips the remaining rows.
    for (int k = static_cast<int>(c.intin.size()); k < vdi::kIntinWords; ++k) {
      ASSERT_EQ(f.b.intin[k], kStale) << "INTIN word " << k << " was written";
    }
    // Circle rows pin 16-bit wraparound of the centre plus the radius: 32767 + 10 is 32777, less
    // 65536 is -32759, and -32768 - 1 wraps to 32767. The radius itself travels unchanged, sign
    // included, in the third point.
    EXPECT_EQ(r.ptsin, c.ptsin);
    // The address is compared, not the contents, so pointing the entry at another array fails even
    // when no points are sent.
    if (!c.sets_ptsin) {
      EXPECT_EQ(f.b.vdi_param_block.ptsin.data(), f.stale_points) << "PTSIN entry changed";
    }
  }
}

// The drawing operations hand the caller's array to the driver, not a copy,
// so the caller's buffer is what is drawn.
TEST(BindingRequests, CallerArraysArePassedAsPtsin) {
  BindingFixture f;
  // The lambdas capture the fixture by reference and run in this order on one binding. The zero
  // counts given to cell_array must not stop it from setting the PTSIN entry to its corners.
  const std::vector<std::function<void()>> calls = {
      [&] { f.b.polyline(2, kLine); },         [&] { f.b.polymarker(2, kLine); },
      [&] { f.b.fill_area(2, kLine); },        [&] { f.b.draw_bar(kLine); },
      [&] { f.b.draw_arc(0, 1, kArcPoints); }, [&] { f.b.cell_array(0, 0, 0, 0, 0, kLine, kIndices); },
  };
  // Matched to the calls by position, so both lists must change together.
  const int16_t* expected[] = {kLine, kLine, kLine, kLine, kArcPoints, kLine};
  for (size_t i = 0; i < calls.size(); ++i) {
    calls[i]();
    // Comparing addresses is what proves that no copy was made; equal contents would not. The
    // entry can be read after the call because it stays pointing at the caller's array.
    EXPECT_EQ(f.b.vdi_param_block.ptsin.data(), expected[i]) << "call " << i;
  }
}

// The low eight bits are kept and read as a signed byte. 259 is 256 + 3 and becomes 3, 255 becomes
// -1, 128 becomes -128, and -129 has the low byte 0x7f and becomes 127.
TEST(BindingRequests, EightBitArgumentsAreCutAndWidened) {
  struct Cut {
    int given;
    int16_t sent;
  };
  const Cut cuts[] = {{3, 3},   {255, -1}, {259, 3},    {128, -128}, {127, 127},
                      {-1, -1}, {256, 0},  {32767, -1}, {-32768, 0}, {-129, 127}};
  for (const Cut& c : cuts) {
    SCOPED_TRACE(c.given);
    BindingFixture f;
    f.b.set_writing_mode(c.given);
    // The other two arguments stay at 1 and 20, so a difference in the recorded words can come
    // just from the echo flag.
    f.b.input_string(1, 20, c.given);
    // set_input_mode sends its arguments in reverse: the second goes to word 0 and the first to
    // word 1. The two calls put the value under test in each position in turn, since both are cut
    // to eight bits.
    f.b.set_input_mode(c.given, 1);
    f.b.set_input_mode(1, c.given);
    // ASSERT, because the checks below index the four requests directly.
    ASSERT_EQ(f.driver.requests.size(), 4u);
    EXPECT_EQ(f.driver.requests[0].intin[0], c.sent) << "writing mode";
    EXPECT_EQ(prefix(f.driver.requests[1].intin, 3), (Words{1, 20, c.sent})) << "echo flag";
    EXPECT_EQ(prefix(f.driver.requests[2].intin, 2), (Words{1, c.sent})) << "mode in word 1";
    EXPECT_EQ(prefix(f.driver.requests[3].intin, 2), (Words{c.sent, 1})) << "device in word 0";
  }
}

// The factor is 3.1412, not pi, and the words are truncated, not rounded.
TEST(BindingRequests, DirectionWords) {
  // Angles are in tenths of a degree, and the cosine and sine are sent as hundredths. For 900 the
  // radians are 900 * 3.1412 / 1800 = 1.5706, just short of a right angle, so the sine is about
  // 99.99999 and truncates to 99, and the cosine of about 0.02 becomes 0.
  struct Angle {
    int16_t a, cosine, sine;
  };
  // Angle 0 is the one case that reaches 100, as its cosine is exactly 1. A full turn of 3600
  // gives 99 because the short factor does not quite close the circle. Using a more exact pi or
  // rounding would change these words. The last two entries show that angles are not limited to
  // one turn.
  const Angle angles[] = {{0, 100, 0},    {450, 70, 70}, {900, 0, 99},    {1800, -99, 0},   {2700, 0, -99},
                          {-900, 0, -99}, {3600, 99, 0}, {1350, -70, 70}, {2250, -70, -70}, {-450, 70, -70},
                          {300, 86, 49},  {600, 50, 86}, {1, 99, 0},      {32767, 80, 59},  {-32768, 80, -59}};
  for (const Angle& t : angles) {
    BindingFixture f;
    f.b.set_character_direction(t.a);
    const RecordedRequest& r = f.only_request();
    // The angle goes out as given in word 0, without being reduced to one turn.
    EXPECT_EQ(prefix(r.intin, 3), (Words{t.a, t.cosine, t.sine})) << "angle " << t.a;
    EXPECT_EQ(r.contrl[1], 0);
  }
}

// ---------------------------------------------------------------- shared arrays

TEST(BindingArrays, NothingIsClearedBetweenRequests) {
  BindingFixture f;
  const char* twenty = "ABCDEFGHIJKLMNOPQRST";
  // Leaves 20 in CONTRL word 3 and the letters in INTIN words 0 to 19, for the next request to
  // leave alone.
  f.b.text(1, 2, twenty);
  f.b.set_line_type(2);
  const RecordedRequest& r = f.driver.requests.back();
  EXPECT_EQ(r.contrl[3], 20) << "CONTRL word 3 keeps the text's length";
  EXPECT_EQ(f.b.intin[0], 2);
  // Starts at 1 because set_line_type has replaced word 0 with its own argument.
  for (int i = 1; i < 20; ++i) EXPECT_EQ(f.b.intin[i], twenty[i]) << "INTIN word " << i;

  // The arc sets its own GDP id whatever word 5 held, and leaves word 3.
  f.b.cell_array(3, 9, 9, 9, 9, kCorners, kIndices);
  // The cell array left 3 in CONTRL word 3 and 9 in words 5 to 8. The arc writes words 0, 1 and 5,
  // so word 5 changes from 9 to 2 while words 3 and 6 keep the earlier values.
  f.b.draw_arc(1, 2, kArcPoints);
  EXPECT_EQ(f.driver.requests.back().contrl[5], 2);
  EXPECT_EQ(f.driver.requests.back().contrl[3], 3);
  EXPECT_EQ(f.driver.requests.back().contrl[6], 9) << "cell array words stay";
}

TEST(BindingArrays, DriverCountsAreNeverReset) {
  BindingFixture f;
  // The braces hold the INTOUT words, the PTSOUT words and the driver's result. Two PTSOUT words
  // make one point, so this reply leaves 1 in CONTRL word 2 and 2 in word 4.
  f.driver.replies.push_back({{1, 2}, {3, 4}, 0});
  f.b.set_line_type(1);
  f.b.cursor_up();  // answered with nothing: the fake writes 0 and 0
  f.b.set_line_color(1);
  ASSERT_EQ(f.driver.requests.size(), 3u);
  // The fake records a request as it arrives, before answering, so each record shows the counts
  // left by the request before it. Request 1 carries the scripted reply's counts, and request 2
  // carries the zeros written for cursor_up.
  EXPECT_EQ(f.driver.requests[1].contrl[2], 1) << "points returned by the previous request";
  EXPECT_EQ(f.driver.requests[1].contrl[4], 2) << "words returned by the previous request";
  EXPECT_EQ(f.driver.requests[2].contrl[2], 0);
  EXPECT_EQ(f.driver.requests[2].contrl[4], 0);
}

// Requests made before any open still designate the shared arrays.
TEST(BindingArrays, BlockDesignatesTheArraysFromTheStart) {
  // No operation is called here, so construction alone must have set these entries. PTSIN is left
  // out because operations with points set it on each call.
  FakeDriver driver;
  Binding b(driver);
  EXPECT_EQ(b.vdi_param_block.contrl.data(), b.contrl);
  EXPECT_EQ(b.vdi_param_block.intin.data(), b.intin);
  EXPECT_EQ(b.vdi_param_block.intout.data(), b.intout);
  EXPECT_EQ(b.vdi_param_block.ptsout.data(), b.ptsout);
  EXPECT_EQ(b.vdi_param_block.intin.size(), static_cast<size_t>(vdi::kIntinWords));
}

// ---------------------------------------------------------------- texts and capacities

TEST(BindingText, LongTextsAreSentWhole) {
  BindingFixture f;
  std::string text;
  // The repeating alphabet makes a shifted or lost character visible: character 30 must be 'E',
  // since 30 % 26 is 4.
  for (int i = 0; i < 200; ++i) text += static_cast<char>('A' + i % 26);
  f.b.text(1, 1, text.c_str());
  const RecordedRequest& r = f.only_request();
  ASSERT_EQ(r.contrl[3], 200);
  for (int i = 0; i < 200; ++i) ASSERT_EQ(r.intin[i], text[i]) << "character " << i;

  // The longest text a command line carries.
  const std::string longest(511, 'x');
  // INTIN must have room for at least 511 words for this to go out whole; index 510 below is the
  // last character.
  f.b.text(1, 1, longest.c_str());
  EXPECT_EQ(f.driver.requests.back().contrl[3], 511);
  EXPECT_EQ(f.driver.requests.back().intin[510], 'x');
}

// cursor_text does not write the shared INTIN as text does. It points the block's INTIN entry at
// another array for the request and restores it afterwards.
TEST(BindingText, CursorTextTravelsInItsOwnArray) {
  struct Case {
    std::string text;
    Words sent;
  };
  const Case cases[] = {
      {"HELLO", {72, 69, 76, 76, 79}},
      {"", {}},
      {"\xe9\xff", {-23, -1}},
      {std::string(80, 'a'), Words(80, 'a')},
      {std::string(85, 'b'), Words(80, 'b')},  // at most 80 characters go out
      {std::string(300, 'c'), Words(80, 'c')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.size());
    BindingFixture f;
    // The stale fill is what lets the check of the shared INTIN below notice a stray write.
    f.make_everything_stale();
    f.b.cursor_text(c.text.c_str());
    const RecordedRequest& r = f.only_request();
    EXPECT_EQ(r.contrl[0], 5);
    EXPECT_EQ(r.contrl[1], 0);
    // The count is the number of characters sent, not the length of the string: 85 and 300
    // characters both give 80.
    EXPECT_EQ(r.contrl[3], static_cast<int16_t>(c.sent.size()));
    EXPECT_EQ(r.contrl[5], 12);
    // The whole recorded INTIN is compared here, not a prefix, so nothing may follow the
    // characters. For the empty string it must be empty.
    EXPECT_EQ(r.intin, c.sent);
    EXPECT_EQ(f.b.intin[0], kStale) << "the shared INTIN is not used";
    // Without this, later operations would write their words to the shared INTIN while the driver
    // went on reading the cursor text. The size must come back too, not just the address.
    EXPECT_EQ(f.b.vdi_param_block.intin.data(), f.b.intin) << "INTIN entry put back";
    EXPECT_EQ(f.b.vdi_param_block.intin.size(), static_cast<size_t>(vdi::kIntinWords));
    EXPECT_EQ(f.b.vdi_param_block.ptsin.data(), f.stale_points);
  }
  // A text after it goes through INTIN again.
  BindingFixture f;
  // This repeats the sequence end to end: a leftover entry would make the driver see "zz" instead
  // of "xy".
  f.b.cursor_text("zz");
  f.b.text(0, 0, "xy");
  EXPECT_EQ(prefix(f.driver.requests.back().intin, 2), (Words{'x', 'y'}));
  EXPECT_EQ(f.b.intin[0], 'x');
}

// More entries than the caller holds are never read; the count still goes out.
TEST(BindingText, CountsBeyondTheCallersArrayReadNothingPastIt) {
  BindingFixture f;
  // With INTIN stale, any entry copied beyond the caller's three replaces -7777 in word 3.
  f.make_everything_stale();
  f.b.cell_array(40, 1, 1, 1, 1, kCorners, kIndices);
  EXPECT_EQ(f.driver.requests.back().contrl[3], 40);
  EXPECT_EQ(prefix(f.driver.requests.back().intin, 4), (Words{1, 2, 3, kStale}));
  // The array's own length bounds the copy, so a count of 30000 still copies three codes. A count
  // of -4 copies none and goes out unchanged.
  f.b.graphic_characters(30000, kCodes, 0, 0);
  EXPECT_EQ(f.driver.requests.back().contrl[3], 30000);
  f.b.graphic_characters(-4, kCodes, 0, 0);
  EXPECT_EQ(f.driver.requests.back().contrl[3], -4);
  // Checked after the last call, so it covers the cell array and both graphic_characters calls.
  EXPECT_EQ(f.b.intin[3], kStale);
}

// ---------------------------------------------------------------- results

// Every INTOUT word is 40 + its index and every PTSOUT word 50 + its index,
// so a result taken from the wrong word shows.
ScriptedReply numbered_reply() {
  // The sizes are those of a full open reply: 45 INTOUT words, 40 to 84, and 12 PTSOUT words, 50
  // to 61, which count as six points.
  ScriptedReply r;
  for (int i = 0; i < 45; ++i) r.intout.push_back(static_cast<int16_t>(40 + i));
  for (int i = 0; i < 12; ++i) r.ptsout.push_back(static_cast<int16_t>(50 + i));
  return r;
}

TEST(BindingResults, SettingsReturnTheSelectedWord) {
  struct Case {
    const char* name;
    std::function<int16_t(Binding&)> call;
    // 40 stands for INTOUT word 0, 50 for PTSOUT word 0 and 51 for PTSOUT word 1. Line width and
    // marker scale come back in the same half of a point in which they are sent: {3, 0} for the
    // width, {0, 1000} for the scale.
    int16_t expected;
  };
  const Case cases[] = {
      {"direction", [](Binding& v) { return v.set_character_direction(900); }, 40},
      {"line type", [](Binding& v) { return v.set_line_type(9); }, 40},
      {"line width", [](Binding& v) { return v.set_line_width(3); }, 50},
      {"line color", [](Binding& v) { return v.set_line_color(1); }, 40},
      {"marker type", [](Binding& v) { return v.set_marker_type(1); }, 40},
      {"marker scale", [](Binding& v) { return v.set_marker_scale(1000); }, 51},
      {"marker color", [](Binding& v) { return v.set_marker_color(1); }, 40},
      {"text font", [](Binding& v) { return v.set_text_font(1); }, 40},
      {"text color", [](Binding& v) { return v.set_text_color(1); }, 40},
      {"fill interior", [](Binding& v) { return v.set_fill_interior(1); }, 40},
      {"fill style", [](Binding& v) { return v.set_fill_style(1); }, 40},
      {"fill color", [](Binding& v) { return v.set_fill_color(1); }, 40},
      {"writing mode", [](Binding& v) { return v.set_writing_mode(3); }, 40},
      {"input mode", [](Binding& v) { return v.set_input_mode(2, 1); }, 40},
      {"tablet status", [](Binding& v) { return v.inquire_tablet_status(); }, 40},
  };
  for (const Case& c : cases) {
    BindingFixture f;
    // A responder answers whatever request arrives, whereas the replies list is used up in order,
    // one entry per request.
    f.driver.responder = [](const RecordedRequest&) { return numbered_reply(); };
    EXPECT_EQ(c.call(f.b), c.expected) << c.name;
  }
}

TEST(BindingResults, WithoutAReplyTheLastWordsAreReturned) {
  BindingFixture f;
  // The empty replies write nothing to INTOUT or PTSOUT, so the words of the first reply stay: 5
  // in INTOUT, 6 and 7 in PTSOUT. The later calls return those, not the values they asked for.
  f.driver.replies = {{{5}, {6, 7}, 0}, {}, {}, {}};
  f.b.set_line_type(5);
  EXPECT_EQ(f.b.set_line_color(1), 5);
  EXPECT_EQ(f.b.set_line_width(1), 6);
  EXPECT_EQ(f.b.set_marker_scale(1), 7);
}

TEST(BindingResults, ResultRecordsAreRefilledInPlace) {
  BindingFixture f;
  f.driver.responder = [](const RecordedRequest&) { return numbered_reply(); };
  // The returned pointer leads into the binding itself, so the next call of the same operation
  // overwrites what it shows. A caller that needs the values longer must copy them.
  const int16_t* size = f.b.set_character_height(10);
  EXPECT_EQ(size, f.b.character_size_result);
  EXPECT_EQ(Words(size, size + 4), (Words{50, 51, 52, 53}));
  const int16_t* color = f.b.inquire_color_representation(4, 1);
  EXPECT_EQ(color, f.b.color_representation_result);
  EXPECT_EQ(Words(color, color + 4), (Words{40, 41, 42, 43}));

  // Different values in the two arrays show the source of each record: the character size comes
  // from the first four PTSOUT words and the color from the first four INTOUT words.
  f.driver.responder = [](const RecordedRequest&) { return ScriptedReply{{1, 2, 3, 4}, {7, 10, 8, 12}, 0}; };
  EXPECT_EQ(f.b.set_character_height(20), size) << "same record every time";
  EXPECT_EQ(Words(size, size + 4), (Words{7, 10, 8, 12}));
  EXPECT_EQ(f.b.inquire_color_representation(1, 0), color);
  EXPECT_EQ(Words(color, color + 4), (Words{1, 2, 3, 4}));
}

TEST(BindingResults, InquiriesCopyTheirWords) {
  BindingFixture f;
  f.driver.responder = [](const RecordedRequest&) { return numbered_reply(); };
  int16_t rows = 0, columns = 0;
  f.b.inquire_character_cells(rows, columns);
  EXPECT_EQ(rows, 40);
  EXPECT_EQ(columns, 41);
  // Cleared so that the second inquiry has to write both values; the numbers left by the first
  // would otherwise satisfy the checks.
  rows = columns = 0;
  f.b.inquire_cursor_address(rows, columns);
  EXPECT_EQ(rows, 40);
  EXPECT_EQ(columns, 41);
}

TEST(BindingResults, OpenWorkstationFillsTheCapabilityTable) {
  BindingFixture f;
  EXPECT_EQ(f.b.get_open_result(), 0) << "before any open";
  ScriptedReply first = numbered_reply();
  // The driver's return value is kept apart from the table and is read through get_open_result.
  first.result = 7;
  f.driver.replies.push_back(first);
  const int16_t* table = f.b.open_workstation(1);
  EXPECT_EQ(table, f.b.capability_table);
  EXPECT_EQ(f.b.get_open_result(), 7);
  // The table starts with the two reply counts: 12 PTSOUT words make 6 points, followed by 45
  // words. INTOUT fills entries 2 to 46 and PTSOUT entries 47 to 58.
  EXPECT_EQ(table[0], 6) << "points returned";
  EXPECT_EQ(table[1], 45) << "words returned";
  for (int k = 0; k < 45; ++k) EXPECT_EQ(table[k + 2], 40 + k) << "INTOUT word " << k;
  for (int k = 0; k < 12; ++k) EXPECT_EQ(table[k + 47], 50 + k) << "PTSOUT word " << k;

  // A second open replaces both; words it does not return are those left
  // in INTOUT and PTSOUT by the first.
  f.driver.replies.push_back({{-1, -2}, {-3, -4}, -9});
  EXPECT_EQ(f.b.open_workstation(2), table);
  EXPECT_EQ(f.b.get_open_result(), -9);
  // One point and two words were returned, then -1 and -2 as the new words. Entry 4 is INTOUT word
  // 2, which this reply did not reach, so it still shows 42 from the first open.
  EXPECT_EQ(Words(table, table + 5), (Words{1, 2, -1, -2, 42}));
  EXPECT_EQ(Words(table + 47, table + 50), (Words{-3, -4, 52}));
  // The last entry is PTSOUT word 11, 50 + 11 from the first open, so the table is copied in full
  // whatever the counts say.
  EXPECT_EQ(table[58], 61);
}

TEST(BindingResults, LocatorValuatorAndChoice) {
  BindingFixture f;
  int16_t key = 0, x = 0, y = 0;
  // Six replies for the six calls below, in order; adding or removing a call shifts the rest.
  f.driver.replies = {{{13}, {500, 700}, 0}, {}, {{33}, {}, 0}, {{4}, {}, 0}, {{9}, {}, 0}, {}};
  // The return value is the count of INTOUT words. The key comes from INTOUT word 0 and the
  // position from the first PTSOUT point.
  EXPECT_EQ(f.b.input_locator(1, 16000, 16000, key, x, y), 1);
  EXPECT_EQ(key, 13);
  EXPECT_EQ(x, 500);
  EXPECT_EQ(y, 700);

  // No key and no point: the old words are handed back and the count is 0.
  key = x = y = 0;
  // The out-parameters are written even when the count is 0, so a caller must look at the return
  // value to tell a new key from an old one.
  EXPECT_EQ(f.b.input_locator(1, 1, 1, key, x, y), 0);
  EXPECT_EQ(key, 13);
  EXPECT_EQ(x, 500);
  EXPECT_EQ(y, 700);

  int16_t value = 0;
  EXPECT_EQ(f.b.input_valuator(1, 50, value), 1);
  EXPECT_EQ(value, 33);
  int16_t choice = 0;
  EXPECT_EQ(f.b.input_choice(1, 3, choice), 1);
  EXPECT_EQ(choice, 4);
  // The reply holds the word 9, yet 1 is returned: the status forms report how many words came
  // back, not their value.
  EXPECT_EQ(f.b.valuator_status(1), 1);
  EXPECT_EQ(f.b.choice_status(1), 0);
}

TEST(BindingResults, StatusFormsReturnTheCount) {
  BindingFixture f;
  // The first reply has three INTOUT words and one point, so a result of 3 shows that words are
  // counted, not points.
  f.driver.replies = {{{13, 0, 0}, {5, 5}, 0}, {{1}, {}, 0}, {}};
  EXPECT_EQ(f.b.locator_status(1), 3);
  EXPECT_EQ(f.b.valuator_status(1), 1);
  EXPECT_EQ(f.b.choice_status(1), 0);
}

// ---------------------------------------------------------------- strings

TEST(BindingStrings, RepliesBecomeTheString) {
  struct Case {
    const char* name;
    Words reply;
    std::string expected;
  };
  const Case cases[] = {
      {"three words", {65, 66, 67}, "ABC"},
      {"high byte dropped", {0x141}, "A"},
      {"count 0", {}, ""},
      {"zero word ends it", {65, 0, 67}, "A"},
  };
  for (const Case& c : cases) {
    BindingFixture f;
    // The filler makes a missing terminator show, because the string would run on into the 'z'
    // bytes.
    std::memset(f.b.string_input_buffer, 'z', sizeof f.b.string_input_buffer);
    f.driver.replies.push_back({c.reply, {}, 0});
    const char* s = f.b.input_string(1, 20, 1);
    // The string lives in the binding's own buffer, so the next string request replaces it.
    EXPECT_EQ(s, f.b.string_input_buffer) << c.name;
    EXPECT_EQ(std::string(s), c.expected) << c.name;
    // The terminator goes at the index given by the reply count, not at the first zero word. For
    // {65, 0, 67} it is at index 3, although the string already reads as "A".
    EXPECT_EQ(s[c.reply.size()], '\0') << c.name << ": NUL after the words copied";
  }
  // The bytes after a zero word are still copied.
  BindingFixture f;
  f.driver.replies.push_back({{65, 0, 67}, {}, 0});
  EXPECT_EQ(f.b.read_string(1, 20, 1)[2], 'C');
}

// A driver whose CONTRL word 4 says whatever the test wants, with INTOUT
// full to the end.
class CountingDriver final : public vdi::Driver {
 public:
  int16_t count = 0;
  // Fills the whole of INTOUT, so every word the binding could copy is a 'Q', and sets the count
  // on its own. The two need not agree, which a scripted reply cannot express.
  int16_t request(const vdi::ParamBlock& block) override {
    std::fill(block.intout.begin(), block.intout.end(), static_cast<int16_t>('Q'));
    block.contrl[4] = count;
    return 0;
  }
};

TEST(BindingStrings, NoReplyCountWritesPastTheBuffer) {
  struct Case {
    int16_t count;
    size_t length;
  };
  // Negative counts act like 0 and give an empty string. 131 is the most that is copied: 132, 500
  // and 32767 all end at that length, which leaves room for the NUL.
  const Case cases[] = {{-1, 0},    {-32768, 0}, {0, 0},     {3, 3},      {50, 50},
                        {131, 131}, {132, 131},  {500, 131}, {32767, 131}};
  for (const Case& c : cases) {
    CountingDriver driver;
    Binding b(driver);
    std::memset(b.string_input_buffer, 'z', sizeof b.string_input_buffer);
    driver.count = c.count;
    // The length asked for is 30000, so the limit on the result cannot come from this argument.
    const char* s = b.input_string(1, 30000, 1);
    EXPECT_EQ(std::strlen(s), c.length) << "count " << c.count;
    // Checks the content as well as the length, so a 'z' left inside the string by a skipped byte
    // is caught.
    EXPECT_EQ(std::string(s), std::string(c.length, 'Q')) << "count " << c.count;
  }
}

}  // namespace
}  // namespace vel
