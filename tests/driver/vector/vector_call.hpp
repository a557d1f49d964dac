#pragma once
// Calls any workstation through the Workstation interface with a request as the
// decoder would hand it over, and returns what it answered (the raster
// screen's test calls, for the printer and the metafile).

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "driver/raster/screen_call.hpp"
#include "driver/workstation.hpp"

namespace vel::testing {

using Entry = void (driver::Workstation::*)(const driver::Request&, driver::Reply&);

inline Answer ask(driver::Workstation& s, Entry fn, const std::vector<int16_t>& intin = {},
                  const std::vector<int16_t>& ptsin = {}, std::array<int16_t, 10> contrl = {}) {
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
  (s.*fn)(q, reply);
  Answer a;
  a.intout.assign(reply.intout().begin(), reply.intout().end());
  a.ptsout.assign(reply.ptsout().begin(), reply.ptsout().end());
  a.result = reply.result;
  return a;
}

using S = driver::Workstation;

inline Answer open_device(S& s, int16_t id) { return ask(s, &S::open_workstation, {id, 1, 1, 1, 1, 1, 1, 1, 1, 1}); }

}  // namespace vel::testing
