// The window adapter on SDL's dummy video driver, with injected events.
#include <SDL.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "driver/window/window.hpp"
#include "platform/program_exit.hpp"

namespace vel::driver::window {
namespace {

// Checks the input requests of a Window that shows a 64 by 48 surface. Each test queues its SDL
// events first and then makes the request on the same thread, so the key or click that ends a
// request must already be waiting, since nothing could supply it later. Pointer pixels come back
// as coordinates from 0 to 32767 with y counted upwards, taken at the pixel's centre. The display
// choice is tested by itself, without a window.
class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    surface.reset(64, 48);
    window = make_window(DisplayChoice::insist, stderr);
    ASSERT_TRUE(window);
    ASSERT_TRUE(window->open(64, 48));
    window->set_surface(&surface);
    // Drops whatever opening the window queued, so that a request sees only the test's events.
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
  }

  static void key(SDL_Keycode sym, Uint16 mod = 0) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = sym;
    e.key.keysym.mod = mod;
    SDL_PushEvent(&e);
  }
  static void text(const char* t) {
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    std::strncpy(e.text.text, t, sizeof e.text.text - 1);
    SDL_PushEvent(&e);
  }
  static void motion(int x, int y) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.x = x;
    e.motion.y = y;
    SDL_PushEvent(&e);
  }
  static void click(int x, int y, Uint8 button) {
    SDL_Event e{};
    e.type = SDL_MOUSEBUTTONDOWN;
    e.button.button = button;
    e.button.x = x;
    e.button.y = y;
    SDL_PushEvent(&e);
  }

  // Declared before the window, which is given its address: members are destroyed in reverse
  // order, so the surface outlives the window.
  raster::Surface surface;
  std::unique_ptr<Window> window;
};

TEST_F(WindowTest, LocatorEndsWithTheKeyTypedWherePointed) {
  motion(16, 12);
  text("C");
  int16_t x = 16000, y = 16000, k = 0;
  window->request_locator(x, y, k);
  EXPECT_EQ(k, 'C');
  // Pixel column 16 of 64 holds x 8192..8703, row 12 from the top of 48 holds
  // y 23893..24575: the centre of the pixel is reported.
  EXPECT_EQ(x, 8448);
  // Row 12 from the top is row 35 from the bottom, and 35.5 * 32768 / 48 is 24234 once the
  // fraction is dropped.
  EXPECT_EQ(y, 24234);
}

TEST_F(WindowTest, CursorKeysMoveCoarseAndFineAndReturnEnds) {
  key(SDLK_RIGHT);
  key(SDLK_UP, KMOD_LSHIFT);
  key(SDLK_LEFT, KMOD_LSHIFT);
  key(SDLK_LEFT, KMOD_LSHIFT);
  key(SDLK_RETURN);
  int16_t x = 16000, y = 16000, k = 0;
  window->request_locator(x, y, k);
  EXPECT_EQ(k, 13);
  // A plain cursor key moves 1000 and a shifted one 100: x is 16000 + 1000 - 100 - 100, and y is
  // 16000 + 100.
  EXPECT_EQ(x, 16800);
  EXPECT_EQ(y, 16100);
}

TEST_F(WindowTest, ClicksEndTheLocatorAsSpaceAndReturn) {
  for (auto [button, want] : {std::pair{Uint8{SDL_BUTTON_LEFT}, 32}, std::pair{Uint8{SDL_BUTTON_RIGHT}, 13}}) {
    click(0, 47, button);
    int16_t x = 1, y = 1, k = 0;
    window->request_locator(x, y, k);
    EXPECT_EQ(k, want);
    // The bottom left pixel replaces the starting 1, 1: half of 512 is 256, and half of 32768 / 48
    // is 341.
    EXPECT_EQ(x, 256);
    EXPECT_EQ(y, 341);
  }
}

TEST_F(WindowTest, EscapeAndLettersReachTheKeyboardPoll) {
  key(SDLK_ESCAPE);
  text("q");
  // Escape arrives as a key press and q as text, yet both come out in the order typed; 0 says that
  // no key waits.
  EXPECT_EQ(window->take_key(), 27);
  EXPECT_EQ(window->take_key(), 'q');
  EXPECT_EQ(window->take_key(), 0);
}

TEST_F(WindowTest, SampleGivesThePointerAndAWaitingKey) {
  motion(63, 0);
  int16_t x = 0, y = 0, k = 0;
  // Sampling does not wait: it returns false without a key but still fills in the point, here 63.5
  // * 512 and 47.5 * 32768 / 48.
  EXPECT_FALSE(window->sample_locator(x, y, k));
  EXPECT_EQ(x, 32512);
  EXPECT_EQ(y, 32426);
  text("z");
  EXPECT_TRUE(window->sample_locator(x, y, k));
  EXPECT_EQ(k, 'z');
}

TEST_F(WindowTest, StringIsEditedAndCutToItsLength) {
  text("ab");
  key(SDLK_BACKSPACE);
  text("cdef");
  key(SDLK_RETURN);
  unsigned char buf[4];
  const size_t n = window->request_string(buf, true);
  // Backspace leaves "a", the text makes it "acdef", and the four bytes of buf cut that to "acde".
  // The string is built from n, not from a terminator.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), n), "acde");
}

TEST_F(WindowTest, EchoIsDrawnOnACopyNotOnTheRaster) {
  int painted = 0;
  window->set_echo_painter([&](raster::Surface& copy, std::span<const unsigned char> t, int16_t, int16_t) {
    ++painted;
    // Marks the first pixel once there is text, so painting on the raster itself would show in the
    // last check.
    if (!t.empty()) copy.pixels[0] = 1;
  });
  text("x");
  key(SDLK_RETURN);
  unsigned char buf[8];
  EXPECT_EQ(window->request_string(buf, true), 1u);
  EXPECT_GE(painted, 2);
  EXPECT_EQ(surface.pixels[0], 0);
}

TEST_F(WindowTest, ValuatorStepsAndChoiceTakesFunctionKeys) {
  key(SDLK_UP);
  key(SDLK_UP, KMOD_LSHIFT);
  key(SDLK_DOWN, KMOD_RSHIFT);
  key(SDLK_RIGHT);
  key(SDLK_RETURN);
  int16_t v = 50;
  window->request_valuator(v);
  // The two shifted steps cancel out, and the plain Up and Right together add 20 to 50.
  EXPECT_EQ(v, 70);
  v = 500;
  key(SDLK_UP);
  key(SDLK_RETURN);
  window->request_valuator(v);
  EXPECT_EQ(v, 100) << "kept within 1..100";

  text("5");
  key(SDLK_F3);
  int16_t c = 0;
  window->request_choice(c);
  // The typed digit does not end the request; F3 does, and gives its own number.
  EXPECT_EQ(c, 3);
}

TEST_F(WindowTest, ClosingTheWindowEndsTheProgram) {
  SDL_Event e{};
  e.type = SDL_QUIT;
  SDL_PushEvent(&e);
  try {
    window->flush();
    FAIL() << "no exit";
  } catch (const ProgramExit& exit) {
    EXPECT_EQ(exit.status, 0);
  }
}

// The first argument, when given, decides alone: "none" wins over a display and "window" insists
// without one. When it is null, a display in either of the others gives automatic.
TEST(DisplayChoice, FromTheEnvironment) {
  EXPECT_EQ(display_choice(nullptr, nullptr, nullptr), DisplayChoice::none);
  EXPECT_EQ(display_choice(nullptr, ":0", nullptr), DisplayChoice::automatic);
  EXPECT_EQ(display_choice(nullptr, "", "wayland-0"), DisplayChoice::automatic);
  EXPECT_EQ(display_choice("none", ":0", nullptr), DisplayChoice::none);
  EXPECT_EQ(display_choice("window", nullptr, nullptr), DisplayChoice::insist);
}

}  // namespace
}  // namespace vel::driver::window
