// The events every view keeps: what comes in is handed out in order, taken
// out by kind, forgotten at the start of a request; the pointer follows the
// mouse alone; and a poll looks for what has come before it answers.
#include "driver/view/event_view.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace vel::driver {
namespace {

using Kind = ViewEvent::Kind;

// A view whose input is what the test lays out: each poll brings it in.
class LaidOutView final : public EventView {
 public:
  bool open(int, int) override { return true; }
  void close() override {}
  bool is_open() const override { return true; }
  PictureSize size() const override { return {}; }
  void show(const Picture&, bool) override {}
  void set_crosshair(Crosshair, bool, PicturePoint) override {}
  void flush() override {}
  bool idle() override { return true; }
  void show_echo(const Picture*) override {}
  void set_overlay(const Overlay*) override {}
  void set_title(const char*) override {}
  void wait_event(ViewEvent& e) override { (void)take_next(e); }

  void arrive(const ViewEvent& e) { coming.push_back(e); }
  void take_in_now(const ViewEvent& e) { take_in(e); }

  std::vector<ViewEvent> coming;
  int gathers = 0;

 private:
  void gather() override {
    ++gathers;
    for (const ViewEvent& e : coming) take_in(e);
    coming.clear();
  }
};

ViewEvent key(uint16_t code) { return {.kind = Kind::key, .code = code}; }
ViewEvent move(int x, int y) { return {.kind = Kind::move, .at = {x, y}}; }
ViewEvent press(int x, int y) { return {.kind = Kind::press, .button = 1, .at = {x, y}}; }

TEST(EventView, PollBringsInWhatCameBeforeAnswering) {
  LaidOutView v;
  ViewEvent e;
  EXPECT_FALSE(v.poll_event(e));
  v.arrive(key('a'));
  v.arrive(key('b'));
  ASSERT_TRUE(v.poll_event(e));
  EXPECT_EQ(e.code, 'a');
  ASSERT_TRUE(v.poll_event(e));
  EXPECT_EQ(e.code, 'b');
  EXPECT_FALSE(v.poll_event(e));
  EXPECT_EQ(v.gathers, 4);
}

// take_event reads nothing new, and the events it passes over keep their order.
TEST(EventView, TakeEventTakesTheFirstWantedAndLeavesTheRest) {
  LaidOutView v;
  for (const ViewEvent& e : {key('a'), press(3, 4), key('b'), press(5, 6)}) v.take_in_now(e);
  v.arrive(key('c'));
  ViewEvent e;
  ASSERT_TRUE(v.take_event([](const ViewEvent& x) { return x.kind == Kind::press; }, e));
  EXPECT_EQ(e.at.x, 3);
  EXPECT_FALSE(v.take_event([](const ViewEvent& x) { return x.code == 'c'; }, e));
  EXPECT_EQ(v.gathers, 0);
  std::vector<int> left;
  while (v.poll_event(e)) left.push_back(e.kind == Kind::press ? e.at.x : e.code);
  EXPECT_EQ(left, (std::vector<int>{'a', 'b', 5, 'c'}));
}

TEST(EventView, DiscardForgetsWhatWaits) {
  LaidOutView v;
  v.take_in_now(key('a'));
  v.take_in_now(press(1, 1));
  v.discard_events();
  ViewEvent e;
  EXPECT_FALSE(v.poll_event(e));
  PicturePoint at;
  EXPECT_TRUE(v.pointer(at)) << "the pointer stays where it was seen";
}

TEST(EventView, ThePointerFollowsMovesAndPressesOnly) {
  struct Case {
    std::vector<ViewEvent> events;
    bool seen;
    int x, y;  // where it was seen; -1 left untouched
  };
  const Case cases[] = {
      {{}, false, -1, -1},
      {{key('a')}, false, -1, -1},
      {{move(7, 8)}, true, 7, 8},
      {{move(7, 8), press(2, 3), key('a')}, true, 2, 3},
      {{press(2, 3), move(9, 1)}, true, 9, 1},
  };
  for (const Case& c : cases) {
    LaidOutView v;
    for (const ViewEvent& e : c.events) v.take_in_now(e);
    PicturePoint at{-1, -1};
    EXPECT_EQ(v.pointer(at), c.seen) << c.events.size() << " events";
    EXPECT_EQ(at.x, c.x) << c.events.size() << " events";
    EXPECT_EQ(at.y, c.y) << c.events.size() << " events";
  }
}

// A busy pointer never crowds the keys out: a move after a move replaces it,
// and a full queue keeps the oldest.
TEST(EventView, MovesCloseUpAndAFullQueueKeepsTheOldest) {
  LaidOutView v;
  v.take_in_now(move(1, 1));
  v.take_in_now(move(2, 2));
  v.take_in_now(key('a'));
  v.take_in_now(move(3, 3));
  ViewEvent e;
  ASSERT_TRUE(v.poll_event(e));
  EXPECT_EQ(e.at.x, 2);
  ASSERT_TRUE(v.poll_event(e));
  EXPECT_EQ(e.code, 'a');
  ASSERT_TRUE(v.poll_event(e));
  EXPECT_EQ(e.at.x, 3);

  for (int i = 0; i < 200; ++i) v.take_in_now(key(static_cast<uint16_t>(i)));
  int taken = 0, last = -1;
  while (v.poll_event(e)) {
    EXPECT_EQ(e.code, last + 1);
    last = e.code;
    ++taken;
  }
  EXPECT_GT(taken, 0);
  EXPECT_LT(taken, 200);
}

}  // namespace
}  // namespace vel::driver
