/*
 * Answers input requests from the events of an open view, and declines with false when the view is
 * closed. The waiting requests first discard queued events, set a title that says what is
 * expected, loop on wait_event until an ending key or click, and then restore the plain title. The
 * locator's position lives in x_ and y_, which show_locator draws from and a later string request
 * echoes at. set_locator_echo has to come before the locator request whose title and overlay it
 * shapes.
 */
#include "driver/input/view_source.hpp"

#include <algorithm>
#include <cstdio>

#include "base/input_keys.hpp"

namespace vel::driver::input {
namespace {

constexpr const char* kTitle = "vel";
constexpr const char* kTextTitle = "vel: text: type, Return ends";

int16_t clamp_coordinate(int v) { return static_cast<int16_t>(std::clamp(v, 0, 32767)); }

bool is_key(const ViewEvent& e) { return e.kind == ViewEvent::Kind::key; }

PicturePoint picture_point(const looks::PixelPoint& p) { return {static_cast<int>(p.x), static_cast<int>(p.y)}; }

// A difference of two coordinates wrapped to 16 bits, as the sketch's radius is.
int wrap16(int v) { return ((v + 32768) & 0xFFFF) - 32768; }

}  // namespace

// Built from the view's size at each call, so no mapping is stored that could go out of date.
looks::Mapping ViewSource::mapping() const {
  const PictureSize s = view_.size();
  return looks::Mapping{s.width, s.height};
}

const char* ViewSource::locator_title(LocatorEcho echo, int picked) {
  const bool first = picked == 0;
  switch (echo) {
    case LocatorEcho::shape_choice: return "vel: sketch: c l f b r t pick a shape, x leaves";
    case LocatorEcho::polyline: return "vel: sketch: line: click or space adds a point, right click or Return the last";
    case LocatorEcho::polygon: return "vel: sketch: fill: click or space adds a point, right click or Return the last";
    case LocatorEcho::circle:
      return first ? "vel: sketch: circle: click the centre" : "vel: sketch: circle: click to end its radius";
    case LocatorEcho::bar:
      return first ? "vel: sketch: bar: click a corner" : "vel: sketch: bar: click the opposite corner";
    case LocatorEcho::rectangle:
      return first ? "vel: sketch: rectangle: click a corner" : "vel: sketch: rectangle: click the opposite corner";
    // Leaves the switch for the general title below.
    case LocatorEcho::crosshair: break;
  }
  return "vel: locator: move, click or press a key";
}

void ViewSource::set_locator_echo(LocatorEcho echo, std::span<const int16_t> points) {
  echo_kind_ = echo;
  // Whole pairs are counted and the first kMaxPicked kept, so the copy fits picked_: 7 values give
  // 3 points and 6 values copied.
  picked_count_ = static_cast<int>(std::min(points.size() / 2, static_cast<size_t>(kMaxPicked)));
  std::copy_n(points.begin(), 2 * picked_count_, picked_);
}

// Device coordinates map to pixels within a raster's size of the picture, so
// no vertex is far beyond it. The circle's radius is the x distance alone,
// as the sketch records it.
void ViewSource::make_overlay(const looks::Mapping& map, Overlay& o) const {
  // The overlay is reused between calls, so its count and flags are reset before the early return
  // for no picked points; that return also lets the cases below use picked(0).
  const PicturePoint cursor = picture_point(map.pixel(x_, y_));
  o.vertices = 0;
  o.closed = false;
  o.circle = false;
  auto add = [&o](PicturePoint p) { o.path[o.vertices++] = p; };
  const auto picked = [&](int i) { return picture_point(map.pixel(picked_[2 * i], picked_[2 * i + 1])); };
  if (picked_count_ == 0) return;
  switch (echo_kind_) {
    case LocatorEcho::polyline:
    case LocatorEcho::polygon:
      for (int i = 0; i < picked_count_; ++i) add(picked(i));
      // add checks no bound; the cursor fits because picked_count_ stops one short of the
      // overlay's room.
      add(cursor);
      o.closed = echo_kind_ == LocatorEcho::polygon;
      break;
    case LocatorEcho::circle:
      o.circle = true;
      o.centre = picked(0);
      // The difference wraps as 16-bit arithmetic does: 40000 becomes -25536.
      o.radius = static_cast<int>(map.x_pixels(wrap16(x_ - picked_[0])));
      break;
    case LocatorEcho::bar:
    case LocatorEcho::rectangle: {
      // The corners go round in order, so closing the path gives an outline and not a crossed
      // shape: a at 10,20 and the cursor at 50,80 give 10,20, 10,80, 50,80 and 50,20.
      const PicturePoint a = picked(0);
      add(a);
      add({a.x, cursor.y});
      add(cursor);
      add({cursor.x, a.y});
      o.closed = true;
      break;
    }
    case LocatorEcho::crosshair:
    case LocatorEcho::shape_choice: break;
  }
}

void ViewSource::show_locator(bool shown) {
  const looks::Mapping map = mapping();
  const looks::PixelPoint p = map.pixel(x_, y_);
  make_overlay(map, overlay_);
  // A path needs two vertices to show a line; with no point picked the overlay is empty and the
  // view gets null. The view is handed a pointer, which is why overlay_ is a member and not a
  // local.
  const bool overlaid = shown && (overlay_.vertices > 1 || overlay_.circle);
  view_.set_overlay(overlaid ? &overlay_ : nullptr);
  view_.set_crosshair(Crosshair::locator, shown, picture_point(p));
}

bool ViewSource::locator(int16_t& x, int16_t& y, int16_t& key) {
  if (!view_.is_open()) return false;
  const looks::Mapping map = mapping();
  // Events queued before the request are dropped, so an earlier click or key cannot end it at
  // once.
  view_.discard_events();
  x_ = x;
  y_ = y;
  view_.set_title(locator_title(echo_kind_, picked_count_));
  show_locator(true);
  for (;;) {
    ViewEvent e;
    view_.wait_event(e);
    if (e.kind == ViewEvent::Kind::move) {
      x_ = map.x_at(e.at.x);
      y_ = map.y_at(e.at.y);
      show_locator(true);
    } else if (e.kind == ViewEvent::Kind::press && (e.button == 1 || e.button == 3)) {
      // The click's own place is taken, as it may differ from the last move event.
      x_ = map.x_at(e.at.x);
      y_ = map.y_at(e.at.y);
      key = static_cast<int16_t>(e.button == 1 ? kKeySpace : kKeyReturn);
      break;
    } else if (is_key(e) && e.named >= NamedKey::left && e.named <= NamedKey::down) {
      // This branch stands before the general key test, so a cursor key moves the crosshair even
      // if it carries a code. The range test relies on left to down being neighbours in NamedKey.
      const int step = e.shift ? kLocatorFineStep : kLocatorCoarseStep;
      if (e.named == NamedKey::left) x_ = clamp_coordinate(x_ - step);
      if (e.named == NamedKey::right) x_ = clamp_coordinate(x_ + step);
      // Device y grows upwards, so up adds.
      if (e.named == NamedKey::up) y_ = clamp_coordinate(y_ + step);
      if (e.named == NamedKey::down) y_ = clamp_coordinate(y_ - step);
      show_locator(true);
    } else if (is_key(e) && e.code != 0) {
      key = static_cast<int16_t>(e.code);
      break;
    }
  }
  // x_ and y_ keep the final position after the request, for the string echo.
  x = x_;
  y = y_;
  show_locator(false);
  view_.set_title(kTitle);
  return true;
}

bool ViewSource::sample_locator(int16_t& x, int16_t& y, int16_t& key, bool& has_key) {
  if (!view_.is_open()) return false;
  has_key = false;
  ViewEvent e;
  // Polling stops at the first key with a code, leaving later events queued for the next sample;
  // other events met on the way are consumed. Without such a key, key is left as it was.
  while (!has_key && view_.poll_event(e)) {
    if (is_key(e) && e.code != 0) {
      key = static_cast<int16_t>(e.code);
      has_key = true;
    }
  }
  const looks::Mapping map = mapping();
  if (PicturePoint p; view_.pointer(p)) {
    // The pointer may lie outside the picture, so it is held to its pixels first: a width of 640
    // allows 0 to 639.
    x = map.x_at(std::clamp(p.x, 0, map.width - 1));
    y = map.y_at(std::clamp(p.y, 0, map.height - 1));
  }
  return true;
}

bool ViewSource::number(DeviceClass device, int16_t& value) {
  if (!view_.is_open()) return false;
  view_.discard_events();
  if (device == DeviceClass::choice) {
    choice(value);
  } else {
    valuator(value);
  }
  view_.set_title(kTitle);
  // Events that arrived meanwhile are dropped too, so they do not carry over into the next
  // request.
  view_.discard_events();
  return true;
}

void ViewSource::valuator(int16_t& value) {
  // The starting value is brought into range first, so Return alone can still change it: 0 comes
  // back as 1.
  int v = std::clamp<int>(value, kValuatorLow, kValuatorHigh);
  for (;;) {
    char title[80];
    std::snprintf(title, sizeof title, "vel: value %d (cursor keys change it, Return ends)", v);
    view_.set_title(title);
    ViewEvent e;
    view_.wait_event(e);
    if (!is_key(e)) continue;
    const int step = e.shift ? kValuatorFineStep : kValuatorCoarseStep;
    if (e.named == NamedKey::up || e.named == NamedKey::right) v = std::min(kValuatorHigh, v + step);
    if (e.named == NamedKey::down || e.named == NamedKey::left) v = std::max(kValuatorLow, v - step);
    // Tested after the steps, and value is written once the loop ends.
    if (e.code == kKeyReturn) break;
  }
  value = static_cast<int16_t>(v);
}

void ViewSource::choice(int16_t& value) {
  view_.set_title("vel: choose with F1 to F10");
  for (;;) {
    ViewEvent e;
    view_.wait_event(e);
    if (is_key(e) && e.named >= NamedKey::f1 && e.named <= NamedKey::f10) {
      // Counts from f1, so F1 gives 1 and F10 gives 10; this needs the ten names to be consecutive
      // in NamedKey.
      value = static_cast<int16_t>(static_cast<int>(e.named) - static_cast<int>(NamedKey::f1) + 1);
      return;
    }
  }
}

// The echo is drawn over a copy of the picture, so the picture itself is not
// touched by it.
bool ViewSource::string(std::span<unsigned char> text, bool echo, size_t& length) {
  if (!view_.is_open()) return false;
  size_t n = 0;
  view_.discard_events();
  view_.set_title(kTextTitle);
  const int16_t at_x = x_, at_y = y_;
  // The view is given a pointer to this picture, so it has to outlive the loop and be withdrawn
  // before the function returns.
  Picture echoed;
  auto show_echo = [&] {
    if (!echo) return;
    // Drawn afresh from the first n bytes each time, so a character taken back disappears without
    // being erased.
    echoed = echo_.echo(std::span<const unsigned char>(text.data(), n), at_x, at_y);
    view_.show_echo(&echoed);
  };
  show_echo();
  for (;;) {
    ViewEvent e;
    view_.wait_event(e);
    if (!is_key(e) || e.code == 0) continue;
    if (e.code == kKeyReturn) break;
    if (e.code == kKeyBackspace || e.code == kKeyDelete) {
      if (n > 0) --n, show_echo();
    } else if (e.code >= kKeySpace && n < text.size()) {
      // With the buffer full, further characters are ignored while Backspace and Return still
      // work.
      text[n++] = static_cast<unsigned char>(e.code);
      show_echo();
    }
  }
  if (echo) view_.show_echo(nullptr);
  view_.set_title(kTitle);
  // Bytes of text past length may hold characters that were taken back.
  length = n;
  return true;
}

}  // namespace vel::driver::input
