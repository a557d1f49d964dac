// The wait of a front end between its lines or runs: a window kept drawn and
// ESC typed in it ending the program, any other view left to the terminal,
// and the descriptors' answer handed back.
#include "cli/front_view.hpp"

#include <unistd.h>

#include <gtest/gtest.h>

#include <memory>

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
  EXPECT_FALSE(front_.window());
}

TEST_F(FrontViewWait, WithoutAViewOnlyTheDescriptorsAreWaitedFor) {
  front_ = FrontView(nullptr, true);
  EXPECT_FALSE(front_.window());
  ready();
  struct pollfd p = {pipe_[0], POLLIN, 0};
  EXPECT_EQ(front_.wait(&p, 1), 1);
}

}  // namespace
}  // namespace vel::cli
