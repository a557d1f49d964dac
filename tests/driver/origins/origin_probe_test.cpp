/*
 * Checks the probe that tells which program line drew a pixel, by way of the pixel's origin number
 * and the table that names it. The fixture fills both sides with matching numbers, a fake pixel
 * map and a real table, and catches the answers in a memory stream and in the fake view's titles.
 * One test asks about pixels directly, the other lets idle pick the asking clicks out of the
 * view's queue.
 */
#include "driver/origins/origin_probe.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <utility>

#include "support/fake_view.hpp"

namespace vel::driver {
namespace {

using testing::FakeView;

class FakeOrigins final : public PixelOrigins {
 public:
  uint32_t origin_at(PicturePoint at) const override {
    const auto it = origins.find({at.x, at.y});
    return it != origins.end() ? it->second : OriginTable::kNone;
  }
  std::map<std::pair<int, int>, uint32_t> origins;
};

struct Memory {
  Memory() : file(open_memstream(&text, &size)) {}
  ~Memory() {
    std::fclose(file);
    std::free(text);
  }
  std::string read() {
    std::fflush(file);
    return std::string(text, size);
  }
  // Declared before file: these initialisers must run before open_memstream stores its buffer and
  // length here, or they would wipe them.
  char* text = nullptr;
  size_t size = 0;
  std::FILE* file;
};

struct ProbeTest : ::testing::Test {
  ProbeTest() {
    table.enter_file("g.vel");
    table.enter_line("bar 100,100 2000,2000\n", 7);
    // current() gives the line entered last, so each pixel is marked before the next enter call.
    pixels.origins[{1, 1}] = table.current();
    table.enter_typed("bar 1,1 2,2\n");
    pixels.origins[{2, 2}] = table.current();
    pixels.origins[{3, 3}] = OriginTable::kUnkept;
  }
  FakeView view;
  FakeOrigins pixels;
  OriginTable table;
  Memory err;
  // Declared last, as it is built from the members above.
  OriginProbe probe{view, pixels, table, err.file};
};

TEST_F(ProbeTest, NamesTheFileLineAndTextOrThePrompt) {
  // The lines were entered with a trailing newline, and the answers come without it.
  const struct {
    PicturePoint at;
    const char* said;
  } cases[] = {
      {{1, 1}, "drawn by g.vel:7: bar 100,100 2000,2000"},
      {{2, 2}, "drawn by a line typed at the prompt: bar 1,1 2,2"},
      {{0, 0}, "nothing drawn here since the workstation was opened or cleared"},
      {{3, 3}, "drawn by a line no longer named: more than 1048576 different lines ran"},
  };
  for (const auto& c : cases) EXPECT_EQ(probe.describe(c.at), c.said) << c.at.x;
  probe.answer({1, 1});
  EXPECT_EQ(err.read(), "vel: drawn by g.vel:7: bar 100,100 2000,2000\n");
  ASSERT_FALSE(view.titles.empty());
  EXPECT_EQ(view.titles.back(), "vel: drawn by g.vel:7: bar 100,100 2000,2000");
}

// At the prompt: middle clicks and Ctrl clicks are answered in order, and
// everything else waits in the view as it came.
TEST_F(ProbeTest, IdleAnswersTheAskingClicksAndLeavesTheRest) {
  view.key('a');
  view.press(1, 5, 5);
  view.press(2, 2, 2);
  view.move(4, 4);
  view.events.push_back(ViewEvent{.kind = ViewEvent::Kind::press, .ctrl = true, .button = 1, .at = {1, 1}});
  EXPECT_TRUE(probe.idle());
  EXPECT_EQ(err.read(),
            "vel: drawn by a line typed at the prompt: bar 1,1 2,2\n"
            "vel: drawn by g.vel:7: bar 100,100 2000,2000\n");
  ASSERT_EQ(view.events.size(), 3u);
  EXPECT_EQ(view.events[0].code, 'a');
  EXPECT_EQ(view.events[1].button, 1);
  EXPECT_EQ(view.events[2].kind, ViewEvent::Kind::move);
  // Once the view is closed the middle click is not taken: the three waiting events become four.
  view.closed = true;
  view.press(2, 1, 1);
  EXPECT_FALSE(probe.idle()) << "a closed view ends the reads";
  EXPECT_EQ(view.events.size(), 4u);
}

}  // namespace
}  // namespace vel::driver
