#include "driver/raster/stroke.hpp"

#include <cmath>

namespace vel::driver::raster {
namespace {

// One segment as steps along its major axis: step i (0..n) is at major
// m0 + sm * i and minor c0 + sc * t(i), t(i) = floor((2 i dmin + dmaj) / 2 dmaj),
// Bresenham's line in closed form. The closed form lets the clipper find the
// first and last visible step directly, so a segment costs its visible pixels.
struct Steps {
  int64_t m0, c0;    // start, major and minor coordinate
  int64_t sm, sc;    // directions, +1 or -1
  int64_t dmaj, dmin;
  int64_t n;         // last step

  int64_t t(int64_t i) const { return dmaj == 0 ? 0 : (2 * i * dmin + dmaj) / (2 * dmaj); }

  // Smallest i in [lo, hi] with t(i) >= v, or hi + 1.
  int64_t first_t_at_least(int64_t v, int64_t lo, int64_t hi) const {
    while (lo <= hi) {
      const int64_t mid = lo + (hi - lo) / 2;
      if (t(mid) >= v) hi = mid - 1; else lo = mid + 1;
    }
    return lo;
  }
  // Largest i in [lo, hi] with t(i) <= v, or lo - 1.
  int64_t last_t_at_most(int64_t v, int64_t lo, int64_t hi) const {
    while (lo <= hi) {
      const int64_t mid = lo + (hi - lo) / 2;
      if (t(mid) <= v) lo = mid + 1; else hi = mid - 1;
    }
    return hi;
  }
};

// The visible steps [first, last] of s for major in [mlo, mhi] and minor in
// [clo, chi]; first > last when none is.
void clip_steps(const Steps& s, int64_t from, int64_t mlo, int64_t mhi, int64_t clo, int64_t chi,
                int64_t& first, int64_t& last) {
  int64_t a = from, b = s.n;
  if (s.sm > 0) {
    a = std::max(a, mlo - s.m0);
    b = std::min(b, mhi - s.m0);
  } else {
    a = std::max(a, s.m0 - mhi);
    b = std::min(b, s.m0 - mlo);
  }
  if (a > b) {
    first = 1;
    last = 0;
    return;
  }
  const int64_t tlo = s.sc > 0 ? clo - s.c0 : s.c0 - chi;
  const int64_t thi = s.sc > 0 ? chi - s.c0 : s.c0 - clo;
  first = s.first_t_at_least(tlo, a, b);
  last = s.last_t_at_most(thi, a, b);
}

// Emits the pixels of one segment, thin or brushed, and returns the coverage
// of its last step (for a joint).
class SegmentWriter {
 public:
  SegmentWriter(SpanList& out, const Pen& pen, uint32_t& phase) : out_(out), pen_(pen), phase_(phase) {}

  Coverage segment(PixelPoint a, PixelPoint b, bool skip_first) {
    const int64_t dx = b.x - a.x, dy = b.y - a.y;
    const bool x_major = std::abs(dx) >= std::abs(dy);
    Steps s;
    s.m0 = x_major ? a.x : a.y;
    s.c0 = x_major ? a.y : a.x;
    s.sm = (x_major ? dx : dy) < 0 ? -1 : 1;
    s.sc = (x_major ? dy : dx) < 0 ? -1 : 1;
    s.dmaj = std::abs(x_major ? dx : dy);
    s.dmin = std::abs(x_major ? dy : dx);
    s.n = s.dmaj;
    const int64_t from = skip_first ? 1 : 0;
    if (from > s.n) return last_;

    // The brush: across the minor axis, long enough that the width is
    // measured square to the line.
    int64_t half = 0;
    if (pen_.width > 1) {
      const double len = std::sqrt(static_cast<double>(dx) * dx + static_cast<double>(dy) * dy);
      const double across = s.dmaj == 0 ? pen_.width : pen_.width * len / static_cast<double>(s.dmaj);
      half = static_cast<int64_t>(std::floor((across - 1) / 2 + 0.5));
    }
    const int64_t major_limit = x_major ? out_.width() : out_.height();
    const int64_t minor_limit = x_major ? out_.height() : out_.width();
    int64_t first = from, last = s.n;
    const int64_t m1 = s.m0 + s.sm * s.n, c1 = s.c0 + s.sc * s.dmin;
    const bool inside = std::min(s.m0, m1) >= 0 && std::max(s.m0, m1) < major_limit &&
                        std::min(s.c0, c1) >= half && std::max(s.c0, c1) < minor_limit - half;
    if (!inside) clip_steps(s, from, 0, major_limit - 1, -half, minor_limit - 1 + half, first, last);

    const uint32_t phase0 = phase_ - static_cast<uint32_t>(from);
    phase_ += static_cast<uint32_t>(s.n + 1 - from);
    last_ = coverage_at(phase0 + static_cast<uint32_t>(s.n));
    if (first > last) return last_;

    // Walk the visible steps, with t kept incrementally. Thin lines gather
    // the steps that share a row (x-major) or a column (y-major) and a
    // coverage into one run.
    const int64_t den = 2 * s.dmaj;
    const int64_t num = 2 * first * s.dmin + s.dmaj;
    int64_t c = s.c0 + s.sc * (den == 0 ? 0 : num / den);
    int64_t rem = den == 0 ? 0 : num % den;
    const int64_t rem_step = 2 * s.dmin;
    const uint32_t mask = pen_.mask;
    const bool solid = mask == 0xFFFFu;
    int64_t run_from = first;
    int64_t run_c = c;
    Coverage run_cov = solid ? Coverage::kInk : coverage_at(phase0 + static_cast<uint32_t>(first));
    for (int64_t i = first; i <= last; ++i) {
      const Coverage cov = solid ? Coverage::kInk : coverage_at(phase0 + static_cast<uint32_t>(i));
      if (half == 0) {
        if (c != run_c || cov != run_cov) {
          emit_run(s, x_major, run_from, i - 1, run_c, run_cov);
          run_from = i;
          run_c = c;
          run_cov = cov;
        }
      } else {
        const int64_t m = s.m0 + s.sm * i;
        if (x_major) out_.vspan(m, c - half, c + half + 1, cov);
        else out_.hspan(m, c - half, c + half + 1, cov);
      }
      rem += rem_step;
      if (rem >= den) {
        rem -= den;
        c += s.sc;
      }
    }
    if (half == 0) emit_run(s, x_major, run_from, last, run_c, run_cov);
    return last_;
  }

 private:
  Coverage coverage_at(uint32_t step) const {
    return (pen_.mask >> (step & 15u)) & 1u ? Coverage::kInk : Coverage::kGap;
  }

  // Steps [i0, i1] at minor c, one run along the major axis.
  void emit_run(const Steps& s, bool x_major, int64_t i0, int64_t i1, int64_t c, Coverage cov) {
    int64_t a = s.m0 + s.sm * i0, b = s.m0 + s.sm * i1;
    if (a > b) std::swap(a, b);
    if (x_major) out_.hspan(c, a, b + 1, cov);
    else out_.vspan(c, a, b + 1, cov);
  }

  SpanList& out_;
  const Pen& pen_;
  uint32_t& phase_;
  Coverage last_ = Coverage::kInk;
};

}  // namespace

int64_t disc_half_width(int64_t r, int64_t dy) {
  const int64_t v = r * r + r - dy * dy;
  if (v < 0) return -1;
  int64_t k = static_cast<int64_t>(std::sqrt(static_cast<double>(v)));
  while (k * k > v) --k;
  while ((k + 1) * (k + 1) <= v) ++k;
  return k;
}

void add_disc(SpanList& out, PixelPoint c, int64_t radius, Coverage coverage) {
  const int64_t top = std::max(-radius, -c.y);
  const int64_t bottom = std::min(radius, out.height() - 1 - c.y);
  for (int64_t dy = top; dy <= bottom; ++dy) {
    const int64_t k = disc_half_width(radius, dy);
    out.hspan(c.y + dy, c.x - k, c.x + k + 1, coverage);
  }
}

void stroke_polyline(SpanList& out, const PixelPoint* points, size_t n, const Pen& pen) {
  if (n < 2) return;
  uint32_t phase = 0;
  SegmentWriter writer(out, pen, phase);
  for (size_t i = 0; i + 1 < n; ++i) {
    const Coverage at_end = writer.segment(points[i], points[i + 1], i > 0);
    if (pen.width > 1 && i + 2 < n) add_disc(out, points[i + 1], (pen.width - 1) / 2, at_end);
  }
}

void stroke_segment(SpanList& out, PixelPoint a, PixelPoint b) {
  const Pen pen;
  uint32_t phase = 0;
  SegmentWriter(out, pen, phase).segment(a, b, false);
}

}  // namespace vel::driver::raster
