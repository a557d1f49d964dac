#pragma once
// Polymarker shapes: a table of strokes on a 9 x 9 grid, scaled to the marker
// height and drawn one pixel wide.

#include <cmath>
#include <cstdint>

#include "driver/raster/mapping.hpp"
#include "driver/raster/span_list.hpp"
#include "driver/raster/stroke.hpp"

namespace vel::driver::raster {

inline constexpr int kMarkerTypes = 6;  // dot, plus, asterisk, square, diagonal cross, diamond

// Adds one marker of type 1..kMarkerTypes, height pixels tall, centred on c.
// The dot is one pixel at any height.
template <class Out>
void add_marker(Out& out, int type, PixelPoint c, int64_t height);

// A polyline of up to 5 grid points, x right and y up, -4..4.
struct MarkerStroke {
  int8_t count;
  int8_t xy[5][2];
};

struct MarkerShape {
  int8_t strokes;
  MarkerStroke stroke[4];
};

namespace marker_detail {

// ORDER: by marker type, from 1.
inline constexpr MarkerShape kMarkers[kMarkerTypes] = {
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

}  // namespace marker_detail

// The strokes of marker type 1..kMarkerTypes (any other: 3); the dot has
// none. The printer draws the same table as paths.
constexpr const MarkerShape& marker_shape(int type) {
  return marker_detail::kMarkers[(type >= 1 && type <= kMarkerTypes ? type : 3) - 1];
}

template <class Out>
void add_marker(Out& out, int type, PixelPoint c, int64_t height) {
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

extern template void add_marker(SpanList&, int, PixelPoint, int64_t);

}  // namespace vel::driver::raster
