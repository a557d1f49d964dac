#include "driver/raster/fill.hpp"

namespace vel::driver::raster {

// The span list's producers, made once here.
template void fill_polygon(SpanList&, const ScaledPoint*, size_t, Coverage, PolygonScratch&);
template void fill_rectangle(SpanList&, int64_t, int64_t, int64_t, int64_t, Coverage, bool, Coverage);
template void fill_disc(SpanList&, PixelPoint, int64_t, Coverage, bool, Coverage);

}  // namespace vel::driver::raster
