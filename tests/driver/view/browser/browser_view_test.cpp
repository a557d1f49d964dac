// The browser view over a module of the test's own (fake_browser_module.hpp):
// the frames its thread publishes read back as a page would, the state it
// sends, and the pages' messages it takes in.
#include "driver/view/browser/browser_view.hpp"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "driver/view/browser/fake_browser_module.hpp"
#include "driver/view/browser/frame_reader.hpp"
#include "platform/program_exit.hpp"
#include "support/temp_dir.hpp"
#include "support/wait_until.hpp"

namespace vel::driver::browser {
namespace {

using testing::Said;

// Time stands still in these tests unless later_ms moves it, so a throttle can be checked to the
// millisecond without sleeping. The value is shared by the whole program, and the fixture's
// constructor sets it back to one second for each of its tests.
int64_t fake_now_ns = 0;
int64_t fake_clock() { return fake_now_ns; }
void later_ms(int ms) { fake_now_ns += int64_t{ms} * 1'000'000; }

// States are compared as whole strings, so the order of the members and the lack of spaces are
// part of what is checked.
constexpr const char* kNoState = "{\"status\":\"vel\",\"cross\":[],\"overlay\":null,\"downloads\":[],\"ended\":false}";

// A workstation's picture of 8 x 4 pixels.
struct Drawing {
  // Each pixel is an index into colors: 0 is black, 1 white and 2 red. A new drawing is all black.
  uint8_t pixels[32] = {};
  uint32_t colors[kPictureColors] = {0x000000, 0xFFFFFF, 0xFF0000};
  // The picture points into this object's own arrays, so a copied Drawing would still show the
  // pixels of the one it was copied from.
  Picture picture{pixels, colors, 8, 4, 1};
  // Takes an index from 0 to 31 and does not check it. The change count goes up with each write,
  // so a picture drawn on no longer has the count it was last shown with.
  void draw(int i, uint8_t colour) {
    pixels[i] = colour;
    ++picture.changes;
  }
  std::vector<uint8_t> indices() const { return {pixels, pixels + 32}; }
};

// Gives each test a started view and the fake server behind it. The tests call the view as the
// program would, send messages as a page through server_, and read back what the server recorded.
class BrowserViewTest : public ::testing::Test {
 protected:
  BrowserViewTest() {
    fake_now_ns = 1'000'000'000;
    view_ = std::make_unique<BrowserView>(api_, err_.stream(), hints_.stream(), fake_clock);
    int port = 0;
    // The checks here are EXPECT because ASSERT returns from the function on failure, which a
    // constructor does not allow. The port is an out value: the address asks for none in
    // particular, and the fake reports 40123.
    EXPECT_TRUE(view_->start(ListenAddress{}, "t0ken", "/the/page", nullptr, &port));
    EXPECT_EQ(port, 40123);
    // Starting the view is what makes the server, so it can be fetched only after start.
    server_ = testing::last_server();
  }
  ~BrowserViewTest() override {
    // The view goes first because its end still calls into the server. Where a test has already
    // reset it, this does nothing.
    view_.reset();
    delete server_;
  }

  // The picture a page holds that took every frame from the first, each
  // delta onto the frame before it.
  ::testing::AssertionResult page_picture(PagePicture& page) const {
    // Replays the recorded frames and checks their numbering on the way. Frames must count up from
    // 1 without a gap: 1, 2, a key alone, 3 passes, while 1, 3 fails with "frame 3 after 1".
    return server_->with([&](const vel_browser& b) -> ::testing::AssertionResult {
      uint32_t seq = 0;
      for (const vel_browser::Frame& f : b.frames) {
        if (f.delta.empty()) continue;  // a key for a page that asked
        if (f.seq != seq + 1) return ::testing::AssertionFailure() << "frame " << f.seq << " after " << seq;
        // A frame that carries both forms is a whole picture, so a page that was following and one
        // that starts here must get the same bytes.
        if (!f.key.empty() && f.key != f.delta) return ::testing::AssertionFailure() << "a key unlike its frame";
        if (auto r = apply_frame(f.delta, page); !r) return r;
        seq = f.seq;
      }
      return ::testing::AssertionSuccess();
    });
  }
  // Waits for the pages to hold these pixels.
  bool page_shows(const std::vector<uint8_t>& indices) const {
    return vel::testing::wait_until([&] {
      // Each try replays from the first frame into an empty page, since deltas applied a second
      // time to a page already built would not be a true replay.
      PagePicture page;
      return page_picture(page) && page.picture.indices == indices;
    });
  }
  // Counts the keys sent to pages that asked as well as the new frames.
  size_t frames() const {
    return server_->with([](const vel_browser& b) { return b.frames.size(); });
  }
  // Gives an empty string before the first state, which equals none of the JSON texts the tests
  // expect.
  std::string last_state() const {
    return server_->with([](const vel_browser& b) { return b.states.empty() ? std::string() : b.states.back(); });
  }
  // The picture at the latest frame, once the frame thread has published
  // everything handed to it: it takes what was handed in the same turn as it
  // answers a page that asks for the whole picture.
  std::vector<uint8_t> settled_picture() const {
    // The count is taken before asking, so that a frame already there cannot pass for the answer.
    // The wait needs both signs: the request cleared and a frame added.
    const size_t before = frames();
    server_->ask_for_key();
    EXPECT_TRUE(vel::testing::wait_until(
        [&] { return server_->with([&](const vel_browser& b) { return !b.wants_key && b.frames.size() > before; }); }));
    // The key alone must rebuild the picture on a page that holds nothing, so no earlier frame is
    // needed here.
    const std::vector<uint8_t> key = server_->with([](const vel_browser& b) { return b.frames.back().key; });
    PagePicture page;
    EXPECT_TRUE(apply_frame(key, page));
    return page.picture.indices;
  }
  // Polls, because the state is sent some time after the call that changed it. It also passes if
  // the state was already the expected one.
  bool state_is(const std::string& json) const {
    return vel::testing::wait_until([&] { return last_state() == json; });
  }

  vel_browser_api api_ = testing::fake_browser_api();
  Said err_, hints_;
  // Declared after the api and the streams it was built with, so that it would also be destroyed
  // before them.
  std::unique_ptr<BrowserView> view_;
  // Owned by the fixture and not by the view, so a test can still read what was recorded after the
  // view has gone.
  vel_browser* server_ = nullptr;
};

// Drawing hands its picture to the frame thread at most 30 times a second,
// by the view's clock, and what a frame held back goes out at the flush.
TEST_F(BrowserViewTest, FramesAreThrottledWhileDrawing) {
  Drawing d;
  ASSERT_TRUE(view_->open(8, 4));
  // With true the picture goes out at once, whatever the clock says; with false it is subject to
  // the throttle.
  view_->show(d.picture, true);
  ASSERT_TRUE(page_shows(d.indices())) << "a picture shown at once";
  // Holds what the pages should have, which stays behind the drawing while changes are held back.
  std::vector<uint8_t> sent = d.indices();
  struct Step {
    int later_ms;
    bool sent;
  };
  int i = 0;
  // At 30 a second a frame lasts about 33 ms. Counted from the last picture sent, the steps fall
  // at 0, 15 and 34 ms, where the third is sent, and then at 5 and 35 ms, where the last is sent.
  for (const Step step : {Step{0, false}, Step{15, false}, Step{19, true}, Step{5, false}, Step{30, true}}) {
    later_ms(step.later_ms);
    d.draw(i++, 2);
    view_->show(d.picture, false);
    if (step.sent) sent = d.indices();
    // Asking for the whole picture shows that a change was held back without waiting to see
    // whether a frame still comes.
    EXPECT_EQ(settled_picture(), sent) << "a change " << step.later_ms << " ms later";
  }
  // The clock has not moved since the last step was sent, so this change is held back until the
  // flush.
  d.draw(i, 2);
  view_->show(d.picture, false);
  view_->flush();
  EXPECT_EQ(settled_picture(), d.indices()) << "the flush sends what was held back";
}

// A page that asks for the whole picture is sent the one at the latest
// frame, without a new frame.
TEST_F(BrowserViewTest, APageThatAsksIsSentTheWholePicture) {
  Drawing d;
  ASSERT_TRUE(view_->open(8, 4));
  view_->show(d.picture, true);
  ASSERT_TRUE(page_shows(d.indices()));
  d.draw(7, 1);
  // No time has passed since the first picture, so this one gets through only because it is shown
  // with true.
  view_->show(d.picture, true);
  ASSERT_TRUE(page_shows(d.indices()));
  server_->ask_for_key();
  // Here the wait is for the request to be cleared; the last frame recorded is then the answer,
  // with no drawing going on to add another.
  ASSERT_TRUE(
      vel::testing::wait_until([&] { return server_->with([](const vel_browser& b) { return !b.wants_key; }); }));
  const vel_browser::Frame key = server_->with([](const vel_browser& b) { return b.frames.back(); });
  // Two pictures were shown, so the latest frame is 2. The answer repeats that number, and its
  // empty delta lets pages that are up to date pass over it.
  EXPECT_EQ(key.seq, 2u);
  EXPECT_TRUE(key.delta.empty());
  PagePicture page;
  ASSERT_TRUE(apply_frame(key.key, page));
  EXPECT_EQ(page.picture.indices, d.indices());
  // The key brings the colours as well as the pixels, since a page that starts from it has no
  // palette yet.
  EXPECT_EQ(page.picture.colors[1], 0xFFFFFFu);
}

// Typed text is echoed over a copy of the picture, which the pages are shown
// while it is set.
TEST_F(BrowserViewTest, TheEchoReplacesThePicture) {
  Drawing d, echo;
  echo.draw(0, 2);
  echo.draw(1, 2);
  ASSERT_TRUE(view_->open(8, 4));
  view_->show(d.picture, true);
  // The clock stands still after the picture was shown, so the flush is what brings the echo out
  // without a wait.
  view_->show_echo(&echo.picture);
  view_->flush();
  EXPECT_TRUE(page_shows(echo.indices()));
  // The picture is not shown again after this: the view itself must go back to the one it had
  // before the echo.
  view_->show_echo(nullptr);
  view_->flush();
  EXPECT_TRUE(page_shows(d.indices()));
}

// A picture opened at another size starts every page afresh.
TEST_F(BrowserViewTest, AnotherSizeIsTheWholePicture) {
  Drawing d;
  ASSERT_TRUE(view_->open(8, 4));
  view_->show(d.picture, true);
  ASSERT_TRUE(page_shows(d.indices()));
  // Six pixels where the page held 32. The replay in page_shows runs over both sizes, so the frame
  // after the change must stand on its own and not be a difference from the 8 x 4 picture.
  uint8_t wide[3 * 2] = {1, 2, 0, 2, 1, 0};
  ASSERT_TRUE(view_->open(3, 2));
  view_->show(Picture{wide, d.colors, 3, 2, 1}, true);
  EXPECT_TRUE(page_shows({wide, wide + 6}));
}

// No picture is opened here, so this also checks that the state goes out without one.
TEST_F(BrowserViewTest, TheStateFollowsTitleCrosshairsAndOverlay) {
  view_->set_title("vel: locator: move, click or press a key");
  view_->flush();
  EXPECT_TRUE(state_is(
      "{\"status\":\"vel: locator: move, click or press a key\",\"cross\":[],\"overlay\":null,\"downloads\":[],"
      "\"ended\":false}"));
  Overlay o;
  // Two vertices come out as one flat list of x and y, [1,2,3,-4], and the circle as its centre
  // followed by its radius, [7,8,9].
  o.vertices = 2;
  o.path[0] = {1, 2};
  o.path[1] = {3, -4};
  o.closed = true;
  o.circle = true;
  o.centre = {7, 8};
  o.radius = 9;
  view_->set_overlay(&o);
  view_->set_crosshair(Crosshair::locator, true, {3, 4});
  view_->set_crosshair(Crosshair::cursor, true, {5, 6});
  view_->flush();
  EXPECT_TRUE(state_is(
      "{\"status\":\"vel: locator: move, click or press a key\",\"cross\":[[3,4],[5,6]],"
      "\"overlay\":{\"path\":[1,2,3,-4],\"closed\":true,\"circle\":[7,8,9]},\"downloads\":[],\"ended\":false}"));
  view_->set_overlay(nullptr);
  // Taking away the locator's crosshair must leave the cursor's, so the list shrinks from
  // [[3,4],[5,6]] to [[5,6]].
  view_->set_crosshair(Crosshair::locator, false, {});
  view_->set_title("vel");
  view_->flush();
  EXPECT_TRUE(state_is("{\"status\":\"vel\",\"cross\":[[5,6]],\"overlay\":null,\"downloads\":[],\"ended\":false}"));
  // Three titles have been set by now, but the hints hold one line: the plain "vel" adds none, and
  // a second locator title is of a kind already said.
  view_->set_title("vel: locator: again");
  EXPECT_EQ(hints_.text(), "vel: locator: move, click or press a key\n") << "each kind of title is said once";
}

// A crosshair that follows the pointer sends its state with the frames, not
// at every move.
TEST_F(BrowserViewTest, TheStateIsThrottledWithTheFrames) {
  Drawing d;
  ASSERT_TRUE(view_->open(8, 4));
  view_->show(d.picture, true);
  // Called for its waiting and not for its result: once the frame thread has answered, the state
  // can be read directly, even to check that it has not changed.
  settled_picture();
  ASSERT_EQ(last_state(), kNoState);
  const std::string at_1 = "{\"status\":\"vel\",\"cross\":[[1,1]],\"overlay\":null,\"downloads\":[],\"ended\":false}";
  const std::string at_2 = "{\"status\":\"vel\",\"cross\":[[2,2]],\"overlay\":null,\"downloads\":[],\"ended\":false}";
  // 40 ms is more than a frame's 33 ms, so the move is sent without a flush. The next one comes 10
  // ms later and has to wait.
  later_ms(40);
  view_->set_crosshair(Crosshair::locator, true, {1, 1});
  settled_picture();
  EXPECT_EQ(last_state(), at_1) << "a frame's time after the last";
  later_ms(10);
  view_->set_crosshair(Crosshair::locator, true, {2, 2});
  settled_picture();
  EXPECT_EQ(last_state(), at_1) << "held back within the frame";
  view_->flush();
  settled_picture();
  EXPECT_EQ(last_state(), at_2) << "and sent at the flush";
}

// The pages' events come in the order sent, their lines go to the session,
// and a move moves the pointer.
TEST_F(BrowserViewTest, PageMessagesBecomeEventsAndLines) {
  ASSERT_TRUE(view_->open(8, 4));
  // The messages are mixed on purpose: two lines lie between the events, and the second is empty.
  // The first number after k is the key and the second tells a character (97 is 'a') from a named
  // key (258 is up). The press lands at 4, 5.
  for (const char* m : {"m 1 2", "k 97 0", "l lin 0,0 10,10", "p 3 4 5 2", "k 258 1", "l ", "m 6 7"}) {
    server_->send(1, m);
  }
  struct Want {
    ViewEvent::Kind kind;
    uint16_t code;
    NamedKey named;
    int x, y;
  };
  // The lines do not show up among the events, so five events come from seven messages. A named
  // key has code 0, and a character key has no name.
  for (const Want w :
       {Want{ViewEvent::Kind::move, 0, NamedKey::none, 1, 2}, Want{ViewEvent::Kind::key, 'a', NamedKey::none, 0, 0},
        Want{ViewEvent::Kind::press, 0, NamedKey::none, 4, 5}, Want{ViewEvent::Kind::key, 0, NamedKey::up, 0, 0},
        Want{ViewEvent::Kind::move, 0, NamedKey::none, 6, 7}}) {
    ViewEvent e;
    ASSERT_TRUE(view_->poll_event(e));
    EXPECT_EQ(e.kind, w.kind);
    EXPECT_EQ(e.code, w.code);
    EXPECT_EQ(e.named, w.named);
    // A key has no place in the picture, so its position is not checked.
    if (e.kind != ViewEvent::Kind::key) {
      EXPECT_EQ(e.at.x, w.x);
      EXPECT_EQ(e.at.y, w.y);
    }
  }
  ViewEvent e;
  EXPECT_FALSE(view_->poll_event(e));
  PicturePoint at;
  // The pointer is where the last move put it, 6, and not at the press or the earlier move.
  ASSERT_TRUE(view_->pointer(at));
  EXPECT_EQ(at.x, 6);
  SessionLink* link = view_->session_link();
  ASSERT_EQ(link, view_.get());
  std::string line;
  ASSERT_TRUE(link->has_line());
  ASSERT_TRUE(link->next_line(line));
  EXPECT_EQ(line, "lin 0,0 10,10");
  // An empty line is still a line: the call returns true with an empty string, and returns false
  // only when nothing is left.
  ASSERT_TRUE(link->next_line(line));
  EXPECT_EQ(line, "");
  EXPECT_FALSE(link->next_line(line));
  EXPECT_EQ(err_.text(), "");
}

// With no picture open the console still works: lines are taken in, events
// are not.
TEST_F(BrowserViewTest, AClosedViewTakesLinesOnly) {
  // Both messages are sent before the picture is opened. The line is kept, while the key is gone
  // for good: opening the picture afterwards does not bring it back.
  server_->send(2, "k 13 0");
  server_->send(2, "l hel");
  EXPECT_TRUE(view_->idle()) << "a page never ends the program";
  std::string line;
  ASSERT_TRUE(view_->next_line(line));
  EXPECT_EQ(line, "hel");
  ASSERT_TRUE(view_->open(8, 4));
  ViewEvent e;
  EXPECT_FALSE(view_->poll_event(e));
}

// Page 3 sends an unknown word and page 4 a move without its y. Both are dropped, in that order,
// under a single message, and page 5's valid move still comes through as the first event.
TEST_F(BrowserViewTest, AMalformedMessageDropsItsPageSaidOnce) {
  ASSERT_TRUE(view_->open(8, 4));
  server_->send(3, "hello");
  server_->send(4, "m 1");
  server_->send(5, "m 1 2");
  ViewEvent e;
  ASSERT_TRUE(view_->poll_event(e));
  EXPECT_EQ(e.kind, ViewEvent::Kind::move);
  EXPECT_EQ(server_->with([](const vel_browser& b) { return b.dropped; }), (std::vector<unsigned>{3, 4}));
  EXPECT_EQ(err_.text(), "vel: a page sent a message this program does not know; its connection is closed\n");
}

// Sends five lines more than the view keeps and reads none until all are sent. The earliest are
// kept and come out in order from 0; the five last are left out and reported once, not five times.
TEST_F(BrowserViewTest, LinesWaitingAreBounded) {
  for (size_t i = 0; i < BrowserView::kMaxLines + 5; ++i) server_->send(1, "l " + std::to_string(i));
  view_->flush();
  std::string line;
  size_t n = 0;
  while (view_->next_line(line)) EXPECT_EQ(line, std::to_string(n++));
  EXPECT_EQ(n, BrowserView::kMaxLines);
  EXPECT_EQ(err_.text(), "vel: lines typed in the page came faster than they ran; some were left out\n");
}

// A wait ends when a page's message comes, woken by the server's thread.
TEST_F(BrowserViewTest, AWaitEndsWithThePagesEvent) {
  ASSERT_TRUE(view_->open(8, 4));
  // The message may arrive before the wait begins or during it, and the wait must end either way.
  // If the wake-up were lost, the test would hang rather than fail.
  std::thread page([this] { server_->send(1, "k 120 0"); });
  ViewEvent e;
  view_->wait_event(e);
  page.join();
  EXPECT_EQ(e.code, 'x');
}

TEST_F(BrowserViewTest, ConsoleAndDownloadsGoToTheServer) {
  // Seven bytes: three letters and the four of the escape sequence, which must reach the server
  // unchanged.
  view_->console_output("abc\x1b[1m", 7);
  view_->offer_download("house.pdf", "/out/house.pdf");
  view_->offer_download("lines.vel", "/out/lines.vel");
  // The same name with another path takes over slot 0, so the server records three offers while
  // the state lists two files.
  view_->offer_download("house.pdf", "/out/house2.pdf");
  view_->flush();
  EXPECT_TRUE(
      state_is("{\"status\":\"vel\",\"cross\":[],\"overlay\":null,\"downloads\":[{\"slot\":0,\"name\":\"house.pdf\"},"
               "{\"slot\":1,\"name\":\"lines.vel\"}],\"ended\":false}"));
  server_->with([](const vel_browser& b) {
    EXPECT_EQ(b.console, "abc\x1b[1m");
    ASSERT_EQ(b.offers.size(), 3u);
    EXPECT_EQ(b.offers[2].slot, 0) << "offered again in its slot";
    EXPECT_EQ(b.offers[2].path, "/out/house2.pdf");
  });
  // Two of the 8 slots are taken, so f0 to f5 fill slots 2 to 7 and f6 is the first refused. f7 is
  // refused as well but not reported, as the message is said once.
  for (int i = 0; i < VEL_BROWSER_DOWNLOADS; ++i) {
    char name[8];
    std::snprintf(name, sizeof name, "f%d", i);
    view_->offer_download(name, "/f");
  }
  EXPECT_EQ(err_.text(), "vel: the page offers at most 8 files; f6 is not among them\n");
}

// At the end the pages are sent the last picture drawn (handed over when
// the picture closes) and the state that says the program ended.
TEST_F(BrowserViewTest, TheEndSendsTheLastPictureAndEnded) {
  Drawing d;
  ASSERT_TRUE(view_->open(8, 4));
  view_->show(d.picture, true);
  d.draw(3, 2);
  view_->show(d.picture, false);  // held back: within the frame
  view_->close();
  // Destroying the view stops the server, but the recorded data outlives it because the fixture
  // deletes the server later.
  view_.reset();
  server_->with([](const vel_browser& b) {
    EXPECT_TRUE(b.stopped);
    EXPECT_EQ(b.stop_wait_ms, 1000);
    ASSERT_FALSE(b.states.empty());
    EXPECT_EQ(b.states.back(), "{\"status\":\"vel\",\"cross\":[],\"overlay\":null,\"downloads\":[],\"ended\":true}");
  });
  PagePicture page;
  // Read without waiting: everything must have been published by the time the view's destructor
  // returned.
  ASSERT_TRUE(page_picture(page));
  EXPECT_EQ(page.picture.indices, d.indices());
}

// ---------------------------------------------------------------- making one

bool counting_bytes(unsigned char* bytes, size_t n) {
  // 17 is 0x11, so sixteen bytes run 00, 11, 22 up to ff and give a token that can be written out
  // in the test.
  for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<unsigned char>(i * 17);
  return true;
}

// What one start led to, copied out so that it can be checked after the view and the server are
// gone.
struct Started {
  std::string said;
  int status = -1;  // the ProgramExit's, -1 for none
  bool view = false;
  std::string address, token;
};

// Runs a start from the options to the end of the view and turns each outcome into plain values: a
// view, no view, or a ProgramExit with its status.
Started start(const char* listen, const char* token_file = nullptr, bool module = true) {
  const vel_browser_api api = testing::fake_browser_api();
  BrowserPlaces places;
  places.api = module ? &api : nullptr;
  places.page_dir = "/the/page";
  places.random = counting_bytes;
  Said err;
  Started s;
  // Cleared because an earlier test may have left a pointer to a server already deleted, and a
  // start that makes none would otherwise read and delete it again.
  testing::last_server() = nullptr;
  try {
    std::unique_ptr<BrowserView> view = start_browser_view({listen, token_file, false}, places, err.stream());
    s.view = view != nullptr;
    if (vel_browser* b = testing::last_server()) {
      s.address = b->address;
      s.token = b->token;
    }
    view.reset();
    // As in the fixture, the server is deleted after the view that uses it. Without a server the
    // pointer is null and the delete does nothing.
    delete testing::last_server();
  } catch (const ProgramExit& e) {
    s.status = e.status;
  }
  s.said = err.text();
  return s;
}

TEST(BrowserViewStart, SaysWhereThePageIs) {
  // The sixteen bytes of counting_bytes in hex. With no token file, each case gets this token,
  // both in the printed address and at the server.
  const std::string token = "00112233445566778899aabbccddeeff";
  struct Case {
    const char* listen;
    const char* said;
    const char* address;
  } cases[] = {
      {nullptr, "vel: view at http://127.0.0.1:40123/?token=", "127.0.0.1"},
      {"8080", "vel: view at http://127.0.0.1:8080/?token=", "127.0.0.1"},
      {"localhost:65535", "vel: view at http://127.0.0.1:65535/?token=", "127.0.0.1"},
      {"127.0.0.2:80", "vel: view at http://127.0.0.2:80/?token=", "127.0.0.2"},
      {"0.0.0.0:9000",
       "vel: the view at 0.0.0.0:9000 is reachable from the network\nvel: view at http://0.0.0.0:9000/?token=",
       "0.0.0.0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.listen != nullptr ? c.listen : "(none)");
    const Started s = start(c.listen);
    EXPECT_TRUE(s.view);
    EXPECT_EQ(s.status, -1);
    EXPECT_EQ(s.said, c.said + token + "\n");
    EXPECT_EQ(s.address, c.address);
    EXPECT_EQ(s.token, token);
  }
}

// The forms refused include ports outside 1 to 65535, signs, spaces and leading zeros, addresses
// without four parts of 0 to 255, IPv6, host names other than localhost, and an address without a
// port.
TEST(BrowserViewStart, AListenAddressThatIsNoneEndsTheProgram) {
  for (const char* listen :
       {"",       "0",        "65536",    "99999999",  "-1",           "+80",          "080",         "80 ",
        " 80",    "x:80",     ":80",      "1.2.3:80",  "1.2.3.4.5:80", "256.1.1.1:80", "01.2.3.4:80", "1..3.4:80",
        "::1:80", "[::1]:80", "1.2.3.4:", "localhost", "host:80"}) {
    SCOPED_TRACE(listen);
    const Started s = start(listen);
    EXPECT_EQ(s.status, 2);
    EXPECT_EQ(s.said, std::string("vel: --listen ") + listen + " is not [ADDRESS:]PORT\n");
  }
}

// Port 1 is a valid option, but the fake refuses to listen on it. The server's own message is what
// the user sees, with nothing added.
TEST(BrowserViewStart, AServerThatCannotStartEndsTheProgram) {
  const Started s = start("1");
  EXPECT_EQ(s.status, 2);
  EXPECT_EQ(s.said, "fake: port 1 is in use\n");
}

// A missing module is no error: the start returns no view and throws nothing, so the status stays
// -1.
TEST(BrowserViewStart, WithoutTheModuleCarriesOn) {
  const Started s = start(nullptr, nullptr, false);
  EXPECT_FALSE(s.view);
  EXPECT_EQ(s.status, -1);
  EXPECT_EQ(s.said,
            "vel: no browser view: this build has no browser module (libwebsockets was missing when it was built); "
            "carrying on without a display\n");
}

// Blanks around the token and a carriage return are cut off, and later lines are ignored. A file
// that is empty, or whose first line has an inner space or a character outside the list, ends the
// program with status 2.
TEST(BrowserViewStart, TheTokenComesFromTheFilesFirstLine) {
  vel::testing::TempDir dir;
  struct Case {
    const char* content;
    const char* token;  // nullptr: refused
  } cases[] = {
      {"abc-DEF_1.~\n", "abc-DEF_1.~"},
      {"  \tpadded \r\nsecond line\n", "padded"},
      {"no-line-end", "no-line-end"},
      {"", nullptr},
      {"\n", nullptr},
      {"two words\n", nullptr},
      {"per%cent\n", nullptr},
      {"caf\xc3\xa9\n", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.content);
    vel::testing::TempDir::write("token", c.content);
    const Started s = start(nullptr, "token");
    if (c.token != nullptr) {
      EXPECT_EQ(s.token, c.token);
      EXPECT_EQ(s.said, std::string("vel: view at http://127.0.0.1:40123/?token=") + c.token + "\n");
    } else {
      EXPECT_EQ(s.status, 2);
      EXPECT_EQ(s.said, "vel: --token token: its first line is not a token of 1 to 128 letters, digits and . _ ~ -\n");
    }
  }
  // The two sides of the length limit: 128 characters are taken, 129 are refused.
  vel::testing::TempDir::write("token", std::string(128, 'a'));
  EXPECT_EQ(start(nullptr, "token").token, std::string(128, 'a'));
  vel::testing::TempDir::write("token", std::string(129, 'a'));
  EXPECT_EQ(start(nullptr, "token").status, 2);
  // A file that cannot be opened is reported with the system's reason, not as a bad token.
  const Started missing = start(nullptr, "missing");
  EXPECT_EQ(missing.status, 2);
  EXPECT_EQ(missing.said, "vel: --token missing: No such file or directory\n");
}

TEST(BrowserToken, FreshIs32HexDigitsOfRandomBits) {
  std::string a, b;
  ASSERT_TRUE(fresh_token(system_random, a));
  ASSERT_TRUE(fresh_token(system_random, b));
  EXPECT_EQ(a.size(), 32u);
  EXPECT_EQ(a.find_first_not_of("0123456789abcdef"), std::string::npos);
  // 32 hex digits are 128 bits, so two equal tokens from a working random source are not to be
  // expected in practice.
  EXPECT_NE(a, b);
  // When the random source fails, the caller is told so and must not go on with whatever the
  // string holds.
  EXPECT_FALSE(fresh_token([](unsigned char*, size_t) { return false; }, a));
}

}  // namespace
}  // namespace vel::driver::browser
