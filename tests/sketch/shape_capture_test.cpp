// The five captures on the fake driver: exact request sequences (marker
// toggles, writing modes, removal passes), records and the vertex limits.
#include "sketch/shape_capture.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sketch/sketch.hpp"
#include "sketch_script.hpp"

namespace vel::testing {
namespace {

using Lines = std::vector<std::string>;

// Plays scripted keys and positions into run_sketch and compares what reached the fake driver, and
// the saved text, with exact expectations. The script has to be complete, and recording switched
// on where a record is checked, before run_sketch is called. A shape letter starts a capture,
// Return or space accepts a point, and x outside a capture ends the run. A toggle at a point draws
// its marker and a second one there removes it; two-point shapes remove theirs in pick order,
// lines and fills in reverse. concat joins the pieces of such a sequence into one list.
Lines concat(std::initializer_list<Lines> parts) {
  Lines out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

TEST(ShapeCapture, CircleSequenceWithMovesDuringThePicks) {
  SketchFixture s;
  s.record(true);
  // "x" and a shape letter during a pick only move the cursor.
  s.script.at(1, 1, 'c').at(50, 50, 'x').at(60, 60, 'b').at(100, 200, kReturn);
  // Space accepts the second point just as Return accepted the first. This x comes after the
  // circle is finished, so it ends the run instead of moving the cursor.
  s.script.at(300, 250, kSpace).at(0, 0, 'x');
  run_sketch(s.in());
  // The ignored x and b appear only as new starting places, 50,50 and 60,60. The radius is 300 -
  // 100 = 200; the second point's y of 250 shows up in its marker and the closing locator, not in
  // the circle.
  EXPECT_EQ(s.requests(), concat({{"mtype 3", "mscale 0,1000", "locator 16000,16000", "locator 1,1", "locator 50,50",
                                   "locator 60,60"},
                                  toggle(100, 200),
                                  {"locator 100,200"},
                                  toggle(300, 250),
                                  toggle(100, 200),
                                  toggle(300, 250),
                                  {"circle 100,200,300,200,200,0", "locator 300,250"}}));
  EXPECT_EQ(s.saved(), "circle 100,200 200\n");
}

// Before each pick the locator hears what the point is for and the points
// picked before it, right before the pick's first request.
TEST(ShapeCapture, EachPickTellsTheLocatorWhatItIsForAndWhatCameBefore) {
  const struct {
    char key;
    int picks;
    Lines echoes;
  } cases[] = {
      {'c', 2, {"echo 4: ", "echo 4: 100,200"}},
      {'b', 2, {"echo 5: ", "echo 5: 100,200"}},
      {'r', 2, {"echo 6: ", "echo 6: 100,200"}},
      {'l', 3, {"echo 2: ", "echo 2: 100,200", "echo 2: 100,200,300,400"}},
      {'f', 3, {"echo 3: ", "echo 3: 100,200", "echo 3: 100,200,300,400"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    SketchFixture s;
    s.script.at(5, 5, c.key).at(100, 200, kSpace).at(300, 400, c.picks == 2 ? kReturn : kSpace);
    // Moves the cursor in the middle of the third pick: that makes another locator request but
    // must not repeat the echo.
    if (c.picks == 3) s.script.at(7, 7, 'x').at(500, 600, kReturn);
    s.script.at(0, 0, 'x');
    run_sketch(s.in());
    // The command loop announces itself with 1 before and after the capture, and 0 closes the run.
    EXPECT_EQ(s.echoes(), concat({{"echo 1: "}, c.echoes, {"echo 1: ", "echo 0: "}}));
    const Lines all = s.everything();
    for (size_t i = 0; i + 1 < all.size(); ++i) {
      // A prefix test: rfind from position 0 can match only at the start. The closing echo has
      // nothing after it, which is why the loop stops one short.
      if (all[i].rfind("echo", 0) == 0) {
        EXPECT_EQ(all[i + 1].rfind("locator", 0), 0u) << all[i];
      }
    }
  }
}

// The difference is second x minus first, kept in 16 bits with its sign. From -30000 to 30000 it
// is 60000, which wraps to 60000 - 65536 = -5536; from 300 to 100 it stays -200. The y of the
// second point has no part in it, so 5,5 to 5,900 gives 0.
TEST(ShapeCapture, CircleRadiusIsTheWrappedXDifferenceAlone) {
  const struct {
    int cx, cy, px, py;
    int16_t radius;
    const char* record;
  } cases[] = {
      {300, 200, 100, 250, -200, "circle 300,200 -200\n"},
      {5, 5, 5, 900, 0, "circle 5,5 0\n"},
      {-30000, 0, 30000, 7, -5536, "circle -30000,0 -5536\n"},
      {30000, 0, -30000, -3, 5536, "circle 30000,0 5536\n"},
  };
  for (const auto& c : cases) {
    SketchFixture s;
    s.record(true);
    s.script.at(1, 1, 'c').at(c.cx, c.cy, kReturn).at(c.px, c.py, kReturn).at(0, 0, 'x');
    run_sketch(s.in());
    EXPECT_EQ(s.saved(), c.record);
    const auto circles = s.f.driver.with(11, 4);
    ASSERT_EQ(circles.size(), 1u) << c.record;
    EXPECT_EQ(circles[0].ptsin[0], c.cx);
    EXPECT_EQ(circles[0].ptsin[1], c.cy);
    // The centre fills the first two words and the radius is the fifth, as in "circle
    // 100,200,300,200,200,0" above.
    EXPECT_EQ(circles[0].ptsin[4], c.radius) << c.record;
  }
}

TEST(ShapeCapture, LineAndFillRemoveMarkersLastToFirstThenDraw) {
  const struct {
    char key;
    const char* draw;
    const char* record;
  } cases[] = {
      {'l', "polyline 3: 100,200,300,400,500,600", "line 100,200 300,400 500,600 \n"},
      {'f', "fill 3: 100,200,300,400,500,600", "fill 100,200 300,400 500,600 \n"},
  };
  for (const auto& c : cases) {
    SketchFixture s;
    s.record(true);
    s.script.at(5, 5, c.key).at(100, 200, kSpace).at(300, 400, kSpace).at(500, 600, kReturn);
    s.script.at(0, 0, 'x');
    run_sketch(s.in());
    // Space hands the locator the accepted point to go on from. Return ends the capture instead,
    // so the marker at 500,600 is drawn and removed with no locator request between.
    EXPECT_EQ(s.after_entry(), concat({{"locator 16000,16000", "locator 5,5"},
                                       toggle(100, 200),
                                       {"locator 100,200"},
                                       toggle(300, 400),
                                       {"locator 300,400"},
                                       toggle(500, 600),
                                       toggle(500, 600),
                                       toggle(300, 400),
                                       toggle(100, 200),
                                       {c.draw, "locator 500,600"}}))
        << c.key;
    // A captured line or fill keeps the space after its last point, unlike the rectangle, whose
    // record is also a "line".
    EXPECT_EQ(s.saved(), c.record);
  }
}

// A key pressed without moving still accepts a point, and equal points are not merged: space then
// Return at 9,9 gives a fill of two vertices and four toggles, two drawing and two removing.
TEST(ShapeCapture, ReturnStraightAfterTheKeyGivesOneVertexAtThatPosition) {
  SketchFixture s;
  s.record(true);
  s.script.at(7, 8, 'l').stay(kReturn).at(9, 9, 'f').stay(kSpace).stay(kReturn).at(0, 0, 'x');
  run_sketch(s.in());
  EXPECT_EQ(s.after_entry(), concat({{"locator 16000,16000", "locator 7,8"},
                                     toggle(7, 8),
                                     toggle(7, 8),
                                     {"polyline 1: 7,8", "locator 7,8", "locator 9,9"},
                                     toggle(9, 9),
                                     {"locator 9,9"},
                                     toggle(9, 9),
                                     toggle(9, 9),
                                     toggle(9, 9),
                                     {"fill 2: 9,9,9,9", "locator 9,9"}}));
  EXPECT_EQ(s.saved(), "line 7,8 \nfill 9,9 9,9 \n");
}

TEST(ShapeCapture, BarKeepsCornersInPickOrder) {
  SketchFixture s;
  s.record(true);
  // The second corner lies below the first in both coordinates, so sorting them into lowest and
  // highest would show in the request and the record.
  s.script.at(10, 10, 'b').at(300, 400, kReturn).at(100, 200, kSpace).at(0, 0, 'x');
  run_sketch(s.in());
  EXPECT_EQ(s.after_entry(), concat({{"locator 16000,16000", "locator 10,10"},
                                     toggle(300, 400),
                                     {"locator 300,400"},
                                     toggle(100, 200),
                                     toggle(300, 400),
                                     toggle(100, 200),
                                     {"bar 300,400,100,200", "locator 100,200"}}));
  EXPECT_EQ(s.saved(), "bar 300,400 100,200\n");
}

// From x1,y1 the outline goes to x1,y2, then x2,y2, then x2,y1 and back to the start. Two picks on
// one point still give five vertices.
TEST(ShapeCapture, RectangleIsAFiveVertexOutlineInPickOrder) {
  const struct {
    int x1, y1, x2, y2;
    const char* draw;
    const char* record;
  } cases[] = {
      {100, 200, 300, 400, "polyline 5: 100,200,100,400,300,400,300,200,100,200",
       "line 100,200 100,400 300,400 300,200 100,200\n"},
      {300, 400, 100, 200, "polyline 5: 300,400,300,200,100,200,100,400,300,400",
       "line 300,400 300,200 100,200 100,400 300,400\n"},
      {7, 7, 7, 7, "polyline 5: 7,7,7,7,7,7,7,7,7,7", "line 7,7 7,7 7,7 7,7 7,7\n"},
  };
  for (const auto& c : cases) {
    SketchFixture s;
    s.record(true);
    s.script.at(5, 5, 'r').at(c.x1, c.y1, kReturn).at(c.x2, c.y2, kReturn).at(0, 0, 'x');
    run_sketch(s.in());
    const auto at = [](int x, int y) { return "locator " + std::to_string(x) + "," + std::to_string(y); };
    EXPECT_EQ(s.after_entry(), concat({{"locator 16000,16000", "locator 5,5"},
                                       toggle(c.x1, c.y1),
                                       {at(c.x1, c.y1)},
                                       toggle(c.x2, c.y2),
                                       toggle(c.x1, c.y1),
                                       toggle(c.x2, c.y2),
                                       {c.draw, at(c.x2, c.y2)}}));
    EXPECT_EQ(s.saved(), c.record);
  }
}

// Sixty picks with space, then Return: the capture ends on its own at the
// first limit it meets, and everything after it is a plain cursor move.
TEST(ShapeCapture, LongCaptureEndsAtItsLimitWithMatchingRecordAndRequest) {
  struct Point {
    int x, y;
  };
  // A capture goes on only while the widest piece, the 14 characters of "-32768,-32768 ", would
  // still fit in 255. "growing" has 5 + 9*4 + 34*6 = 245 characters after 43 vertices; 245 + 14 =
  // 259 ends it there, although the next real piece of 6 would have fitted.
  const struct {
    const char* name;
    char key;
    const char* word;
    int16_t opcode;
    Point (*point)(int i);
    // The tiny cases meet the other limit, 50 vertices, with only 5 + 50*4 = 205 characters used.
    // "widest" stops at 17, where 5 + 17*14 = 243.
    int vertices;
    // clang-format off
  } cases[] = {
      // 9 pieces of 4 characters, then 6: the record limit comes first.
      {"growing", 'l', "line ", 6, [](int i) { return Point{i, i}; }, 43},
      {"tiny", 'l', "line ", 6, [](int) { return Point{0, 0}; }, 50},
      {"tiny fill", 'f', "fill ", 9, [](int i) { return Point{i % 10, 9 - i % 10}; }, 50},
      {"five digits", 'l', "line ", 6, [](int) { return Point{16000, 16000}; }, 20},
      {"widest", 'f', "fill ", 9, [](int) { return Point{-32768, -32768}; }, 17},
      // 242 characters after 17 vertices: one more widest piece would pass 255.
      {"one short", 'l', "line ", 6,
       [](int i) { return i == 17 ? Point{-32768, 32767} : Point{-32768, -32768}; }, 17},
  };
  // clang-format on
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SketchFixture s;
    s.record(true);
    s.script.at(5, 5, c.key);
    // Points count from 1, as the case functions expect. Sixty is more than the highest limit of
    // 50, so each case has presses left over once its capture has ended.
    for (int i = 1; i <= 60; ++i) s.script.at(c.point(i).x, c.point(i).y, kSpace);
    s.script.at(1, 1, kReturn).at(0, 0, 'x');
    run_sketch(s.in());

    // Record and request words are built from the same points, so a vertex that reached only one
    // of the two is noticed.
    std::string record = c.word;
    std::vector<int16_t> words;
    for (int i = 1; i <= c.vertices; ++i) {
      const Point p = c.point(i);
      record += std::to_string(p.x) + "," + std::to_string(p.y) + " ";
      words.push_back(static_cast<int16_t>(p.x));
      words.push_back(static_cast<int16_t>(p.y));
    }
    EXPECT_LE(record.size(), 255u);
    EXPECT_EQ(s.saved(), record + "\n");
    const auto shapes = s.f.driver.with(c.opcode);
    ASSERT_EQ(shapes.size(), 1u);
    EXPECT_EQ(shapes[0].contrl[1], c.vertices);
    EXPECT_EQ(shapes[0].ptsin, words);

    // Every marker drawn is removed, last to first, before the shape (the
    // locator echoes aside).
    std::vector<RecordedRequest> all;
    for (const auto& r : s.f.driver.requests) {
      // Echoes are dropped so that the fixed steps back from shape_at below land on drawing
      // requests.
      if (!is_locator_echo(r)) all.push_back(r);
    }
    std::vector<std::vector<int16_t>> markers;
    size_t shape_at = 0;
    for (size_t i = 0; i < all.size(); ++i) {
      if (all[i].opcode() == 7) markers.push_back(all[i].ptsin);
      if (all[i].opcode() == c.opcode) shape_at = i;
    }
    // Two per vertex, one drawing and one removing. It has to hold before the loop, which uses
    // half this count to index words.
    ASSERT_EQ(markers.size(), 2u * c.vertices);
    for (size_t i = 0; i < markers.size() / 2; ++i) {
      // The list reads the same both ways, as p1 p2 p3 p3 p2 p1 for three points; the next check
      // ties its first half to the pick order.
      EXPECT_EQ(markers[i], markers[markers.size() - 1 - i]) << i;
      EXPECT_EQ(markers[i], (std::vector<int16_t>{words[2 * i], words[2 * i + 1]})) << i;
    }
    // A toggle ends with request 32, so the marker itself is two places before the shape, and it
    // is the first vertex's, the last to be removed.
    EXPECT_EQ(all[shape_at - 1].opcode(), 32);
    EXPECT_EQ(all[shape_at - 2].opcode(), 7);
    EXPECT_EQ(all[shape_at - 2].ptsin, (std::vector<int16_t>{words[0], words[1]}));
    // The next request is run_sketch's, from the last accepted point.
    ASSERT_GT(all.size(), shape_at + 1);
    EXPECT_EQ(describe(all[shape_at + 1]),
              "locator " + std::to_string(c.point(c.vertices).x) + "," + std::to_string(c.point(c.vertices).y));
  }
}

}  // namespace
}  // namespace vel::testing
