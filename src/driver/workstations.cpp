#include "driver/workstations.hpp"

#include "driver/looks/attribute_answers.hpp"

namespace vel::driver {

void Workstation::set_attribute(AttributeSetting setting, const Request& q, Reply& r) { (attributes().*setting)(q, r); }

void Workstations::add(int first, int last, Workstation* workstation, const char* lacking) {
  ranges_.push_back({first, last, workstation, lacking});
}

void Workstations::open_workstation(const Request& q, Reply& r) {
  const int id = q.word(0);
  for (Range& range : ranges_) {
    if (id < range.first || id > range.last) continue;
    if (range.workstation == nullptr) {
      if (!range.said && diagnostics_ != nullptr && range.lacking != nullptr) {
        std::fprintf(diagnostics_, "vel: device %d cannot be opened: %s\n", id, range.lacking);
      }
      range.said = true;
      r.result = -1;
      return;
    }
    // Opening another id of the workstation already in use does not close it first.
    if (range.workstation != current_) {
      Request none;
      Reply ignored({}, {});  // closing answers nothing
      current_->close_workstation(none, ignored);
      current_ = range.workstation;
    }
    current_->open_workstation(q, r);
    return;
  }
  // An id no workstation knows: the one in use answers it (and refuses it).
  current_->open_workstation(q, r);
}

void Workstations::unwritten_outputs(std::vector<std::string>& paths) const {
  for (const Range& range : ranges_) {
    if (range.workstation != nullptr) range.workstation->unwritten_outputs(paths);
  }
}

// Reaches the workstations of all ranges, not just the one in use.
void Workstations::shut_down() {
  for (Range& range : ranges_) {
    if (range.workstation != nullptr) range.workstation->shut_down();
  }
}

}  // namespace vel::driver
