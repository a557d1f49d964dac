// The terminal view on an in-memory terminal: what it writes and when, and
// the events it makes of the bytes a pipe brings.
#include "driver/view/terminal/terminal_view.hpp"

#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "driver/view/terminal/chafa_encoder.hpp"
#include "platform/program_exit.hpp"

namespace vel::driver::terminal {
namespace {

constexpr uint32_t kColors[kPictureColors] = {0xFFFFFF, 0x000000, 0xFF0000, 0x00FF00, 0x0000FF, 0x00FFFF,
                                              0xFFFF00, 0xFF00FF, 0xC0C0C0, 0x808080, 0x800000, 0x008000,
                                              0x000080, 0x008080, 0x808000, 0x800080};
constexpr int kWidth = 64, kHeight = 48;

class TerminalViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    if (!load_chafa(why)) GTEST_SKIP() << why;
    out_ = open_memstream(&buffer_, &size_);
    ASSERT_EQ(pipe(keys_), 0);
    indices_.assign(kWidth * kHeight, 2);  // red all over
    picture_ = {indices_.data(), kColors, kWidth, kHeight, 1};
  }
  void TearDown() override {
    view_.reset();
    if (out_ != nullptr) std::fclose(out_);
    std::free(buffer_);
    for (int fd : keys_) {
      if (fd >= 0) ::close(fd);
    }
  }

  TerminalView& view(Format format = Format::symbols) {
    TerminalSetup setup;
    setup.out = out_;
    setup.input = keys_[0];
    setup.format = format;
    setup.assumed = {24, 80, 0, 0};
    view_ = std::make_unique<TerminalView>(setup);
    view_->open(kWidth, kHeight);
    return *view_;
  }
  // What the view wrote since the last call.
  std::string written() {
    std::fflush(out_);
    const std::string all(buffer_, size_);
    std::string fresh = all.substr(seen_);
    seen_ = all.size();
    return fresh;
  }
  void type(const std::string& bytes) {
    ASSERT_EQ(::write(keys_[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  void change() { ++picture_.changes; }

  std::FILE* out_ = nullptr;
  char* buffer_ = nullptr;
  size_t size_ = 0, seen_ = 0;
  int keys_[2] = {-1, -1};
  std::vector<uint8_t> indices_;
  Picture picture_;
  std::unique_ptr<TerminalView> view_;
};

// The first picture: the screen scrolled clear, the console's rows set apart
// under the picture's 17 and the status row, the picture in red, and the
// cursor back in the console.
TEST_F(TerminalViewTest, FirstPictureSetsTheConsoleUnderIt) {
  TerminalView& v = view();
  v.show(picture_, true);
  const std::string out = written();
  EXPECT_TRUE(out.starts_with("\x1b[999;1H\n\n")) << out.substr(0, 20);
  EXPECT_NE(out.find("\x1b[19;24r\x1b[19;1H\x1b"
                     "7"),
            std::string::npos);
  EXPECT_NE(out.find("\x1b[1;1H"), std::string::npos);
  EXPECT_NE(out.find("\x1b[17;1H"), std::string::npos);
  EXPECT_EQ(out.find("\x1b[18;1H\x1b[0m"), std::string::npos);  // no 18th row of picture
  EXPECT_TRUE(out.find("\x1b[91m") != std::string::npos || out.find("101m") != std::string::npos);
  EXPECT_TRUE(
      out.ends_with("\x1b"
                    "8"))
      << out.substr(out.size() - 10);
}

// Primitives only hand the picture over; an update draws it, at most once a
// frame.
TEST_F(TerminalViewTest, DrawnAtAnUpdateNotPerPrimitive) {
  TerminalView& v = view();
  v.show(picture_, true);
  written();
  for (int i = 0; i < 100; ++i) {
    change();
    v.show(picture_, false);
  }
  EXPECT_EQ(written(), "");
  const auto start = std::chrono::steady_clock::now();
  v.show(picture_, true);
  EXPECT_NE(written(), "");
  change();
  v.show(picture_, true);
  EXPECT_NE(written(), "");
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(20));
  v.show(picture_, true);  // nothing changed
  EXPECT_EQ(written(), "");
}

TEST_F(TerminalViewTest, TitleOnTheStatusRow) {
  TerminalView& v = view();
  v.show(picture_, true);
  written();
  v.set_title("vel: value 5\x01");
  EXPECT_EQ(written(),
            "\x1b"
            "7\x1b[18;1H\x1b[2Kvel: value 5?\x1b"
            "8");
}

// A crosshair inverts the red under it into cyan.
TEST_F(TerminalViewTest, CrosshairOverThePicture) {
  TerminalView& v = view();
  v.show(picture_, true);
  EXPECT_EQ(written().find("96m"), std::string::npos);
  v.set_crosshair(Crosshair::locator, true, {32, 24});
  const std::string out = written();
  EXPECT_TRUE(out.find("\x1b[96m") != std::string::npos || out.find("106m") != std::string::npos) << out;
}

// Closing gives the console the whole terminal back; the picture stays.
TEST_F(TerminalViewTest, ClosingGivesTheTerminalBack) {
  TerminalView& v = view();
  v.show(picture_, true);
  written();
  v.close();
  EXPECT_EQ(written(),
            "\x1b"
            "7\x1b[r\x1b"
            "8");
  v.close();
  EXPECT_EQ(written(), "");
}

TEST_F(TerminalViewTest, EventsFromTheTerminal) {
  TerminalView& v = view();
  v.show(picture_, true);
  ViewEvent e;
  EXPECT_FALSE(v.poll_event(e));
  // Up, x, Return, a click in the cell at column 3, row 2 of the 45 x 17 cells.
  type("\x1b[Ax\r\x1b[<0;3;2M");
  v.wait_event(e);
  EXPECT_EQ(e.named, NamedKey::up);
  v.wait_event(e);
  EXPECT_EQ(e.code, 'x');
  ASSERT_TRUE(v.poll_event(e));
  EXPECT_EQ(e.code, 13);
  v.wait_event(e);
  EXPECT_EQ(e.kind, ViewEvent::Kind::press);
  EXPECT_EQ(e.button, 1);
  EXPECT_EQ(e.at.x, 5 * kWidth / (2 * 45));
  EXPECT_EQ(e.at.y, 3 * kHeight / (2 * 17));
  PicturePoint at;
  ASSERT_TRUE(v.pointer(at));
  EXPECT_EQ(at.x, e.at.x);
  // A click beside the picture is nobody's; drags merge into the last.
  type("\x1b[<0;70;2M\x1b[<32;1;1M\x1b[<32;2;1M\x1b[<32;3;1M");
  v.wait_event(e);
  EXPECT_EQ(e.kind, ViewEvent::Kind::move);
  EXPECT_EQ(e.at.x, 5 * kWidth / (2 * 45));
  EXPECT_FALSE(v.poll_event(e));
}

// An ESC with nothing after it is the Escape key once the rest of a
// sequence has had time to come; a sequence split across reads is one key.
TEST_F(TerminalViewTest, EscapeAndSplitSequences) {
  TerminalView& v = view();
  v.show(picture_, true);
  ViewEvent e;
  type("\x1b");
  v.wait_event(e);
  EXPECT_EQ(e.code, 27);
  type("\x1b[1;");
  EXPECT_FALSE(v.poll_event(e));
  type("2C");
  v.wait_event(e);
  EXPECT_EQ(e.named, NamedKey::right);
  EXPECT_TRUE(e.shift);
}

TEST_F(TerminalViewTest, EventsBeforeARequestAreForgotten) {
  TerminalView& v = view();
  v.show(picture_, true);
  type("ab");
  ViewEvent e;
  ASSERT_TRUE(v.poll_event(e));
  v.discard_events();
  EXPECT_FALSE(v.poll_event(e));
}

// The terminal gone, a wait ends the program as closing the window does.
TEST_F(TerminalViewTest, TerminalGoneEndsTheProgram) {
  TerminalView& v = view();
  v.show(picture_, true);
  ::close(keys_[1]);
  keys_[1] = -1;
  ViewEvent e;
  try {
    v.wait_event(e);
    FAIL() << "the wait came back";
  } catch (const ProgramExit& exit) {
    EXPECT_EQ(exit.status, 0);
  }
}

// Without a terminal to read, input requests go to the next source.
TEST_F(TerminalViewTest, OpenForInputOnlyWithATerminal) {
  TerminalSetup setup;
  setup.out = out_;
  TerminalView v(setup);
  v.open(kWidth, kHeight);
  EXPECT_FALSE(v.is_open());
  EXPECT_TRUE(view().is_open());
}

TEST_F(TerminalViewTest, SixelImageAtTheTopLeft) {
  TerminalView& v = view(Format::sixel);
  v.show(picture_, true);
  const std::string out = written();
  const size_t image = out.find("\x1b[1;1H\x1bP");
  ASSERT_NE(image, std::string::npos);
  EXPECT_NE(out.find("\"1;1;450;336", image), std::string::npos);  // 45 x 17 cells of 10 x 20, in bands of 6
}

}  // namespace
}  // namespace vel::driver::terminal
