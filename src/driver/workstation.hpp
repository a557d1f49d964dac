#pragma once
// The graphics workstation as the request decoder sees it: one entry per VDI
// function it draws or answers. The attribute settings all go to its
// attribute answers.

#include <string>
#include <vector>

#include "base/request.hpp"

namespace vel::driver {

namespace looks {
class AttributeAnswers;
}

class Workstation {
 public:
  virtual ~Workstation() = default;

  virtual void open_workstation(const Request&, Reply&) = 0;
  virtual void close_workstation(const Request&, Reply&) = 0;
  virtual void clear_workstation(const Request&, Reply&) = 0;
  virtual void update_workstation(const Request&, Reply&) = 0;

  virtual void polyline(const Request&, Reply&) = 0;
  virtual void polymarker(const Request&, Reply&) = 0;
  virtual void text(const Request&, Reply&) = 0;
  virtual void fill_area(const Request&, Reply&) = 0;
  virtual void cell_array(const Request&, Reply&) = 0;
  virtual void bar(const Request&, Reply&) = 0;
  virtual void arc(const Request&, Reply&) = 0;
  virtual void pie_slice(const Request&, Reply&) = 0;
  virtual void circle(const Request&, Reply&) = 0;
  virtual void graphic_characters(const Request&, Reply&) = 0;

  // The open reply, the attributes and their settings, as this workstation
  // selects them.
  virtual looks::AttributeAnswers& attributes() = 0;
  // One attribute setting: the entry of attributes() that answers it. Its own
  // entry, so that a workstation standing for several can hand it to each.
  using AttributeSetting = void (looks::AttributeAnswers::*)(const Request&, Reply&);
  virtual void set_attribute(AttributeSetting setting, const Request& q, Reply& r);
  virtual void set_color_representation(const Request&, Reply&) = 0;
  virtual void inquire_color_representation(const Request&, Reply&) = 0;

  virtual void hard_copy(const Request&, Reply&) = 0;              // escape 17
  virtual void place_graphic_cursor(const Request&, Reply&) = 0;   // escape 18
  virtual void remove_graphic_cursor(const Request&, Reply&) = 0;  // escape 19

  // Called once when the program ends: write what is still unwritten.
  virtual void shut_down() = 0;
  // Adds the file of each output whose last write failed, so that a run can
  // end with the failure rather than pass for a good one.
  virtual void unwritten_outputs(std::vector<std::string>&) const {}
};

}  // namespace vel::driver
