#include "driver/input/view_source.hpp"

#include <algorithm>
#include <cstdio>

#include "base/input_keys.hpp"

namespace vel::driver::input {
namespace {

constexpr const char* kTitle = "vel";
constexpr const char* kLocatorTitle = "vel: locator: move, click or press a key";

int16_t clamp_coordinate(int v) { return static_cast<int16_t>(std::clamp(v, 0, 32767)); }

bool is_key(const ViewEvent& e) { return e.kind == ViewEvent::Kind::key; }

}  // namespace

raster::Mapping ViewSource::mapping() const {
  const PictureSize s = view_.size();
  return raster::Mapping{s.width, s.height};
}

void ViewSource::show_locator(bool shown) {
  const raster::Mapping map = mapping();
  const raster::PixelPoint p = map.pixel(x_, y_);
  view_.set_crosshair(Crosshair::locator, shown, {static_cast<int>(p.x), static_cast<int>(p.y)});
}

bool ViewSource::locator(int16_t& x, int16_t& y, int16_t& key) {
  if (!view_.is_open()) return false;
  const raster::Mapping map = mapping();
  view_.discard_events();
  x_ = x;
  y_ = y;
  view_.set_title(kLocatorTitle);
  show_locator(true);
  for (;;) {
    ViewEvent e;
    view_.wait_event(e);
    if (e.kind == ViewEvent::Kind::move) {
      x_ = map.x_at(e.at.x);
      y_ = map.y_at(e.at.y);
      show_locator(true);
    } else if (e.kind == ViewEvent::Kind::press && (e.button == 1 || e.button == 3)) {
      x_ = map.x_at(e.at.x);
      y_ = map.y_at(e.at.y);
      key = static_cast<int16_t>(e.button == 1 ? kKeySpace : kKeyReturn);
      break;
    } else if (is_key(e) && e.named >= NamedKey::left && e.named <= NamedKey::down) {
      const int step = e.shift ? kLocatorFineStep : kLocatorCoarseStep;
      if (e.named == NamedKey::left) x_ = clamp_coordinate(x_ - step);
      if (e.named == NamedKey::right) x_ = clamp_coordinate(x_ + step);
      if (e.named == NamedKey::up) y_ = clamp_coordinate(y_ + step);
      if (e.named == NamedKey::down) y_ = clamp_coordinate(y_ - step);
      show_locator(true);
    } else if (is_key(e) && e.code != 0) {
      key = static_cast<int16_t>(e.code);
      break;
    }
  }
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
  while (!has_key && view_.poll_event(e)) {
    if (is_key(e) && e.code != 0) {
      key = static_cast<int16_t>(e.code);
      has_key = true;
    }
  }
  const raster::Mapping map = mapping();
  if (PicturePoint p; view_.pointer(p)) {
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
  view_.discard_events();
  return true;
}

void ViewSource::valuator(int16_t& value) {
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
  const int16_t at_x = x_, at_y = y_;
  Picture echoed;
  auto show_echo = [&] {
    if (!echo) return;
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
      text[n++] = static_cast<unsigned char>(e.code);
      show_echo();
    }
  }
  if (echo) view_.show_echo(nullptr);
  length = n;
  return true;
}

}  // namespace vel::driver::input
