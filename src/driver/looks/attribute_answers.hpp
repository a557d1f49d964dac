#pragma once
// What every workstation answers alike: the open reply, the attributes open
// starts with, the fourteen attribute settings (each stores the value it
// selects and answers with it) and the selections that depend on the font.
// A device's traits say where it answers otherwise than the screen.

#include <algorithm>
#include <cstdint>

#include "base/request.hpp"
#include "driver/looks/attributes.hpp"
#include "driver/looks/bitmap_font.hpp"
#include "driver/looks/mapping.hpp"
#include "driver/looks/stroke_font.hpp"
#include "driver/looks/writing_mode.hpp"

namespace vel::driver::looks {

// A set of writing modes: bit m for mode m.
constexpr uint8_t mode_bit(WritingMode m) { return static_cast<uint8_t>(1u << static_cast<unsigned>(m)); }
inline constexpr uint8_t kEveryMode = static_cast<uint8_t>(
    mode_bit(WritingMode::kReplace) | mode_bit(WritingMode::kTransparent) | mode_bit(WritingMode::kXor) |
    mode_bit(WritingMode::kReverseTransparent));

struct DeviceTraits {
  int first_id, last_id;          // the device ids that open it
  bool precisely_scaled;          // open word 2: of a stated size (paper), not a screen's
  int16_t micrometres_per_pixel;  // open words 3 and 4
  bool odd_line_widths;           // an even width asked takes the odd one below
  uint8_t modes;                  // the writing modes it draws; any other draws as replace
  // Open words 40 to 43; with any of them word 44 says input and output, else output only.
  int16_t locators, valuators, choices, strings;

  bool opens(int id) const { return id >= first_id && id <= last_id; }
};

class AttributeAnswers {
 public:
  // font: the workstation's stroke font, read by the time of its first open.
  AttributeAnswers(const DeviceTraits& traits, Mapping map, const StrokeFont& font)
      : traits_(traits), map_(map), font_(font) {}

  const DeviceTraits& traits() const { return traits_; }
  // The attributes as selected, for the drawing.
  const Attributes& current() const { return attr_; }

  // The attributes of open's words 1 to 9, and the whole open reply.
  void open(const Request& q, Reply& r);

  void set_character_height(const Request&, Reply&);
  void set_character_direction(const Request&, Reply&);
  void set_line_type(const Request&, Reply&);
  void set_line_width(const Request&, Reply&);
  void set_line_color(const Request&, Reply&);
  void set_marker_type(const Request&, Reply&);
  void set_marker_scale(const Request&, Reply&);
  void set_marker_color(const Request&, Reply&);
  void set_text_font(const Request&, Reply&);
  void set_text_color(const Request&, Reply&);
  void set_fill_interior(const Request&, Reply&);
  void set_fill_style(const Request&, Reply&);
  void set_fill_color(const Request&, Reply&);
  void set_writing_mode(const Request&, Reply&);

  // The selections that depend on the font: the stroke font, the bitmap
  // font's whole-number scale, the stroke height in pixels, and the
  // direction (any with the stroke font, else the nearest quarter turn).
  bool stroke_font_selected() const { return attr_.font == 2 && font_.loaded(); }
  int64_t bitmap_scale() const { return std::max<int64_t>(1, map_.y_pixels(attr_.height_request) / kGlyphBaseline); }
  int64_t stroke_height() const {
    return std::clamp<int64_t>(map_.y_pixels(attr_.height_request), kMinStrokeHeight, map_.height);
  }
  int selected_direction() const {
    const int a = ((attr_.direction_request % 3600) + 3600) % 3600;
    if (stroke_font_selected()) return a;
    return ((a + 450) / 900 % 4) * 900;
  }

 private:
  void answer_open(Reply& r) const;
  int select_font(int asked) const { return asked == 2 && font_.loaded() ? 2 : 1; }
  static void select_color_into(int& field, const Request& q, Reply& r);

  DeviceTraits traits_;
  Mapping map_;
  const StrokeFont& font_;
  Attributes attr_;
};

}  // namespace vel::driver::looks
