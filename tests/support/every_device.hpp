#pragma once
// The screen, the printer and the metafile made alike, for the tests that
// run the same requests over all three.

#include <cstdio>
#include <memory>
#include <ostream>
#include <string>

#include "driver/raster/raster_screen.hpp"
#include "driver/settings.hpp"
#include "driver/vector/vector_workstation.hpp"
#include "driver/workstation.hpp"

namespace vel::testing {

struct DeviceKind {
  const char* name;
  int16_t id;             // the first id that opens it
  const char* extension;  // of the file it writes
  bool paper;
};

inline constexpr DeviceKind kScreenKind{"screen", 1, ".png", false};
inline constexpr DeviceKind kPrinterKind{"printer", 21, ".pdf", true};
inline constexpr DeviceKind kMetafileKind{"metafile", 31, ".svg", true};

inline void PrintTo(const DeviceKind& k, std::ostream* os) { *os << k.name; }

// output: the picture's path; paper writes beside it under its own
// extension. nullptr when the build has no paper.
inline std::unique_ptr<driver::Workstation> make_device(const DeviceKind& kind, const std::string& output, int width,
                                                        int height, const std::string& stroke_font_path,
                                                        std::FILE* diagnostics = nullptr) {
  driver::Settings s;
  s.width = width;
  s.height = height;
  s.output = output;
  if (kind.id == kPrinterKind.id) return driver::vector::make_printer(s, diagnostics, stroke_font_path);
  if (kind.id == kMetafileKind.id) return driver::vector::make_metafile(s, diagnostics, stroke_font_path);
  return std::make_unique<driver::raster::RasterScreen>(s, stroke_font_path, diagnostics);
}

}  // namespace vel::testing
