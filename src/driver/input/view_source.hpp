#pragma once
// A view (the window) as the first source of input while it is open. The
// title says what each request waits for.
//   locator:  a crosshair follows the pointer and the cursor keys (Shift: the
//             fine step); a left click ends the input as space, a right click
//             as Return, any other key with its own code. With a locator echo
//             set, the shape the picked points and the crosshair make is laid
//             over the picture (line, fill: the path on to the crosshair;
//             circle: the circle through it; bar, rectangle: the outline to
//             it).
//   valuator: the cursor keys change the value within 1..100 (Shift: by 1),
//             Return ends it; the title shows the value.
//   choice:   F1 to F10.
//   string:   typed keys, Backspace or Delete taking one back, Return ending
//             it; echoed over the picture in the text attributes of the moment.
//   sample:   the pointer's position, and a key if one is waiting.

#include "driver/input/input_source.hpp"
#include "driver/looks/mapping.hpp"
#include "driver/text_echo.hpp"
#include "driver/view/view.hpp"

namespace vel::driver::input {

class ViewSource final : public InputSource {
 public:
  ViewSource(View& view, TextEcho& echo) : view_(view), echo_(echo) {}

  bool locator(int16_t& x, int16_t& y, int16_t& key) override;
  bool number(DeviceClass device, int16_t& value) override;
  bool string(std::span<unsigned char> text, bool echo, size_t& length) override;
  bool sample_locator(int16_t& x, int16_t& y, int16_t& key, bool& has_key) override;
  void set_locator_echo(LocatorEcho echo, std::span<const int16_t> points) override;

  // What the locator's title says for an echo and the number of points picked.
  static const char* locator_title(LocatorEcho echo, int picked);

 private:
  // Pixels of the view's picture into device coordinates and back.
  looks::Mapping mapping() const;
  void show_locator(bool shown);
  // The echo's shape from the picked points to the crosshair, in pixels.
  void make_overlay(const looks::Mapping& map, Overlay& o) const;
  void valuator(int16_t& value);
  void choice(int16_t& value);

  View& view_;
  TextEcho& echo_;
  // Where the last locator request ended: a typed string is echoed there.
  int16_t x_ = 0, y_ = 0;
  LocatorEcho echo_kind_ = LocatorEcho::crosshair;
  // The points picked so far, x, y pairs in device coordinates; room for one
  // vertex fewer than an overlay holds, the crosshair being the last.
  static constexpr int kMaxPicked = Overlay::kMaxVertices - 1;
  int16_t picked_[2 * kMaxPicked] = {};
  int picked_count_ = 0;
  Overlay overlay_;
};

}  // namespace vel::driver::input
