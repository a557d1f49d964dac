#pragma once
// One workstation opened, several outputs drawn: the workstation that answers
// takes every request and its replies go back; each mirror receives the same
// opening, clearing, updating, drawing and attribute requests in its own
// medium, its replies thrown away. Input, inquiries and the graphic cursor
// stay with the one that answers.

#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "driver/workstation.hpp"

namespace vel::driver {

class MirroredWorkstation final : public Workstation {
 public:
  // answering_draws: false when nothing shows or writes its drawing, which
  // then gets only the requests that reply.
  MirroredWorkstation(Workstation& answering, bool answering_draws, std::FILE* diagnostics)
      : answering_(answering), answering_draws_(answering_draws), diagnostics_(diagnostics) {}

  // own_id: the device id the mirror is opened with whenever the answering
  // one opens. name: its file, in what is said of it. paper: it draws XOR and
  // reverse transparent as replace, which is said once.
  void add(Workstation& mirror, int16_t own_id, std::string name, bool paper);

  void open_workstation(const Request&, Reply&) override;
  void close_workstation(const Request& q, Reply& r) override { all(&Workstation::close_workstation, q, r); }
  void clear_workstation(const Request& q, Reply& r) override { drawing(&Workstation::clear_workstation, q, r); }
  void update_workstation(const Request& q, Reply& r) override { all(&Workstation::update_workstation, q, r); }

  void polyline(const Request& q, Reply& r) override { drawing(&Workstation::polyline, q, r); }
  void polymarker(const Request& q, Reply& r) override { drawing(&Workstation::polymarker, q, r); }
  void text(const Request& q, Reply& r) override { drawing(&Workstation::text, q, r); }
  void fill_area(const Request& q, Reply& r) override { drawing(&Workstation::fill_area, q, r); }
  void cell_array(const Request& q, Reply& r) override { drawing(&Workstation::cell_array, q, r); }
  void bar(const Request& q, Reply& r) override { drawing(&Workstation::bar, q, r); }
  void arc(const Request& q, Reply& r) override { drawing(&Workstation::arc, q, r); }
  void pie_slice(const Request& q, Reply& r) override { drawing(&Workstation::pie_slice, q, r); }
  void circle(const Request& q, Reply& r) override { drawing(&Workstation::circle, q, r); }
  void graphic_characters(const Request& q, Reply& r) override { drawing(&Workstation::graphic_characters, q, r); }

  looks::AttributeAnswers& attributes() override { return answering_.attributes(); }
  void set_attribute(AttributeSetting setting, const Request& q, Reply& r) override;
  void set_color_representation(const Request& q, Reply& r) override {
    all(&Workstation::set_color_representation, q, r);
  }
  void inquire_color_representation(const Request& q, Reply& r) override {
    answering_.inquire_color_representation(q, r);
  }

  void hard_copy(const Request& q, Reply& r) override { drawing(&Workstation::hard_copy, q, r); }
  void place_graphic_cursor(const Request& q, Reply& r) override { answering_.place_graphic_cursor(q, r); }
  void remove_graphic_cursor(const Request& q, Reply& r) override { answering_.remove_graphic_cursor(q, r); }
  void shut_down() override;
  void unwritten_outputs(std::vector<std::string>& paths) const override;

 private:
  using Entry = void (Workstation::*)(const Request&, Reply&);
  // To the answering one, then to each mirror.
  void all(Entry entry, const Request& q, Reply& r);
  // The same, leaving out an answering one that does not draw.
  void drawing(Entry entry, const Request& q, Reply& r);
  Reply scratch() { return Reply(scratch_words_, scratch_points_); }

  struct Mirror {
    Workstation* workstation;
    int16_t own_id;
    std::string name;
    bool paper;
  };
  Workstation& answering_;
  bool answering_draws_;
  std::FILE* diagnostics_;
  std::vector<Mirror> mirrors_;
  bool open_ = false;  // the answering one took the last open
  bool said_ = false;  // that paper draws XOR as replace
  // What the mirrors reply into, and the open request with their own ids.
  std::array<int16_t, 64> scratch_words_{};
  std::array<int16_t, 32> scratch_points_{};
  std::array<int16_t, 32> open_words_{};
};

}  // namespace vel::driver
