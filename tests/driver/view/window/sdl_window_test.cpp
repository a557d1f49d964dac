// The window view on SDL's dummy video driver, with events injected into the
// SDL the window module uses: what each becomes for the program.
#include <SDL.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "driver/view/window/window_view.hpp"
#include "platform/program_exit.hpp"

namespace vel::driver::window {
namespace {

// Pushes real SDL events into the queue and checks what the view makes of them, using the dummy
// driver so that no display is needed. The static helpers build and queue events, and next() polls
// the view for them in order. The queue belongs to the whole process, so the fixture empties it
// once the window is open. The presentation tests check only that shapes outside the picture can
// be shown, and the last two what a close does to idle() and flush().
class WindowViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // SDL reads this when its video subsystem starts, so it has to be set before the view is made
    // and opened.
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    view = make_window_view(DisplayDecision{.view = ViewKind::window, .insisted = true}, stderr);
    ASSERT_TRUE(view);
    ASSERT_TRUE(view->open(64, 48));
    // Opening a window can queue events of SDL's own, which the first next() would otherwise meet.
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
    // At most size - 1 bytes are copied into a zeroed event, so the text stays terminated even
    // when it is cut.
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
  ViewEvent next() {
    ViewEvent e;
    // This check is not fatal: with nothing waiting, the caller goes on with a default event.
    EXPECT_TRUE(view->poll_event(e));
    return e;
  }

  std::unique_ptr<View> view;
};

TEST_F(WindowViewTest, KeysArriveWithTheirCodesOrNames) {
  key(SDLK_RETURN);
  key(SDLK_ESCAPE);
  key(SDLK_BACKSPACE);
  key(SDLK_TAB);
  key(SDLK_DELETE);
  key(SDLK_a);  // its character comes as text
  text("qZ");
  key(SDLK_c, KMOD_LCTRL);
  key(SDLK_LEFT, KMOD_LSHIFT);
  key(SDLK_DOWN);
  key(SDLK_F1);
  key(SDLK_F10);
  // Eight pushes give eight codes: SDLK_a gives none and "qZ" gives two. Ctrl+C is 3, as c is the
  // third letter.
  const uint16_t codes[] = {13, 27, 8, 9, 127, 'q', 'Z', 3};
  for (uint16_t c : codes) {
    const ViewEvent e = next();
    EXPECT_EQ(e.kind, ViewEvent::Kind::key);
    EXPECT_EQ(e.code, c);
  }
  const ViewEvent left = next();
  EXPECT_EQ(left.named, NamedKey::left);
  EXPECT_TRUE(left.shift);
  EXPECT_EQ(next().named, NamedKey::down);
  EXPECT_EQ(next().named, NamedKey::f1);
  EXPECT_EQ(next().named, NamedKey::f10);
  ViewEvent none;
  EXPECT_FALSE(view->poll_event(none));
}

TEST_F(WindowViewTest, MovesMergeClicksKeepTheirButtonAndThePointerIsKept) {
  PicturePoint p;
  EXPECT_FALSE(view->pointer(p));
  motion(1, 2);
  motion(16, 12);
  click(5, 6, SDL_BUTTON_MIDDLE);
  click(7, 8, SDL_BUTTON_RIGHT);
  // The two motions come out as one event holding the later point, and (1, 2) is never seen.
  const ViewEvent move = next();
  EXPECT_EQ(move.kind, ViewEvent::Kind::move);
  EXPECT_EQ(move.at.x, 16);
  EXPECT_EQ(move.at.y, 12);
  const ViewEvent middle = next();
  EXPECT_EQ(middle.kind, ViewEvent::Kind::press);
  // The numbers are SDL's own: left 1, middle 2, right 3.
  EXPECT_EQ(middle.button, 2);
  EXPECT_EQ(next().button, 3);
  // A click moves the kept pointer too: the last motion was to (16, 12), but the right click at
  // (7, 8) came after it.
  ASSERT_TRUE(view->pointer(p));
  EXPECT_EQ(p.x, 7);
  EXPECT_EQ(p.y, 8);
}

TEST_F(WindowViewTest, DiscardedEventsAreGone) {
  text("abc");
  view->flush();
  view->discard_events();
  text("d");
  EXPECT_EQ(next().code, 'd');
}

TEST_F(WindowViewTest, CrosshairsBeyondThePictureAndStaleSizesArePresentedSafely) {
  uint8_t indices[64 * 48] = {};
  indices[5] = 2;
  const uint32_t colors[16] = {0xFFFFFF, 0, 0xFF0000};
  view->show(Picture{indices, colors, 64, 48, 1}, true);
  view->set_crosshair(Crosshair::locator, true, {10, 10});
  view->set_crosshair(Crosshair::cursor, true, {-3, 500});  // beyond the picture: nothing to draw
  const Picture echo{indices, colors, 64, 48, 2};
  view->show_echo(&echo);
  view->show_echo(nullptr);
  view->show(Picture{indices, colors, 32, 32, 3}, true);  // a stale size is not presented
  view->flush();
  // The pixels are not inspected; the test passes when the calls return.
  SUCCEED();
}

// An overlay of every kind, crossing the crosshair and reaching far beyond
// the picture, is drawn without stepping outside it.
TEST_F(WindowViewTest, OverlaysBeyondThePictureArePresentedSafely) {
  uint8_t indices[64 * 48] = {};
  const uint32_t colors[16] = {0xFFFFFF, 0};
  view->show(Picture{indices, colors, 64, 48, 1}, true);
  Overlay o;
  o.path[0] = {-64, -48};
  o.path[1] = {10, 10};
  o.path[2] = {127, 95};
  o.vertices = 3;
  o.closed = true;
  o.circle = true;
  // With radius 64 the circle spans x -4 to 124 and y -59 to 69, so it crosses all four edges of
  // the 64 by 48 picture.
  o.centre = {60, 5};
  o.radius = 64;
  view->set_overlay(&o);
  view->set_crosshair(Crosshair::locator, true, {10, 10});
  o.vertices = 1;
  o.radius = 0;
  view->set_overlay(&o);
  view->set_crosshair(Crosshair::locator, true, {11, 10});
  view->set_overlay(nullptr);
  view->set_crosshair(Crosshair::locator, false, {});
  view->flush();
  SUCCEED();
}

// At the prompt the close is only reported: the line editor's read is under
// way, and nothing may be thrown through it.
TEST_F(WindowViewTest, IdleReportsTheCloseWithoutEndingTheProgram) {
  EXPECT_TRUE(view->idle());
  SDL_Event e{};
  e.type = SDL_QUIT;
  SDL_PushEvent(&e);
  // One quit event is pushed but two idle() calls must report it, so the close has to outlast the
  // call that first sees it.
  EXPECT_FALSE(view->idle());
  EXPECT_FALSE(view->idle()) << "and stays closed";
  EXPECT_THROW(view->flush(), ProgramExit) << "the next call from the program ends it";
}

TEST_F(WindowViewTest, ClosingTheWindowEndsTheProgram) {
  SDL_Event e{};
  e.type = SDL_QUIT;
  SDL_PushEvent(&e);
  // Caught by hand because the status is checked as well; FAIL() is reached only if flush()
  // returns.
  try {
    view->flush();
    FAIL() << "no exit";
  } catch (const ProgramExit& exit) {
    EXPECT_EQ(exit.status, 0);
  }
}

}  // namespace
}  // namespace vel::driver::window
