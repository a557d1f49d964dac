// The wait of a front end between its lines or runs: a window kept drawn and
// ESC typed in it ending the program, any other view left to the terminal,
// and the descriptors' answer handed back.
#include "cli/front_view.hpp"

#include <unistd.h>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "base/input_keys.hpp"
#include "platform/program_exit.hpp"
#include "support/fake_view.hpp"

namespace vel::cli {
namespace {

using vel::testing::FakeView;

class FrontViewWait : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(pipe(pipe_), 0); }
  void TearDown() override {
    for (int fd : pipe_) ::close(fd);
  }
  FakeView& make(bool window) {
    auto view = std::make_unique<FakeView>();
    FakeView& fake = *view;
    front_ = FrontView(std::move(view), window);
    return fake;
  }
  void ready() { ASSERT_EQ(::write(pipe_[1], "x", 1), 1); }

  int pipe_[2] = {-1, -1};
  FrontView front_;
};

TEST_F(FrontViewWait, AWindowIsDrawnAndItsEventsTakenBeforeTheDescriptorsAnswer) {
  FakeView& view = make(true);
  view.keys("ab");
  view.press(1, 3, 4);
  ready();
  struct pollfd p = {pipe_[0], POLLIN, 0};
  EXPECT_EQ(front_.wait(&p, 1), 1);
  EXPECT_NE(p.revents & POLLIN, 0);
  EXPECT_EQ(view.flushes, 1);
  EXPECT_TRUE(view.events.empty());
}

TEST_F(FrontViewWait, EscapeInTheWindowEndsTheProgramWithNought) {
  FakeView& view = make(true);
  view.key('a');
  view.key(kKeyEscape);
  view.key('b');
  ready();
  struct pollfd p = {pipe_[0], POLLIN, 0};
  try {
    front_.wait(&p, 1);
    FAIL() << "ESC did not end the program";
  } catch (const ProgramExit& exit) {
    EXPECT_EQ(exit.status, 0);
  }
  EXPECT_EQ(view.events.size(), 1u) << "what came after ESC is left";
}

// The terminal view reads the terminal the front end reads its answers from:
// a wait leaves its events where they are, ESC among them.
TEST_F(FrontViewWait, AViewThatIsNoWindowIsLeftAlone) {
  FakeView& view = make(false);
  view.key(kKeyEscape);
  ready();
  struct pollfd p = {pipe_[0], POLLIN, 0};
  EXPECT_EQ(front_.wait(&p, 1), 1);
  EXPECT_EQ(view.flushes, 0);
  EXPECT_EQ(view.events.size(), 1u);
  EXPECT_FALSE(front_.pumped());
}

class RecordingProbe final : public driver::AskingClicks {
 public:
  bool asks(const driver::ViewEvent& e) const override { return e.kind == driver::ViewEvent::Kind::press; }
  void answer(driver::PicturePoint at) override { answered.push_back(at); }
  std::vector<driver::PicturePoint> answered;
};

// Between a watch's runs and at a step's stop, the click that asks is
// answered; the rest of the window's events are taken as before.
TEST_F(FrontViewWait, AClickThatAsksIsAnsweredByTheProbe) {
  FakeView& view = make(true);
  view.key('a');
  view.press(2, 3, 4);
  view.press(2, 5, 6);
  ready();
  RecordingProbe probe;
  struct pollfd p = {pipe_[0], POLLIN, 0};
  EXPECT_EQ(front_.wait(&p, 1, &probe), 1);
  ASSERT_EQ(probe.answered.size(), 2u);
  EXPECT_EQ(probe.answered[1].x, 5);
  EXPECT_EQ(probe.answered[1].y, 6);
  EXPECT_TRUE(view.events.empty());
}

// The test page's window: moves and modifier-less nothing keep it up; a
// key, a named key or a press of any button ends the wait, and what came
// after it is left.
TEST_F(FrontViewWait, AWindowIsKeptUpUntilAKeyOrAClick) {
  using Kind = driver::ViewEvent::Kind;
  const struct {
    const char* name;
    driver::ViewEvent ending;
  } cases[] = {
      {"a key", {.kind = Kind::key, .code = ' '}},
      {"a named key", {.kind = Kind::key, .named = driver::NamedKey::left}},
      {"a left click", {.kind = Kind::press, .button = 1}},
      {"a right click", {.kind = Kind::press, .button = 3}},
      {"closing", {.kind = Kind::close}},
  };
  for (const auto& c : cases) {
    FakeView& view = make(true);
    view.move(1, 1);
    view.events.push_back(driver::ViewEvent{.kind = Kind::key});  // a key that types nothing
    view.events.push_back(c.ending);
    view.key('z');
    front_.wait_for_key_or_click();
    EXPECT_EQ(view.events.size(), 1u) << c.name;
    EXPECT_GE(view.flushes, 1) << c.name;
  }
  make(false).key(' ');
  front_.wait_for_key_or_click();  // no window: at once
}

TEST_F(FrontViewWait, WithoutAViewOnlyTheDescriptorsAreWaitedFor) {
  front_ = FrontView(nullptr, true);
  EXPECT_FALSE(front_.pumped());
  ready();
  struct pollfd p = {pipe_[0], POLLIN, 0};
  EXPECT_EQ(front_.wait(&p, 1), 1);
}

}  // namespace
}  // namespace vel::cli
