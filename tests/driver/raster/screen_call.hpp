#pragma once
// The raster screen in memory for tests: small settings, and an open as the
// decoder would hand it over.

#include <string>

#include "driver/raster/raster_screen.hpp"
#include "support/workstation_call.hpp"

namespace vel::testing {

inline driver::Settings small_settings(const std::string& output = "/dev/null", int w = 160, int h = 120) {
  driver::Settings s;
  s.width = w;
  s.height = h;
  s.output = output;
  return s;
}

using RS = driver::raster::RasterScreen;
using ScreenEntry = void (RS::*)(const driver::Request&, driver::Reply&);

inline void open_screen(RS& s) { open_device(s, 1); }

}  // namespace vel::testing
