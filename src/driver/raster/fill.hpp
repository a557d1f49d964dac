#pragma once
// Areas into pixel sets: the even-odd polygon edge walk, and the row-convex
// shapes (rectangle, disc) with their one-pixel rims for hollow interiors.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "driver/raster/mapping.hpp"
#include "driver/raster/span_list.hpp"

namespace vel::driver::raster {

// The even-odd interior of the closed polygon through the n scaled points: a
// pixel is inside when its centre is, with edges half-open (a centre exactly
// on an edge belongs to the pixel on its right or above), so polygons that
// share an edge neither overlap nor leave a gap. The runs are disjoint.
// scratch is kept by the caller between polygons.
struct PolygonScratch {
  struct Edge {
    int64_t r0, r1;      // rows (counted up) whose centres it crosses: [r0, r1]
    int64_t x, rem;      // x at the current row: exactly x + rem / den
    int64_t step_q, step_rem, den;
  };
  std::vector<Edge> edges;
  std::vector<uint64_t> bits;  // per row of the polygon, a bit per column: crossings, toggled
};
void fill_polygon(SpanList& out, const ScaledPoint* points, size_t n, Coverage coverage, PolygonScratch& scratch);

// The pixels [x0, x1] x [y0, y1] (inclusive, any order). With a rim, the
// outermost ring is rim and the rest interior; the two are disjoint.
void fill_rectangle(SpanList& out, int64_t x0, int64_t y0, int64_t x1, int64_t y1, Coverage interior,
                    bool with_rim, Coverage rim);

// The disc of the given radius around a pixel, rim and interior as for the
// rectangle.
void fill_disc(SpanList& out, PixelPoint centre, int64_t radius, Coverage interior, bool with_rim, Coverage rim);

}  // namespace vel::driver::raster
