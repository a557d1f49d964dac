#pragma once
// Calls the raster screen in memory with a request as the decoder would hand
// it over, and returns what it answered.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "driver/raster/raster_screen.hpp"

namespace vel::testing {

struct Answer {
  std::vector<int16_t> intout;
  std::vector<int16_t> ptsout;
  int16_t result = 0;
};

using ScreenEntry = void (driver::raster::RasterScreen::*)(const driver::Request&, driver::Reply&);

// contrl words 5..8 may be given for the cell array; the counts are set from
// the arrays.
inline Answer ask(driver::raster::RasterScreen& s, ScreenEntry fn, const std::vector<int16_t>& intin = {},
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

inline driver::Settings small_settings(const std::string& output = "/dev/null", int w = 160, int h = 120) {
  driver::Settings s;
  s.width = w;
  s.height = h;
  s.output = output;
  return s;
}

using RS = driver::raster::RasterScreen;

inline void open_screen(RS& s) { ask(s, &RS::open_workstation, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1}); }

}  // namespace vel::testing
