#pragma once
// A workstation for tests that draws nothing: it opens, and answers every
// attribute setting with the value asked for.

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
  // Character width and height, then cell width and height.
  void set_character_height(const Request& q, Reply& r) override {
    r.point(q.y(0), q.y(0));
    r.point(q.y(0), q.y(0));
  }
  void set_character_direction(const Request& q, Reply& r) override { r.word(q.word(0)); }
  void set_color_representation(const Request&, Reply&) override {}
  void set_line_type(const Request& q, Reply& r) override { r.word(q.word(0)); }
  void set_line_width(const Request& q, Reply& r) override { r.point(q.x(0), 0); }
  void set_line_color(const Request& q, Reply& r) override { r.word(q.word(0)); }
  void set_marker_type(const Request& q, Reply& r) override { r.word(q.word(0)); }
  void set_marker_scale(const Request& q, Reply& r) override { r.point(0, q.y(0)); }
  void set_marker_color(const Request& q, Reply& r) override { r.word(q.word(0)); }
  void set_text_font(const Request& q, Reply& r) override { r.word(q.word(0)); }
  void set_text_color(const Request& q, Reply& r) override { r.word(q.word(0)); }
  void set_fill_interior(const Request& q, Reply& r) override { r.word(q.word(0)); }
  void set_fill_style(const Request& q, Reply& r) override { r.word(q.word(0)); }
  void set_fill_color(const Request& q, Reply& r) override { r.word(q.word(0)); }
  void inquire_color_representation(const Request& q, Reply& r) override {
    r.word(q.word(0));
    for (int i = 0; i < 3; ++i) r.word(0);
  }
  void set_writing_mode(const Request& q, Reply& r) override { r.word(q.word(0)); }
  void hard_copy(const Request&, Reply&) override {}
  void place_graphic_cursor(const Request&, Reply&) override {}
  void remove_graphic_cursor(const Request&, Reply&) override {}
  void shut_down() override {}
};

}  // namespace vel::driver
