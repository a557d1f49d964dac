// The window on SDL2: the raster shown with crisp pixels, scaled to the window
// size, and the locator, valuator, choice and string devices in it.
#include <SDL.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "driver/raster/palette.hpp"
#include "driver/window/window.hpp"
#include "platform/clock.hpp"

namespace vel::driver::window {

namespace {

// Shows a palette raster in an SDL2 window and turns SDL events into the key codes and positions
// that the input calls return. show and flush compare the raster's change counter with the one
// last shown and leave the conversion, the crosshairs and the upload to present. Events reach
// handle through pump, which takes what is waiting, or through wait, on which the request calls
// loop and which refreshes the picture between events. Character keys meet in one bounded queue
// shared by polling and requests. Nothing is shown until open has succeeded, and a close or the
// stop flag ends a wait.
constexpr int64_t kFrameNs = 16'000'000;
// Cursor keys move the locator by these many device units; Shift gives the fine step.
constexpr int kCoarseStep = 1000;
constexpr int kFineStep = 100;
constexpr int kValuatorCoarse = 10;
constexpr int kValuatorFine = 1;
// Keys arriving while this many are unread are dropped.
constexpr size_t kKeyQueue = 64;

int64_t now_ns() { return platform::coarse_now_ns(); }

// Keeps a device coordinate in 0..32767, so a cursor step stops at the edge instead of wrapping:
// 32500 + 1000 gives 32767, not a negative word.
int16_t clamp_word(int v) { return static_cast<int16_t>(std::clamp(v, 0, 32767)); }

// The character code of a key that has no text of its own; 0 for the keys
// whose text comes as a text event (letters, digits, space, punctuation).
int special_key_code(const SDL_Keysym& k) {
  switch (k.sym) {
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
      return 13;
    case SDLK_ESCAPE:
      return 27;
    case SDLK_BACKSPACE:
      return 8;
    case SDLK_TAB:
      return 9;
    case SDLK_DELETE:
      return 127;
    default:
      break;
  }
  // Ctrl with a letter becomes its control character: Ctrl-A is 1, Ctrl-Z is 26. A plain letter
  // must give 0 here, or it would be queued twice, once for the key and once for its text event.
  if ((k.mod & KMOD_CTRL) != 0 && k.sym >= SDLK_a && k.sym <= SDLK_z) return k.sym - SDLK_a + 1;
  return 0;
}

// F1..F10 as 1..10, 0 for any other key.
int function_key_number(SDL_Keycode sym) {
  if (sym >= SDLK_F1 && sym <= SDLK_F10) return sym - SDLK_F1 + 1;
  return 0;
}

// Between calls, a non-null window_ means that renderer_ and texture_ exist too, because a failure
// in open closes everything. The other methods test window_ alone and rely on this.
class SdlWindow final : public Window {
 public:
  explicit SdlWindow(std::FILE* err) : err_(err) {}
  ~SdlWindow() override { close(); }

  bool open(int width, int height) override;
  void close() override;
  bool is_open() const override { return window_ != nullptr; }
  void show(const raster::Surface& surface, bool now) override;
  void flush() override;
  int take_key() override;
  void request_locator(int16_t& x, int16_t& y, int16_t& key) override;
  void request_valuator(int16_t& value) override;
  void request_choice(int16_t& choice) override;
  size_t request_string(std::span<unsigned char> text, bool echo) override;
  bool sample_locator(int16_t& x, int16_t& y, int16_t& key) override;
  void place_cursor(int16_t x, int16_t y) override;
  void remove_cursor() override;
  void set_echo_painter(EchoPainter painter) override { painter_ = std::move(painter); }
  void set_surface(const raster::Surface* surface) override { surface_ = surface; }
  bool close_requested() const override { return closing_; }
  void set_stop_flag(const std::atomic<int>* flag) override { stop_ = flag; }

 private:
  // The position is in device units, 0..32767 with y upwards, and becomes pixels only in present.
  struct Cross {
    bool shown = false;
    int16_t x = 0, y = 0;
  };

  void handle(const SDL_Event& e);
  void pump();
  // Waits for the next event, keeping the window drawn meanwhile.
  void wait(SDL_Event& e);
  void present();
  void fail(const char* what);
  // Scales by width/32768, so 32767 still falls on the last column: with a width of 640, 32767 *
  // 640 >> 15 is 639.
  int px(int16_t x) const { return static_cast<int>((int64_t{x} * width_) >> 15); }
  int py(int16_t y) const { return height_ - 1 - static_cast<int>((int64_t{y} * height_) >> 15); }
  // Takes the centre of the pixel, so that px leads back to the same column. With a width of 640,
  // pixel 0 gives 32768 / 1280 = 25, and px(25) is 0 again.
  int16_t device_x(int p) const { return clamp_word(static_cast<int>(((2 * int64_t{p} + 1) << 15) / (2 * width_))); }
  int16_t device_y(int p) const {
    return clamp_word(static_cast<int>(((2 * int64_t{height_ - 1 - p} + 1) << 15) / (2 * height_)));
  }
  void redraw() {
    // Set before present, so the request survives if present has to return without drawing.
    pending_ = true;
    present();
  }
  void set_title(const char* title) {
    if (window_ != nullptr) SDL_SetWindowTitle(window_, title);
  }

  std::FILE* err_;
  // Once set it stays set: open then returns false at once and the message is not repeated.
  bool failed_ = false;
  bool closing_ = false;  // the user closed the window
  const std::atomic<int>* stop_ = nullptr;
  bool video_ = false;
  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;
  int width_ = 0, height_ = 0;
  std::vector<uint32_t> argb_;
  // Not owned; the raster must outlive its use here, since later presents and waits read through
  // this pointer.
  const raster::Surface* surface_ = nullptr;
  uint64_t shown_changes_ = ~uint64_t{0};
  bool pending_ = false;
  int64_t last_present_ = 0;
  int64_t last_pump_ = 0;
  std::deque<int> keys_;
  int mouse_x_ = -1, mouse_y_ = -1;
  // Its position is kept after the request ends, and request_string places its echo there.
  Cross locator_;  // the crosshair of a locator request
  Cross cursor_;   // the graphic cursor
  EchoPainter painter_;
  raster::Surface echo_copy_;
  std::span<const unsigned char> echo_text_;
  bool echoing_ = false;
};

void SdlWindow::fail(const char* what) {
  // The error text must be read before close, whose SDL calls could replace it.
  if (!failed_) std::fprintf(err_, "vel: no window: %s: %s; carrying on without a display\n", what, SDL_GetError());
  failed_ = true;
  close();
}

bool SdlWindow::open(int width, int height) {
  if (failed_) return false;
  if (!video_) {
    // SDL would otherwise catch SIGINT and SIGTERM and turn them into quit events; this leaves
    // signals to the program, which reports them through the stop flag.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // The display the environment names, and no other: a missing X server
    // must not end in a window on some other video system.
    if (std::getenv("SDL_VIDEODRIVER") == nullptr) {
      const char* display = std::getenv("DISPLAY");
      SDL_SetHint(SDL_HINT_VIDEODRIVER, display != nullptr && *display != '\0' ? "x11" : "wayland");
    }
    // Nearest-pixel scaling. SDL reads this hint when a texture is created, so it has to be set
    // before that.
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "0");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
      fail("cannot reach the display");
      return false;
    }
    video_ = true;
  }
  // Same size and already open: the texture and the last picture are still good, so showing the
  // window is enough.
  if (window_ != nullptr && width == width_ && height == height_) {
    SDL_ShowWindow(window_);
    return true;
  }
  // The texture has the raster's size and must be made anew for another size; the window and its
  // renderer are kept.
  if (texture_ != nullptr) SDL_DestroyTexture(texture_);
  texture_ = nullptr;
  width_ = width;
  height_ = height;
  if (window_ == nullptr) {
    window_ = SDL_CreateWindow("vel", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                               SDL_WINDOW_RESIZABLE);
    if (window_ == nullptr) return fail("cannot create a window"), false;
    renderer_ = SDL_CreateRenderer(window_, -1, 0);
    // Falls back to drawing in software when no default renderer can be had.
    if (renderer_ == nullptr) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
    if (renderer_ == nullptr) return fail("cannot draw in the window"), false;
  } else {
    SDL_SetWindowSize(window_, width, height);
    SDL_ShowWindow(window_);
  }
  // SDL scales the picture to the window with its proportions kept, and reports mouse positions in
  // raster pixels, which device_x and device_y depend on.
  SDL_RenderSetLogicalSize(renderer_, width, height);
  texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, width, height);
  if (texture_ == nullptr) return fail("cannot make the window's picture"), false;
  argb_.assign(static_cast<size_t>(width) * height, 0xFFFFFFFFu);
  // An all-ones counter stands for "nothing shown yet", so the next comparison with the raster's
  // counter asks for a present.
  shown_changes_ = ~uint64_t{0};
  SDL_StartTextInput();
  return true;
}

void SdlWindow::close() {
  // Released in the reverse order of creation. Setting the pointers to null makes a second close
  // harmless, as when the destructor follows fail.
  if (texture_ != nullptr) SDL_DestroyTexture(texture_);
  if (renderer_ != nullptr) SDL_DestroyRenderer(renderer_);
  if (window_ != nullptr) SDL_DestroyWindow(window_);
  texture_ = nullptr;
  renderer_ = nullptr;
  window_ = nullptr;
  if (video_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
  video_ = false;
}

// Converts the raster (or the copy with the echo) through its palette and
// lays the crosshairs over it, inverting what is under them.
void SdlWindow::present() {
  // The loops below index the raster with this window's size, so a raster of another size must not
  // get past here. pending_ is left as it was.
  if (window_ == nullptr || surface_ == nullptr || surface_->width != width_ || surface_->height != height_) {
    return;
  }
  const raster::Surface& s = echoing_ ? echo_copy_ : *surface_;
  // The sixteen-bit-free pixel loop needs only a table lookup, because each palette entry is
  // converted to opaque ARGB once per present.
  uint32_t lut[raster::kColors];
  for (int i = 0; i < raster::kColors; ++i) {
    const raster::Rgb1000 c = s.palette[static_cast<size_t>(i)];
    lut[i] = 0xFF000000u | uint32_t{raster::level_from_thousandths(c.r)} << 16 |
             uint32_t{raster::level_from_thousandths(c.g)} << 8 | raster::level_from_thousandths(c.b);
  }
  const size_t n = argb_.size();
  for (size_t i = 0; i < n; ++i) argb_[i] = lut[s.pixels[i] & 0x0F];
  for (const Cross* c : {&locator_, &cursor_}) {
    if (!c->shown) continue;
    const int cx = px(c->x), cy = py(c->y);
    if (cy >= 0 && cy < height_) {
      // Flips red, green and blue and leaves alpha alone, so black turns white and the line shows
      // on dark and light parts.
      for (int x = 0; x < width_; ++x) argb_[static_cast<size_t>(cy) * width_ + x] ^= 0x00FFFFFFu;
    }
    if (cx >= 0 && cx < width_) {
      for (int y = 0; y < height_; ++y) {
        // The row has already inverted the crossing point; a second inversion would restore the
        // original colour and leave a hole there.
        if (y != cy) argb_[static_cast<size_t>(y) * width_ + cx] ^= 0x00FFFFFFu;
      }
    }
  }
  SDL_UpdateTexture(texture_, nullptr, argb_.data(), width_ * 4);
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  // Clears the margins that remain when the window's proportions differ from the raster's.
  SDL_RenderClear(renderer_);
  SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
  SDL_RenderPresent(renderer_);
  // Taken from the raster even while the echo copy is on screen, so that wait does not see a
  // difference and present again on every pass.
  shown_changes_ = surface_->changes;
  pending_ = false;
  last_present_ = now_ns();
}

void SdlWindow::handle(const SDL_Event& e) {
  switch (e.type) {
    case SDL_QUIT:
      closing_ = true;
      break;
    case SDL_WINDOWEVENT:
      if (e.window.event == SDL_WINDOWEVENT_CLOSE) closing_ = true;
      if (e.window.event == SDL_WINDOWEVENT_EXPOSED || e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED ||
          e.window.event == SDL_WINDOWEVENT_RESTORED) {
        redraw();
      }
      break;
    case SDL_MOUSEMOTION:
      // Remembered for sample_locator; -1 in both fields means that the pointer has not moved yet.
      mouse_x_ = e.motion.x;
      mouse_y_ = e.motion.y;
      break;
    case SDL_KEYDOWN:
      if (const int code = special_key_code(e.key.keysym); code != 0 && keys_.size() < kKeyQueue) {
        keys_.push_back(code);
      }
      break;
    case SDL_TEXTINPUT:
      for (const char* t = e.text.text; *t != '\0' && keys_.size() < kKeyQueue; ++t) {
        const unsigned char c = static_cast<unsigned char>(*t);
        if (c < 0x80) keys_.push_back(c);  // one byte per key; other letters arrive as UTF-8
      }
      break;
    default:
      break;
  }
}

void SdlWindow::pump() {
  SDL_Event e;
  while (window_ != nullptr && SDL_PollEvent(&e)) handle(e);
}

void SdlWindow::show(const raster::Surface& surface, bool now) {
  surface_ = &surface;
  if (window_ == nullptr) return;
  if (surface.changes != shown_changes_) pending_ = true;
  const int64_t t = now_ns();
  // A change inside the frame time stays pending: after a present at 0 ms, a change shown at 5 ms
  // waits, and a call at 17 ms presents it. Even with now set, an unchanged raster is not drawn
  // again.
  if (pending_ && (now || t - last_present_ >= kFrameNs)) present();
  // Events are looked at once a frame, not on every request.
  if (now || t - last_pump_ >= kFrameNs) {
    last_pump_ = t;
    pump();
  }
}

void SdlWindow::flush() {
  if (window_ == nullptr) return;
  // Catches changes made to the raster since the last show, as surface_ points at the live
  // picture.
  if (surface_ != nullptr && surface_->changes != shown_changes_) pending_ = true;
  if (pending_) present();
  pump();
}

int SdlWindow::take_key() {
  pump();
  if (keys_.empty()) return 0;
  const int k = keys_.front();
  keys_.pop_front();
  return k;
}

void SdlWindow::wait(SDL_Event& e) {
  while (!closing_) {
    if (stop_ != nullptr && stop_->load() != 0) {
      closing_ = true;
      break;
    }
    if (pending_ || (surface_ != nullptr && surface_->changes != shown_changes_)) present();
    // The 50 ms limit brings the loop round even without input, so that the stop flag and changes
    // to the raster are noticed.
    if (SDL_WaitEventTimeout(&e, 50) != 0) return;
  }
  // Gives the caller a defined event when the wait ended without one; request_string hands it
  // straight to handle.
  e.type = SDL_QUIT;
}

void SdlWindow::request_locator(int16_t& x, int16_t& y, int16_t& key) {
  // Keys typed ahead are dropped, as one of them would end the request at once.
  keys_.clear();
  locator_ = {true, x, y};
  redraw();
  for (;;) {
    SDL_Event e;
    wait(e);
    if (closing_) break;
    if (e.type == SDL_MOUSEMOTION) {
      locator_.x = device_x(e.motion.x);
      locator_.y = device_y(e.motion.y);
      redraw();
    } else if (e.type == SDL_MOUSEBUTTONDOWN &&
               (e.button.button == SDL_BUTTON_LEFT || e.button.button == SDL_BUTTON_RIGHT)) {
      locator_.x = device_x(e.button.x);
      locator_.y = device_y(e.button.y);
      // A left click answers like a typed space, a right click like Return.
      key = e.button.button == SDL_BUTTON_LEFT ? 32 : 13;
      break;
    } else if (e.type == SDL_KEYDOWN) {
      const int step = (e.key.keysym.mod & KMOD_SHIFT) != 0 ? kFineStep : kCoarseStep;
      const SDL_Keycode sym = e.key.keysym.sym;
      if (sym == SDLK_LEFT || sym == SDLK_RIGHT || sym == SDLK_UP || sym == SDLK_DOWN) {
        if (sym == SDLK_LEFT) locator_.x = clamp_word(locator_.x - step);
        if (sym == SDLK_RIGHT) locator_.x = clamp_word(locator_.x + step);
        if (sym == SDLK_UP) locator_.y = clamp_word(locator_.y + step);
        if (sym == SDLK_DOWN) locator_.y = clamp_word(locator_.y - step);
        redraw();
        // Cursor keys only move the crosshair; they never become an answer.
        continue;
      }
      handle(e);
    } else {
      handle(e);
    }
    if (!keys_.empty()) {
      key = static_cast<int16_t>(keys_.front());
      keys_.pop_front();
      break;
    }
  }
  // Reached on a close as well: the position is then still written back, while key keeps the
  // caller's value.
  x = locator_.x;
  y = locator_.y;
  locator_.shown = false;
  redraw();
}

bool SdlWindow::sample_locator(int16_t& x, int16_t& y, int16_t& key) {
  pump();
  if (mouse_x_ >= 0 && mouse_y_ >= 0) {
    // Clamped to the raster, since the pointer can lie in the margins around the picture.
    x = device_x(std::clamp(mouse_x_, 0, width_ - 1));
    y = device_y(std::clamp(mouse_y_, 0, height_ - 1));
  }
  if (keys_.empty()) return false;
  key = static_cast<int16_t>(keys_.front());
  keys_.pop_front();
  return true;
}

void SdlWindow::request_valuator(int16_t& value) {
  // A start value outside 1..100 is pulled in first. Steps stop at the ends: 95 and a coarse step
  // up give 100, 5 and a coarse step down give 1.
  int v = std::clamp<int>(value, 1, 100);
  keys_.clear();
  for (;;) {
    set_title(("vel: value " + std::to_string(v) + " (cursor keys change it, Return ends)").c_str());
    SDL_Event e;
    wait(e);
    if (closing_) break;
    if (e.type != SDL_KEYDOWN) {
      handle(e);
      continue;
    }
    const int step = (e.key.keysym.mod & KMOD_SHIFT) != 0 ? kValuatorFine : kValuatorCoarse;
    const SDL_Keycode sym = e.key.keysym.sym;
    if (sym == SDLK_UP || sym == SDLK_RIGHT) v = std::min(100, v + step);
    if (sym == SDLK_DOWN || sym == SDLK_LEFT) v = std::max(1, v - step);
    if (sym == SDLK_RETURN || sym == SDLK_KP_ENTER) break;
  }
  set_title("vel");
  // Text events went through handle and were queued during the request; cleared so that they do
  // not turn up later as typed keys.
  keys_.clear();
  value = static_cast<int16_t>(v);
}

void SdlWindow::request_choice(int16_t& choice) {
  set_title("vel: choose with F1 to F10");
  keys_.clear();
  for (;;) {
    SDL_Event e;
    wait(e);
    // On a close, choice keeps the value the caller passed in.
    if (closing_) break;
    if (e.type == SDL_KEYDOWN) {
      if (const int n = function_key_number(e.key.keysym.sym); n != 0) {
        choice = static_cast<int16_t>(n);
        break;
      }
    } else {
      handle(e);
    }
  }
  set_title("vel");
  keys_.clear();
}

// The text is drawn over a copy of the raster, so the picture itself is not
// touched by the echo.
size_t SdlWindow::request_string(std::span<unsigned char> text, bool echo) {
  size_t n = 0;
  keys_.clear();
  const int16_t at_x = locator_.x, at_y = locator_.y;
  auto show_echo = [&] {
    if (!echo || !painter_ || surface_ == nullptr) return;
    // Copied afresh for each change, because the previous text is painted into the old copy and a
    // deleted character would stay visible.
    echo_copy_ = *surface_;
    painter_(echo_copy_, std::span<const unsigned char>(text.data(), n), at_x, at_y);
    echoing_ = true;
    redraw();
  };
  show_echo();
  for (;;) {
    SDL_Event e;
    wait(e);
    handle(e);
    if (closing_) break;
    bool changed = false, done = false;
    // Stops at Return; keys queued behind it stay for the next reader.
    while (!keys_.empty() && !done) {
      const int k = keys_.front();
      keys_.pop_front();
      if (k == 13) {
        done = true;
      } else if (k == 8 || k == 127) {
        if (n > 0) --n, changed = true;
      } else if (k >= 32 && n < text.size()) {
        text[n++] = static_cast<unsigned char>(k);
        changed = true;
      }
    }
    if (changed) show_echo();
    if (done) break;
  }
  // Must be reset before the redraw, so that present reads the raster itself and the typed text
  // disappears.
  echoing_ = false;
  redraw();
  return n;
}

void SdlWindow::place_cursor(int16_t x, int16_t y) {
  cursor_ = {true, x, y};
  redraw();
}

void SdlWindow::remove_cursor() {
  cursor_.shown = false;
  redraw();
}

}  // namespace

}  // namespace vel::driver::window

// The module's one entry, looked up by the window loader.
extern "C" vel::driver::window::Window* vel_make_window(std::FILE* err) {
  // Ownership passes to the caller. No SDL call is made until open.
  return new vel::driver::window::SdlWindow(err);
}
