#include "driver/raster/markers.hpp"

#include <cmath>

#include "driver/raster/stroke.hpp"

namespace vel::driver::raster {
namespace {

// ORDER: by marker type, from 1.
const MarkerShape kMarkers[kMarkerTypes] = {
    {0, {}},                                                        // 1 dot (drawn as one pixel)
    {2, {{2, {{-4, 0}, {4, 0}}}, {2, {{0, -4}, {0, 4}}}}},          // 2 plus
    {4,
     {{2, {{-4, 0}, {4, 0}}},
      {2, {{0, -4}, {0, 4}}},
      {2, {{-3, -3}, {3, 3}}},
      {2, {{-3, 3}, {3, -3}}}}},                                    // 3 asterisk
    {1, {{5, {{-4, -4}, {4, -4}, {4, 4}, {-4, 4}, {-4, -4}}}}},     // 4 square
    {2, {{2, {{-4, -4}, {4, 4}}}, {2, {{-4, 4}, {4, -4}}}}},        // 5 diagonal cross
    {1, {{5, {{0, -4}, {4, 0}, {0, 4}, {-4, 0}, {0, -4}}}}},        // 6 diamond
};

}  // namespace

const MarkerShape& marker_shape(int type) { return kMarkers[(type >= 1 && type <= kMarkerTypes ? type : 3) - 1]; }

void add_marker(SpanList& out, int type, PixelPoint c, int64_t height) {
  if (type < 1 || type > kMarkerTypes) type = 3;
  if (type == 1 || height <= 1) {
    out.pixel(c.x, c.y, Coverage::kInk);
    return;
  }
  const double scale = static_cast<double>(height - 1) / 8.0;
  const MarkerShape& shape = marker_shape(type);
  for (int s = 0; s < shape.strokes; ++s) {
    const MarkerStroke& st = shape.stroke[s];
    PixelPoint prev{};
    for (int i = 0; i < st.count; ++i) {
      const PixelPoint p{c.x + static_cast<int64_t>(std::lround(st.xy[i][0] * scale)),
                         c.y - static_cast<int64_t>(std::lround(st.xy[i][1] * scale))};
      if (i > 0) stroke_segment(out, prev, p);
      prev = p;
    }
  }
}

}  // namespace vel::driver::raster
