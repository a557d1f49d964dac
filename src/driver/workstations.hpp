#pragma once
// The workstations a device id opens: the screen, and the printer and the
// metafile when the build has them. Requests carry no workstation handle, so
// the one opened last takes them all; opening a workstation of another kind
// closes the one that was open, finishing its output. Until the first open
// the screen answers.

#include <cstdio>
#include <vector>

#include "driver/workstation.hpp"

namespace vel::driver {

class Workstations final : public Workstation {
 public:
  Workstations(Workstation& screen, std::FILE* diagnostics) : current_(&screen), diagnostics_(diagnostics) {}

  // Device ids first..last open workstation; a null workstation fails to open
  // them (result -1), saying once on the diagnostics stream what the build
  // lacks.
  void add(int first, int last, Workstation* workstation, const char* lacking = nullptr);

  void open_workstation(const Request&, Reply&) override;
  void close_workstation(const Request& q, Reply& r) override { current_->close_workstation(q, r); }
  void clear_workstation(const Request& q, Reply& r) override { current_->clear_workstation(q, r); }
  void update_workstation(const Request& q, Reply& r) override { current_->update_workstation(q, r); }

  void polyline(const Request& q, Reply& r) override { current_->polyline(q, r); }
  void polymarker(const Request& q, Reply& r) override { current_->polymarker(q, r); }
  void text(const Request& q, Reply& r) override { current_->text(q, r); }
  void fill_area(const Request& q, Reply& r) override { current_->fill_area(q, r); }
  void cell_array(const Request& q, Reply& r) override { current_->cell_array(q, r); }
  void bar(const Request& q, Reply& r) override { current_->bar(q, r); }
  void arc(const Request& q, Reply& r) override { current_->arc(q, r); }
  void pie_slice(const Request& q, Reply& r) override { current_->pie_slice(q, r); }
  void circle(const Request& q, Reply& r) override { current_->circle(q, r); }
  void graphic_characters(const Request& q, Reply& r) override { current_->graphic_characters(q, r); }

  looks::AttributeAnswers& attributes() override { return current_->attributes(); }
  void set_attribute(AttributeSetting setting, const Request& q, Reply& r) override {
    current_->set_attribute(setting, q, r);
  }
  void set_color_representation(const Request& q, Reply& r) override { current_->set_color_representation(q, r); }
  void inquire_color_representation(const Request& q, Reply& r) override {
    current_->inquire_color_representation(q, r);
  }

  void hard_copy(const Request& q, Reply& r) override { current_->hard_copy(q, r); }
  void place_graphic_cursor(const Request& q, Reply& r) override { current_->place_graphic_cursor(q, r); }
  void remove_graphic_cursor(const Request& q, Reply& r) override { current_->remove_graphic_cursor(q, r); }
  void shut_down() override;
  void unwritten_outputs(std::vector<std::string>& paths) const override;

 private:
  struct Range {
    int first, last;
    Workstation* workstation;
    const char* lacking;
    bool said = false;
  };
  std::vector<Range> ranges_;
  Workstation* current_;
  std::FILE* diagnostics_;
};

}  // namespace vel::driver
