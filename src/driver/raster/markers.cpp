/*
 * Compiles the marker drawing for SpanList once, here.
 */
#include "driver/raster/markers.hpp"

namespace vel::driver::raster {

// The header's extern declaration relies on this to link.
template void add_marker(SpanList&, int, PixelPoint, int64_t);

}  // namespace vel::driver::raster
