#pragma once
// Sends one request to a workstation as the decoder would hand it over, and
// returns what it answered: to one of its entries (&S::polyline,
// &RS::open_workstation) or to one of its attribute answers
// (&A::set_line_type), which it reaches through attributes() as the opcode
// table does.

#include <array>
#include <cstdint>
#include <type_traits>
#include <vector>

#include "driver/looks/attribute_answers.hpp"
#include "driver/workstation.hpp"

namespace vel::testing {

struct Answer {
  std::vector<int16_t> intout;
  std::vector<int16_t> ptsout;
  int16_t result = 0;
};

using S = driver::Workstation;
using A = driver::looks::AttributeAnswers;
using Entry = void (S::*)(const driver::Request&, driver::Reply&);
using AttributeEntry = void (A::*)(const driver::Request&, driver::Reply&);

// contrl words 5..8 may be given for the cell array; the counts are set from
// the arrays.
template <class Device, class Receiver>
Answer ask(Device& device, void (Receiver::*entry)(const driver::Request&, driver::Reply&),
           const std::vector<int16_t>& intin = {}, const std::vector<int16_t>& ptsin = {},
           std::array<int16_t, 10> contrl = {}) {
  std::array<int16_t, 50> intout{};
  std::array<int16_t, 20> ptsout{};
  driver::Reply reply(intout, ptsout);
  driver::Request q;
  q.contrl = contrl;
  q.contrl[1] = static_cast<int16_t>(ptsin.size() / 2);
  q.contrl[3] = static_cast<int16_t>(intin.size());
  q.sub = q.contrl[5];
  q.intin = intin;
  q.ptsin = ptsin;
  if constexpr (std::is_base_of_v<Receiver, Device>) (device.*entry)(q, reply);
  else (device.attributes().*entry)(q, reply);
  Answer a;
  a.intout.assign(reply.intout().begin(), reply.intout().end());
  a.ptsout.assign(reply.ptsout().begin(), reply.ptsout().end());
  a.result = reply.result;
  return a;
}

// Opens with every initial attribute word 1.
template <class Device>
Answer open_device(Device& device, int16_t id) {
  return ask(device, &S::open_workstation, {id, 1, 1, 1, 1, 1, 1, 1, 1, 1});
}

}  // namespace vel::testing
