#include "driver/raster/stroke.hpp"

namespace vel::driver::raster {

// The span list's producers, made once here.
template void stroke_polyline(SpanList&, const PixelPoint*, size_t, const Pen&);
template void stroke_segment(SpanList&, PixelPoint, PixelPoint);
template void add_disc(SpanList&, PixelPoint, int64_t, Coverage);

}  // namespace vel::driver::raster
