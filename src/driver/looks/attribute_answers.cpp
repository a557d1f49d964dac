#include "driver/looks/attribute_answers.hpp"

#include <algorithm>

#include "driver/looks/arc_steps.hpp"
#include "driver/looks/marker_shapes.hpp"
#include "driver/looks/palette.hpp"
#include "driver/looks/patterns.hpp"

namespace vel::driver::looks {

// Words 1 to 9: the initial line type and colour, marker type and colour,
// font and text colour, fill interior, style and colour.
void AttributeAnswers::open(const Request& q, Reply& r) {
  attr_ = Attributes{};
  attr_.height_request = map_.y_units(kGlyphBaseline);  // the bitmap font at scale 1
  auto given = [&](size_t i, int fallback) { return i < q.intin.size() ? q.intin[i] : fallback; };
  attr_.line_type = select_line_type(given(1, 1));
  attr_.line_color = select_color(given(2, 1));
  attr_.marker_type = select_marker_type(given(3, 3));
  attr_.marker_color = select_color(given(4, 1));
  attr_.font = select_font(given(5, 1));
  attr_.text_color = select_color(given(6, 1));
  attr_.interior = select_interior(given(7, 0));
  attr_.style = select_style(attr_.interior, given(8, 1));
  attr_.fill_color = select_color(given(9, 1));
  answer_open(r);
}

// The 45 words and 6 points of the open reply, in their conventional VDI
// meaning: the raster, or the page in screen pixels of a stated size.
void AttributeAnswers::answer_open(Reply& r) const {
  const int fonts = font_.loaded() ? 2 : 1;
  const bool input = traits_.locators + traits_.valuators + traits_.choices + traits_.strings > 0;
  // clang-format off
  r.word(static_cast<int16_t>(map_.width - 1));   // 0 maximum x
  r.word(static_cast<int16_t>(map_.height - 1));  // 1 maximum y
  r.word(traits_.precisely_scaled ? 0 : 1);       // 2 precisely scaled (0) or not
  r.word(traits_.micrometres_per_pixel);          // 3 pixel width
  r.word(traits_.micrometres_per_pixel);          // 4 pixel height
  // 5 character heights: continuous with the stroke font, else the bitmap scales.
  r.word(static_cast<int16_t>(fonts == 2 ? 0 : std::max(1, map_.height / 7)));
  r.word(kLineTypes);                             // 6 line types
  r.word(traits_.odd_line_widths ? (kMaxLineWidth + 1) / 2 : kMaxLineWidth);  // 7 line widths
  r.word(kMarkerTypes);                           // 8 marker types
  r.word(0);                                      // 9 marker sizes: continuous
  r.word(static_cast<int16_t>(fonts));            // 10 fonts
  r.word(kPatternStyles);                         // 11 patterns
  r.word(kHatchStyles);                           // 12 hatch styles
  r.word(kColors);                                // 13 colours at once
  r.word(5);                                      // 14 GDPs
  const int16_t gdps[10] = {1, 2, 3, 4, 5, -1, -1, -1, -1, -1};
  for (int16_t g : gdps) r.word(g);               // 15-24 their ids
  // 25-34 their attribute sets: 0 polyline, 2 text, 3 fill area.
  const int16_t sets[10] = {3, 0, 3, 3, 2, -1, -1, -1, -1, -1};
  for (int16_t s : sets) r.word(s);
  r.word(1);                                      // 35 colour
  r.word(1);                                      // 36 text rotation
  r.word(1);                                      // 37 fill area
  r.word(1);                                      // 38 cell array
  r.word(0);                                      // 39 available colours: more than 32767
  r.word(traits_.locators);                       // 40 locators
  r.word(traits_.valuators);                      // 41 valuators
  r.word(traits_.choices);                        // 42 choice devices
  r.word(traits_.strings);                        // 43 string devices
  // clang-format on
  r.word(input ? 2 : 0);  // 44 input and output, or output only
  // Minimum and maximum character, line and marker sizes, in x and y units.
  const int64_t min_char = fonts == 2 ? kMinStrokeHeight : 7;
  const int64_t min_char_width = fonts == 2 ? (kMinStrokeHeight * 16 + 10) / 21 : 5;
  r.point(map_.x_units(min_char_width), map_.y_units(min_char));
  r.point(map_.x_units(map_.width), map_.y_units(map_.height));
  r.point(map_.x_units(1), 0);
  r.point(map_.x_units(kMaxLineWidth), 0);
  r.point(map_.x_units(1), map_.y_units(1));
  r.point(map_.x_units(map_.width), map_.y_units(map_.height));
}

void AttributeAnswers::set_character_height(const Request& q, Reply& r) {
  attr_.height_request = q.y(0);
  if (stroke_font_selected()) {
    const int64_t h = stroke_height();
    r.point(map_.x_units((h * 16 + 10) / 21), map_.y_units(h));
    r.point(map_.x_units((h * 20 + 10) / 21), map_.y_units((h * 32 + 10) / 21));
  } else {
    const int64_t k = bitmap_scale();
    r.point(map_.x_units(kGlyphColumns * k), map_.y_units(kGlyphBaseline * k));
    r.point(map_.x_units(kCellColumns * k), map_.y_units(kCellRows * k));
  }
}

void AttributeAnswers::set_character_direction(const Request& q, Reply& r) {
  attr_.direction_request = q.word(0);
  r.word(static_cast<int16_t>(selected_direction()));
}

void AttributeAnswers::set_line_type(const Request& q, Reply& r) {
  attr_.line_type = select_line_type(q.word(0));
  r.word(static_cast<int16_t>(attr_.line_type));
}

// Widths are pixel counts from one to the widest; where they are odd, an
// even request takes the odd one below.
void AttributeAnswers::set_line_width(const Request& q, Reply& r) {
  int64_t w = std::clamp<int64_t>(map_.x_pixels(q.x(0)), 1, kMaxLineWidth);
  if (traits_.odd_line_widths && w % 2 == 0) --w;
  attr_.line_width = static_cast<int>(w);
  r.point(map_.x_units(w), 0);
}

// The four colour settings: an unknown index selects 1, and the answer is
// the index selected.
void AttributeAnswers::select_color_into(int& field, const Request& q, Reply& r) {
  field = select_color(q.word(0));
  r.word(static_cast<int16_t>(field));
}

void AttributeAnswers::set_line_color(const Request& q, Reply& r) { select_color_into(attr_.line_color, q, r); }

void AttributeAnswers::set_marker_type(const Request& q, Reply& r) {
  attr_.marker_type = select_marker_type(q.word(0));
  r.word(static_cast<int16_t>(attr_.marker_type));
}

void AttributeAnswers::set_marker_scale(const Request& q, Reply& r) {
  attr_.marker_height = std::clamp<int64_t>(map_.y_pixels(q.y(0)), 1, map_.height);
  r.point(map_.x_units(attr_.marker_height), map_.y_units(attr_.marker_height));
}

void AttributeAnswers::set_marker_color(const Request& q, Reply& r) { select_color_into(attr_.marker_color, q, r); }

// Font 1 is the bitmap font, 2 the stroke font when its data was found.
void AttributeAnswers::set_text_font(const Request& q, Reply& r) {
  attr_.font = select_font(q.word(0));
  r.word(static_cast<int16_t>(attr_.font));
}

void AttributeAnswers::set_text_color(const Request& q, Reply& r) { select_color_into(attr_.text_color, q, r); }

void AttributeAnswers::set_fill_interior(const Request& q, Reply& r) {
  attr_.interior = select_interior(q.word(0));
  r.word(static_cast<int16_t>(attr_.interior));
}

void AttributeAnswers::set_fill_style(const Request& q, Reply& r) {
  attr_.style = select_style(attr_.interior, q.word(0));
  r.word(static_cast<int16_t>(attr_.style));
}

void AttributeAnswers::set_fill_color(const Request& q, Reply& r) { select_color_into(attr_.fill_color, q, r); }

// A mode the device cannot draw (paper cannot read back what is under its
// ink) is replace.
void AttributeAnswers::set_writing_mode(const Request& q, Reply& r) {
  const WritingMode m = select_mode(q.word(0));
  attr_.mode = (traits_.modes & mode_bit(m)) != 0 ? m : WritingMode::kReplace;
  r.word(static_cast<int16_t>(attr_.mode));
}

}  // namespace vel::driver::looks
