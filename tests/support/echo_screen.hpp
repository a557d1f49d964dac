/*
 * Takes workstation requests and discards them: the drawing, opening, clearing and closing
 * overrides have empty bodies, so the reply stays as the caller passed it. Only attribute settings
 * and the colour inquiry produce answers. Attribute state sits in one member that lasts as long as
 * the object, and no override here resets it on open, clear or close.
 */
#pragma once
// A workstation for tests that draws nothing: it opens without a reply, and
// answers the attribute settings as a screen of 640 x 480 pixels does.

#include "driver/looks/attribute_answers.hpp"
#include "driver/workstation.hpp"

namespace vel::driver {

class EchoScreen final : public Workstation {
 public:
  void open_workstation(const Request&, Reply&) override {}
  void close_workstation(const Request&, Reply&) override {}
  void clear_workstation(const Request&, Reply&) override {}
  void update_workstation(const Request&, Reply&) override {}
  void polyline(const Request&, Reply&) override {}
  void polymarker(const Request&, Reply&) override {}
  void text(const Request&, Reply&) override {}
  void fill_area(const Request&, Reply&) override {}
  void cell_array(const Request&, Reply&) override {}
  void bar(const Request&, Reply&) override {}
  void arc(const Request&, Reply&) override {}
  void pie_slice(const Request&, Reply&) override {}
  void circle(const Request&, Reply&) override {}
  void graphic_characters(const Request&, Reply&) override {}
  // Hands out the member itself, so the reference is valid only while this object lives.
  looks::AttributeAnswers& attributes() override { return answers_; }
  void set_color_representation(const Request&, Reply&) override {}
  // Echoes the first input word, then three zeros: asking with 5 gives 5, 0, 0, 0, whatever
  // set_color_representation was sent before, since that call stores nothing.
  void inquire_color_representation(const Request& q, Reply& r) override {
    r.word(q.word(0));
    for (int i = 0; i < 3; ++i) r.word(0);
  }
  void hard_copy(const Request&, Reply&) override {}
  void place_graphic_cursor(const Request&, Reply&) override {}
  void remove_graphic_cursor(const Request&, Reply&) override {}
  void shut_down() override {}

 private:
  // At 265 micrometres per pixel, the 640 x 480 mapping below spans 169,600 x 127,200 micrometres.
  static constexpr looks::DeviceTraits kTraits{.first_id = 1,
                                               .last_id = 10,
                                               .precisely_scaled = false,
                                               .micrometres_per_pixel = 265,
                                               .odd_line_widths = true,
                                               .modes = looks::kEveryMode,
                                               .locators = 1,
                                               .valuators = 1,
                                               .choices = 1,
                                               .strings = 1};
  // Must stay declared before answers_: members are constructed in declaration order, and answers_
  // takes this font in its initializer.
  looks::StrokeFont font_;  // none: the bitmap font only
  looks::AttributeAnswers answers_{kTraits, looks::Mapping{640, 480}, font_};
};

}  // namespace vel::driver
