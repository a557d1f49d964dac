/*
 * Instantiates the bitmap and stroke text templates for SpanList, which the header's extern
 * declarations leave to one place.
 */
#include "driver/raster/text.hpp"

namespace vel::driver::raster {

template void add_bitmap_text(SpanList&, const int16_t*, size_t, PixelPoint, int64_t, int);
template void add_stroke_text(SpanList&, const StrokeFont&, const int16_t*, size_t, PixelPoint, int64_t, int);

}  // namespace vel::driver::raster
