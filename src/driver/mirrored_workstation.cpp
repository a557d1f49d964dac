#include "driver/mirrored_workstation.hpp"

#include <algorithm>

#include "driver/looks/attribute_answers.hpp"

namespace vel::driver {

void MirroredWorkstation::add(Workstation& mirror, int16_t own_id, std::string name, bool paper) {
  mirrors_.push_back({&mirror, own_id, std::move(name), paper});
}

void MirroredWorkstation::all(Entry entry, const Request& q, Reply& r) {
  (answering_.*entry)(q, r);
  if (!open_) return;
  for (Mirror& m : mirrors_) {
    Reply ignored = scratch();
    (m.workstation->*entry)(q, ignored);
  }
}

void MirroredWorkstation::drawing(Entry entry, const Request& q, Reply& r) {
  if (answering_draws_) (answering_.*entry)(q, r);
  if (!open_) return;
  for (Mirror& m : mirrors_) {
    Reply ignored = scratch();
    (m.workstation->*entry)(q, ignored);
  }
}

// The mirrors open only when the answering one does, each as its own device.
void MirroredWorkstation::open_workstation(const Request& q, Reply& r) {
  answering_.open_workstation(q, r);
  if (r.result < 0) return;
  open_ = true;
  Request own = q;
  const size_t n = std::min(q.intin.size(), open_words_.size());
  std::copy_n(q.intin.begin(), n, open_words_.begin());
  own.intin = std::span<const int16_t>(open_words_.data(), n);
  for (Mirror& m : mirrors_) {
    if (n > 0) open_words_[0] = m.own_id;
    Reply ignored = scratch();
    m.workstation->open_workstation(own, ignored);
  }
}

// Paper cannot read back what lies under a shape: the first time the
// answering one draws XOR or reverse transparent and paper mirrors draw
// replace, it is said once, naming them.
void MirroredWorkstation::set_attribute(AttributeSetting setting, const Request& q, Reply& r) {
  answering_.set_attribute(setting, q, r);
  if (!open_) return;
  const looks::WritingMode wanted = answering_.attributes().current().mode;
  std::string names;  // made once, the first time
  for (Mirror& m : mirrors_) {
    Reply ignored = scratch();
    m.workstation->set_attribute(setting, q, ignored);
    if (said_ || !m.paper || m.workstation->attributes().current().mode == wanted) continue;
    names += (names.empty() ? "" : ", ") + m.name;
  }
  if (names.empty()) return;
  said_ = true;
  if (diagnostics_ != nullptr) {
    std::fprintf(diagnostics_,
                 "vel: %s: XOR and reverse transparent are drawn as replace: paper cannot read back "
                 "what lies under them\n",
                 names.c_str());
  }
}

void MirroredWorkstation::unwritten_outputs(std::vector<std::string>& paths) const {
  answering_.unwritten_outputs(paths);
  for (const Mirror& m : mirrors_) m.workstation->unwritten_outputs(paths);
}

void MirroredWorkstation::shut_down() {
  answering_.shut_down();
  for (Mirror& m : mirrors_) m.workstation->shut_down();
}

}  // namespace vel::driver
