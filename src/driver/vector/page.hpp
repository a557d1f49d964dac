#pragma once
// The paper of the printer and the metafile, without cairo: the page's
// physical size, which has the screen's aspect, and the file it is written
// to.

#include <string>

namespace vel::driver::vector {

// The longer side of the page: A4's, so the default 1024x768 is A4 landscape
// cut to the screen's aspect.
inline constexpr double kLongSideMillimetres = 297.0;
inline constexpr double kPointsPerMillimetre = 72.0 / 25.4;

struct PageSize {
  double width_points, height_points;
  double points_per_pixel;    // one screen pixel on the page
  int micrometres_per_pixel;  // the same, rounded, as the open reply states it
};

// The page for a screen of width x height pixels: the longer side
// kLongSideMillimetres, the pixels square.
PageSize page_size(int width, int height);

// VEL_OUTPUT when it already ends in extension (".pdf"), else the same name
// with extension in place of its own (vel.png: vel.pdf; out: out.pdf).
std::string output_path(const std::string& output, const std::string& extension);

}  // namespace vel::driver::vector
