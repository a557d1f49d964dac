#pragma once
// The printer (device ids 21 to 30, a PDF document of pages) and the
// metafile (31 to 40, one SVG picture): the screen's drawing as vector
// objects on paper of the screen's aspect. A build without them
// (VEL_VECTOR=OFF) has neither: the factories return nullptr.

#include <cstdio>
#include <memory>
#include <string>

#include "driver/settings.hpp"
#include "driver/looks/stroke_font.hpp"
#include "driver/workstation.hpp"

namespace vel::driver::vector {


inline constexpr int kFirstPrinterId = 21;
inline constexpr int kLastPrinterId = 30;
inline constexpr int kFirstMetafileId = 31;
inline constexpr int kLastMetafileId = 40;

// Why the ids fail to open in a build without them.
inline constexpr const char* kVectorLacking = "this build has no printer or metafile";

// screen: the screen's size (the page's aspect, and the pixel that line
// widths, marker and character sizes are measured in) and VEL_OUTPUT, whose
// extension becomes .pdf or .svg (or the file itself, with exact_output).
// Write failures are said on diagnostics.
// stroke_font_path: the Hershey file, read at the first open; "" for none.
std::unique_ptr<Workstation> make_printer(const driver::Settings& screen, std::FILE* diagnostics,
                                          std::string stroke_font_path = looks::default_stroke_font_path());
std::unique_ptr<Workstation> make_metafile(const driver::Settings& screen, std::FILE* diagnostics,
                                           std::string stroke_font_path = looks::default_stroke_font_path());

}  // namespace vel::driver::vector
