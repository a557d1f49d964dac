#include "driver/vector/page.hpp"

#include <algorithm>
#include <cmath>

namespace vel::driver::vector {

PageSize page_size(int width, int height) {
  const double longer = std::max(width, height);
  PageSize p;
  p.points_per_pixel = kLongSideMillimetres * kPointsPerMillimetre / longer;
  p.width_points = width * p.points_per_pixel;
  p.height_points = height * p.points_per_pixel;
  // A reply word: the pixels of the smallest screens are wider than it holds.
  p.micrometres_per_pixel = static_cast<int>(
      std::min<long>(32767, std::lround(kLongSideMillimetres * 1000.0 / longer)));
  return p;
}

std::string output_path(const std::string& output, const std::string& extension) {
  const size_t name = output.find_last_of('/') + 1;  // npos + 1 is 0
  const size_t dot = output.find_last_of('.');
  // A dot that starts the name (.hidden) starts no extension.
  const bool has_extension = dot != std::string::npos && dot > name;
  if (has_extension && output.compare(dot, std::string::npos, extension) == 0) return output;
  return (has_extension ? output.substr(0, dot) : output) + extension;
}

}  // namespace vel::driver::vector
