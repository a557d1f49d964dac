#pragma once
// The browser as a view: the picture, its input devices and the console in a
// web page, served by the browser module (browser_module.h).
//   frames:  show() copies the picture for the view's frame thread at most 30
//            times a second (at once when asked to, and at a flush, an idle
//            or a wait when something is held back); the frame thread sends
//            what changed since the last frame (frame_encoder.hpp), and the
//            whole picture to a page that asks for it. The drawing never
//            waits for the encoding, and the frame thread never reads the
//            workstation's picture, only its copy.
//   state:   the title, crosshairs, overlay and offered files go to the pages
//            as one state message, with the frames.
//   input:   the pages' messages are read at a gather, a flush or an idle:
//            events while the view is open, console lines always (queued for
//            the session). A page that sends what the protocol does not know
//            is dropped, said once on err.
//   ending:  a page closed ends nothing; a terminating signal ends a wait as
//            in every view. The last picture handed over and the ended state
//            go out when the view goes.

#include <condition_variable>
#include <cstdio>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "base/session_link.hpp"
#include "driver/view/browser/browser_module.h"
#include "driver/view/browser/browser_token.hpp"
#include "driver/view/browser/frame_encoder.hpp"
#include "driver/view/browser/listen_address.hpp"
#include "driver/view/browser/page_protocol.h"
#include "driver/view/browser/page_state.hpp"
#include "driver/view/display_choice.hpp"
#include "driver/view/event_view.hpp"
#include "driver/view/title_hints.hpp"
#include "platform/clock.hpp"

namespace vel::driver::browser {

class BrowserView final : public EventView, public SessionLink {
 public:
  // The longest a console line waiting for the session queue grows.
  static constexpr size_t kMaxLines = 64;

  // err: where the view says what went wrong; hints: where titles are said,
  // or nullptr; clock: what frames are told by.
  BrowserView(const vel_browser_api& api, std::FILE* err, std::FILE* hints = nullptr,
              Clock clock = platform::coarse_now_ns);
  ~BrowserView() override;
  BrowserView(const BrowserView&) = delete;
  BrowserView& operator=(const BrowserView&) = delete;

  // Starts the server and the frame thread: false when the server said why
  // it could not. *port: the port listened on.
  bool start(const ListenAddress& at, const std::string& token, const char* page_dir, const char* xterm_dir, int* port);

  bool open(int width, int height) override;
  void close() override;
  bool is_open() const override { return open_; }
  PictureSize size() const override { return {width_, height_}; }
  void show(const Picture& picture, bool now) override;
  void flush() override;
  bool idle() override;
  void show_echo(const Picture* echo) override;
  void set_crosshair(Crosshair which, bool shown, PicturePoint at) override;
  void set_overlay(const Overlay* overlay) override;
  void set_title(const char* title) override;
  void wait_event(ViewEvent& event) override;
  SessionLink* session_link() override { return this; }

  void console_output(const char* bytes, size_t length) override;
  bool has_line() const override { return !lines_.empty(); }
  bool next_line(std::string& line) override;
  void offer_download(const char* name, const char* path) override;

 private:
  void gather() override;
  // The pages' messages taken in; never throws.
  void pump();
  void take_message(unsigned page, std::string_view text);
  bool picture_pending() const { return open_ && (picture_moved_ || picture_.changes != handed_changes_); }
  // Hands the picture (when it changed) and the state (when it did) to the
  // frame thread: at once when now, else when a frame's time has passed.
  void hand_over(bool now);
  // How long a wait may go before something held back is due.
  int wait_slice_ms() const;
  void frame_loop();
  void publish_picture();
  static void wake(void* context);

  const vel_browser_api& api_;
  vel_browser* server_ = nullptr;
  std::FILE* err_;
  TitleHints hints_;

  // The interpreter's thread's own.
  bool open_ = false;
  int width_ = 0, height_ = 0;
  Picture picture_;
  const Picture* echo_ = nullptr;
  bool picture_moved_ = false;  // another picture, or the echo, since the last hand-over
  uint64_t handed_changes_ = ~uint64_t{0};
  int64_t last_hand_ns_;
  int64_t last_pump_ns_;
  PageState state_;
  bool state_changed_ = true;
  std::string state_json_;
  std::deque<std::string> lines_;
  bool said_malformed_ = false;
  bool said_lines_full_ = false;
  bool said_downloads_full_ = false;
  char message_[VEL_PAGE_MESSAGE_MAX];

  // Between the threads, under lock_.
  std::mutex lock_;
  std::condition_variable woken_;
  PictureCopy handed_;  // the latest picture handed over
  bool picture_handed_ = false;
  std::string state_handed_;
  bool state_handed_fresh_ = false;
  uint64_t wakes_ = 0;         // the module's wakes so far
  bool look_for_key_ = false;  // a wake since the frame thread last asked for one
  bool stopping_ = false;

  // The frame thread's own.
  std::thread frames_;
  FrameEncoder encoder_;
  PictureCopy sent_;  // the picture at seq_
  PictureCopy next_;
  std::string state_out_;
  uint32_t seq_ = 0;
};

// What the view is made with; tests pass their own.
struct BrowserPlaces {
  const vel_browser_api* api = nullptr;  // nullptr: the build has no module
  const char* page_dir = nullptr;
  const char* xterm_dir = nullptr;  // nullptr: the page goes without xterm.js
  RandomSource random = system_random;
  std::FILE* hints = nullptr;
  EventView::Clock clock = platform::coarse_now_ns;
};

// The view for the settings, started, with where it is said on err; a
// missing module is said and gives nullptr. Settings that cannot be used and
// a server that cannot start are said and end the program (ProgramExit 2).
std::unique_ptr<BrowserView> start_browser_view(const BrowserSettings& settings, const BrowserPlaces& places,
                                                std::FILE* err);

// The browser view when the decision asks for one and the build has the
// module; nullptr otherwise, with the reason said on err. A listen address
// or token file that cannot be used, or a port in use, is said on err and
// ends the program with status 2 (ProgramExit) before the session starts.
std::unique_ptr<View> make_browser_view(const DisplayDecision& decision, std::FILE* err);

}  // namespace vel::driver::browser
