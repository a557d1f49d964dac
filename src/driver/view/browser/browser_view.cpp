#include "driver/view/browser/browser_view.hpp"

#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <limits>
#include <new>
#include <variant>

#include "driver/view/browser/page_message.hpp"
#include "platform/program_exit.hpp"
#include "platform/program_path.hpp"
#include "platform/terminal.hpp"

namespace vel::driver::browser {
namespace {

// At most 30 frames a second.
constexpr int64_t kFrameNs = 1'000'000'000 / 30 + 1;
// The most messages one look takes in, so that a busy page cannot hold the
// program there.
constexpr int kMessagesPerLook = 256;
// How long the last frames have to reach the pages at the end.
constexpr int kStopWaitMs = 1000;

constexpr int64_t kLongAgo = std::numeric_limits<int64_t>::min() / 2;

}  // namespace

BrowserView::BrowserView(const vel_browser_api& api, std::FILE* err, std::FILE* hints, Clock clock)
    : EventView(clock), api_(api), err_(err), hints_(hints), last_hand_ns_(kLongAgo), last_pump_ns_(kLongAgo) {}

BrowserView::~BrowserView() {
  if (server_ == nullptr) return;
  // The workstation's picture may be gone by now: what was handed over last
  // is the last picture, sent with the state that says the program ended.
  state_.ended = true;
  open_ = false;
  try {
    write_state_json(state_, state_json_);
    const std::lock_guard<std::mutex> hold(lock_);
    state_handed_ = state_json_;
    state_handed_fresh_ = true;
    stopping_ = true;
  } catch (...) {
    const std::lock_guard<std::mutex> hold(lock_);
    stopping_ = true;
  }
  woken_.notify_all();
  if (frames_.joinable()) frames_.join();
  api_.stop(server_, kStopWaitMs);
}

bool BrowserView::start(const ListenAddress& at, const std::string& token, const char* page_dir, const char* xterm_dir,
                        int* port) {
  // Named field by field: what the module's config adds later keeps its 0.
  vel_browser_config config{};
  config.address = at.address.c_str();
  config.port = at.port;
  config.token = token.c_str();
  config.page_dir = page_dir;
  config.xterm_dir = xterm_dir;
  config.wake = wake;
  config.context = this;
  config.err = err_;
  server_ = api_.start(&config, port);
  if (server_ == nullptr) return false;
  frames_ = std::thread(&BrowserView::frame_loop, this);
  return true;
}

void BrowserView::wake(void* context) {
  auto* view = static_cast<BrowserView*>(context);
  {
    const std::lock_guard<std::mutex> hold(view->lock_);
    ++view->wakes_;
    view->look_for_key_ = true;
  }
  view->woken_.notify_all();
}

// ---------------------------------------------------------------- the frame thread

void BrowserView::frame_loop() {
  std::unique_lock<std::mutex> hold(lock_);
  for (;;) {
    woken_.wait(hold, [this] { return picture_handed_ || state_handed_fresh_ || look_for_key_ || stopping_; });
    const bool picture = picture_handed_, state = state_handed_fresh_, key = look_for_key_;
    if (!picture && !state && !key) return;  // stopping, with everything sent
    if (picture) std::swap(handed_, next_);
    if (state) std::swap(state_handed_, state_out_);
    picture_handed_ = state_handed_fresh_ = look_for_key_ = false;
    hold.unlock();
    try {
      if (picture) publish_picture();
      if (state) api_.publish_state(server_, state_out_.data(), state_out_.size());
      if (seq_ > 0 && api_.wants_key(server_) != 0) {
        const std::span<const uint8_t> whole = encoder_.key(sent_, seq_);
        if (!whole.empty()) api_.publish_frame(server_, seq_, nullptr, 0, whole.data(), whole.size());
      }
    } catch (const std::bad_alloc&) {
      // This frame is lost; the pages keep the last one, and the next may fit.
    }
    hold.lock();
  }
}

// A frame that starts a page afresh serves every page, as the delta and the
// key at once.
void BrowserView::publish_picture() {
  // With no page to send it to, nothing is encoded: the server learns only
  // that there is a newer picture, and the first page that comes asks for
  // its key.
  if (api_.pages(server_) == 0) {
    std::swap(sent_, next_);
    api_.publish_frame(server_, ++seq_, nullptr, 0, nullptr, 0);
    return;
  }
  const std::span<const uint8_t> frame = encoder_.delta(sent_, next_, seq_ + 1);
  if (frame.empty()) return;
  ++seq_;
  const bool whole = (frame[1] & VEL_PAGE_FRAME_WHOLE) != 0;
  api_.publish_frame(server_, seq_, frame.data(), frame.size(), whole ? frame.data() : nullptr,
                     whole ? frame.size() : 0);
  std::swap(sent_, next_);
}

// ---------------------------------------------------------------- the interpreter's thread

void BrowserView::hand_over(bool now) {
  const bool picture = picture_pending();
  if (!picture && !state_changed_) return;
  const int64_t t = now_ns();
  if (!now && t - last_hand_ns_ < kFrameNs) return;
  last_hand_ns_ = t;
  const Picture& p = echo_ != nullptr ? *echo_ : picture_;
  const bool fits = p.indices != nullptr && p.width == width_ && p.height == height_;
  picture_moved_ = false;
  handed_changes_ = picture_.changes;
  const bool state = state_changed_;
  if (state) write_state_json(state_, state_json_);
  state_changed_ = false;
  {
    const std::lock_guard<std::mutex> hold(lock_);
    if (picture && fits) {
      handed_.assign(p);
      picture_handed_ = true;
    }
    if (state) {
      state_handed_ = state_json_;
      state_handed_fresh_ = true;
    }
  }
  woken_.notify_all();
}

int BrowserView::wait_slice_ms() const {
  if (!picture_pending() && !state_changed_) return kWaitSliceMs;
  const int64_t due = last_hand_ns_ + kFrameNs - now_ns();
  return static_cast<int>(std::clamp<int64_t>(due / 1'000'000 + 1, 1, kWaitSliceMs));
}

bool BrowserView::open(int width, int height) {
  platform::end_if_signalled();
  open_ = true;
  width_ = width;
  height_ = height;
  handed_changes_ = ~uint64_t{0};
  return true;
}

void BrowserView::close() {
  // What was drawn goes out before the picture may go.
  hand_over(true);
  open_ = false;
}

void BrowserView::show(const Picture& picture, bool now) {
  // Another picture (a watch's last good one after a run's own) is new to
  // the page even when it counts as many changes as the one shown last.
  if (picture.indices != picture_.indices || picture.colors != picture_.colors) picture_moved_ = true;
  picture_ = picture;
  if (!open_) return;
  hand_over(now);
  // Messages are looked at once a frame, not on every request.
  const int64_t t = now_ns();
  if (now || t - last_pump_ns_ >= kFrameNs) {
    last_pump_ns_ = t;
    gather();
  }
}

void BrowserView::flush() {
  platform::end_if_signalled();
  hand_over(true);
  gather();
}

bool BrowserView::idle() {
  hand_over(true);
  pump();
  return true;
}

void BrowserView::show_echo(const Picture* echo) {
  echo_ = echo;
  picture_moved_ = true;
  hand_over(false);
}

void BrowserView::set_crosshair(Crosshair which, bool shown, PicturePoint at) {
  const size_t i = which == Crosshair::locator ? 0 : 1;
  state_.cross_shown[i] = shown;
  state_.cross[i] = at;
  state_changed_ = true;
  hand_over(false);
}

void BrowserView::set_overlay(const Overlay* overlay) {
  state_.overlay_shown = overlay != nullptr;
  if (overlay != nullptr) state_.overlay = *overlay;
  state_changed_ = true;
}

void BrowserView::set_title(const char* title) {
  state_.status = title != nullptr ? title : "";
  state_changed_ = true;
  hints_.hint(title);
  hand_over(false);
}

void BrowserView::gather() {
  pump();
  platform::end_if_signalled();
}

void BrowserView::pump() {
  for (int i = 0; i < kMessagesPerLook; ++i) {
    unsigned page = 0;
    const int n = api_.next_message(server_, &page, message_, sizeof message_);
    if (n < 0) return;
    // One longer than the room for it is not one the protocol allows.
    take_message(page, static_cast<size_t>(n) <= sizeof message_ ? std::string_view(message_, static_cast<size_t>(n))
                                                                 : std::string_view());
  }
}

void BrowserView::take_message(unsigned page, std::string_view text) {
  const PageMessage m = read_page_message(text);
  if (const auto* e = std::get_if<ViewEvent>(&m)) {
    if (open_) take_in(*e);
  } else if (const auto* line = std::get_if<PageLine>(&m)) {
    if (lines_.size() < kMaxLines) {
      lines_.emplace_back(line->text);
    } else if (!said_lines_full_) {
      said_lines_full_ = true;
      std::fputs("vel: lines typed in the page came faster than they ran; some were left out\n", err_);
      std::fflush(err_);
    }
  } else {
    api_.drop(server_, page);
    if (!said_malformed_) {
      said_malformed_ = true;
      std::fputs("vel: a page sent a message this program does not know; its connection is closed\n", err_);
      std::fflush(err_);
    }
  }
}

void BrowserView::wait_event(ViewEvent& event) {
  for (;;) {
    uint64_t seen;
    {
      const std::lock_guard<std::mutex> hold(lock_);
      seen = wakes_;
    }
    if (poll_event(event)) return;
    hand_over(false);
    std::unique_lock<std::mutex> hold(lock_);
    woken_.wait_for(hold, std::chrono::milliseconds(wait_slice_ms()), [&] { return wakes_ != seen; });
  }
}

// ---------------------------------------------------------------- the session's link

void BrowserView::console_output(const char* bytes, size_t length) {
  if (length > 0) api_.console_output(server_, bytes, length);
}

bool BrowserView::next_line(std::string& line) {
  if (lines_.empty()) return false;
  line = std::move(lines_.front());
  lines_.pop_front();
  return true;
}

// The same name offered again keeps its slot.
void BrowserView::offer_download(const char* name, const char* path) {
  if (name == nullptr || *name == '\0') return;
  auto& slots = state_.downloads;
  auto slot = std::find(slots.begin(), slots.end(), name);
  if (slot == slots.end()) slot = std::find(slots.begin(), slots.end(), std::string());
  if (slot == slots.end()) {
    if (!said_downloads_full_) {
      said_downloads_full_ = true;
      std::fprintf(err_, "vel: the page offers at most %d files; %s is not among them\n", VEL_BROWSER_DOWNLOADS, name);
      std::fflush(err_);
    }
    return;
  }
  *slot = name;
  api_.offer(server_, static_cast<int>(slot - slots.begin()), name, path);
  state_changed_ = true;
  hand_over(false);
}

// ---------------------------------------------------------------- making one

std::unique_ptr<BrowserView> start_browser_view(const BrowserSettings& settings, const BrowserPlaces& places,
                                                std::FILE* err) {
  ListenAddress at;
  if (!read_listen_address(settings.listen, at)) {
    std::fprintf(err, "vel: --listen %s is not [ADDRESS:]PORT\n", settings.listen);
    throw ProgramExit{2};
  }
  std::string token;
  if (settings.token_file != nullptr ? !read_token_file(settings.token_file, err, token)
                                     : !fresh_token(places.random, token)) {
    if (settings.token_file == nullptr) std::fputs("vel: no random bytes for the browser view's token\n", err);
    throw ProgramExit{2};
  }
  if (places.api == nullptr) {
    std::fputs(
        "vel: no browser view: this build has no browser module (libwebsockets was missing when it was built); "
        "carrying on without a display\n",
        err);
    return nullptr;
  }
  if (places.page_dir == nullptr) {
    std::fputs("vel: no browser view: its page is not beside the program; carrying on without a display\n", err);
    return nullptr;
  }
  auto view = std::make_unique<BrowserView>(*places.api, err, places.hints, places.clock);
  int port = 0;
  if (!view->start(at, token, places.page_dir, places.xterm_dir, &port)) throw ProgramExit{2};
  if (!at.loopback()) {
    std::fprintf(err, "vel: the view at %s:%d is reachable from the network\n", at.address.c_str(), port);
  }
  std::fprintf(err, "vel: view at http://%s:%d/?token=%s\n", at.address.c_str(), port, token.c_str());
  std::fflush(err);
  return view;
}

std::unique_ptr<View> make_browser_view(const DisplayDecision& decision, std::FILE* err) {
  if (decision.view != ViewKind::browser) return nullptr;
  // Beside the program in a build tree, or where it is installed; the module
  // stays loaded for the rest of the run.
  const std::string path = platform::find_beside_program({"vel-browser.so", VEL_BROWSER_MODULE_FROM_BIN});
  void* module = path.empty() ? nullptr : dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  using Entry = const vel_browser_api* (*)();
  const auto entry = module != nullptr ? reinterpret_cast<Entry>(dlsym(module, "vel_browser_module")) : nullptr;
  const vel_browser_api* api = entry != nullptr ? entry() : nullptr;
  const std::string page = platform::find_beside_program(
      {"browser/index.html", VEL_BROWSER_PAGE_FROM_BIN "/index.html"});
  const std::string page_dir = page.substr(0, page.rfind('/'));
  // xterm.js stands beside the page when the build had it.
  const std::string xterm = page_dir + "/xterm";
  const bool has_xterm = !page.empty() && access((xterm + "/xterm.js").c_str(), R_OK) == 0;
  BrowserPlaces places;
  places.api = api != nullptr && api->abi == VEL_BROWSER_ABI ? api : nullptr;
  places.page_dir = page.empty() ? nullptr : page_dir.c_str();
  places.xterm_dir = has_xterm ? xterm.c_str() : nullptr;
  places.hints = platform::is_terminal(err) ? err : nullptr;
  return start_browser_view(decision.browser, places, err);
}

}  // namespace vel::driver::browser
