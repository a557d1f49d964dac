#pragma once
// Polymarkers on the raster: the shapes' strokes scaled to the marker height
// and drawn one pixel wide.

#include <cmath>
#include <cstdint>

#include "driver/looks/mapping.hpp"
#include "driver/looks/marker_shapes.hpp"
#include "driver/raster/span_list.hpp"
#include "driver/raster/stroke.hpp"

namespace vel::driver::raster {

using namespace looks;  // the vocabulary every workstation draws in

// Adds one marker of type 1..kMarkerTypes, height pixels tall, centred on c.
// The dot is one pixel at any height.
template <class Out>
void add_marker(Out& out, int type, PixelPoint c, int64_t height);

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
