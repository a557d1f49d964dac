// The window view over a window module of the test's own, which counts what
// it is asked to present: what reaches the window, and when.
#include "driver/view/window/window_view.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

// The fake module's window.
struct vel_window {
  int presents = 0;
  const unsigned char* shown = nullptr;  // the indices last presented
};

namespace vel::driver::window {
namespace {

vel_window_api fake_api() {
  vel_window_api api{};
  api.abi = VEL_WINDOW_ABI;
  api.create = [](FILE*) -> vel_window* { return new vel_window; };
  api.destroy = [](vel_window* w) { delete w; };
  api.open = [](vel_window*, int, int, const char*) { return 1; };
  api.close = [](vel_window*) {};
  api.present = [](vel_window* w, const unsigned char* indices, const unsigned int*, int, int, const int*, int,
                   const vel_window_overlay*) {
    ++w->presents;
    w->shown = indices;
  };
  api.next_event = [](vel_window*, vel_window_event*, int) { return 0; };
  api.set_title = [](vel_window*, const char*) {};
  return api;
}

// A picture of its own that has changed as often as another (each surface
// counts its own changes from nought) is still presented: a watch shows its
// last good picture after a failed run's own, which may count the same.
TEST(WindowViewPresents, AnotherPictureWithTheSameCountOfChanges) {
  const vel_window_api api = fake_api();
  vel_window* const window = api.create(stderr);
  WindowView view(api, window, nullptr);
  ASSERT_TRUE(view.open(4, 2));
  uint8_t run[8] = {4, 4, 4, 4, 4, 4, 4, 4};
  uint8_t last_good[8] = {3, 3, 3, 3, 0, 0, 0, 0};
  const uint32_t colors[16] = {0xFFFFFF};
  view.show(Picture{run, colors, 4, 2, 2}, true);
  EXPECT_EQ(window->shown, run);
  view.show(Picture{last_good, colors, 4, 2, 2}, true);
  EXPECT_EQ(window->shown, last_good) << "the last good picture reached the window";
  const int presents = window->presents;
  view.show(Picture{last_good, colors, 4, 2, 2}, true);
  EXPECT_EQ(window->presents, presents) << "the same picture, unchanged, is not presented again";
}

int64_t fake_now_ns = 0;
int64_t fake_clock() { return fake_now_ns; }

// While drawing goes on the window is presented at most once a frame (16 ms
// by the view's clock); what a frame held back goes out at the next flush.
TEST(WindowViewPresents, AtMostOnceAFrameWhileDrawing) {
  const vel_window_api api = fake_api();
  vel_window* const window = api.create(stderr);
  fake_now_ns = 1'000'000'000;
  WindowView view(api, window, nullptr, nullptr, fake_clock);
  ASSERT_TRUE(view.open(4, 2));
  uint8_t indices[8] = {};
  const uint32_t colors[16] = {0xFFFFFF};
  Picture p{indices, colors, 4, 2, 1};
  view.show(p, false);
  EXPECT_EQ(window->presents, 1);
  struct Step {
    int64_t later_ms;
    int presents;
  };
  for (const Step step : {Step{0, 1}, Step{15, 1}, Step{1, 2}, Step{5, 2}}) {
    fake_now_ns += step.later_ms * 1'000'000;
    ++p.changes;
    view.show(p, false);
    EXPECT_EQ(window->presents, step.presents) << "a change " << step.later_ms << " ms later";
  }
  view.flush();
  EXPECT_EQ(window->presents, 3) << "the change held back goes out at the flush";
  view.flush();
  EXPECT_EQ(window->presents, 3) << "and nothing more without one";
}

}  // namespace
}  // namespace vel::driver::window
