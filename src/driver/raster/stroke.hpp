#pragma once
// Lines into pixel sets: thin lines stepped one pixel per step of the major
// axis, wide lines as a brush across that step, the line type mask advancing
// one step per pixel and carried from segment to segment.
//
// Every producer here writes into an Out: the span list, or the blitter's
// direct output, which writes each run at once (blitter.cpp). Both take
// clipped runs through hspan and vspan, and batches of runs a producer has
// clipped itself through Out::OneCoverage and Out::InkAndGap; an Out with a
// line_steps member takes a segment's visible steps instead, to walk them
// pixel by pixel (line_steps.hpp).

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "driver/looks/arc_steps.hpp"
#include "driver/looks/mapping.hpp"
#include "driver/raster/line_steps.hpp"
#include "driver/raster/span_list.hpp"

namespace vel::driver::raster {

using namespace looks;  // the vocabulary every workstation draws in

struct Pen {
  int width = 1;           // odd, 1..kMaxLineWidth
  uint16_t mask = 0xFFFF;  // line type: bit i ink at step i
};

// Adds the polyline through the n pixel points. The shared vertex of two
// segments is one step of the pattern; at the inner vertices of a wide line a
// disc fills the joint.
template <class Out>
void stroke_polyline(Out& out, const PixelPoint* points, size_t n, const Pen& pen);

// Adds one thin solid segment (for markers and stroke text).
template <class Out>
void stroke_segment(Out& out, PixelPoint a, PixelPoint b);

// Adds a filled disc of the given radius in pixels around a pixel.
template <class Out>
void add_disc(Out& out, PixelPoint centre, int64_t radius, Coverage coverage);

// How far the brush of a line of the given width reaches to each side of its
// step, across the minor axis: the width measured square to a line of major
// and minor extents dmaj and dmin, floor(width sqrt(dmaj^2 + dmin^2) / 2
// dmaj), or 0 for a point, found in whole numbers (from width / 2, as the
// line is at least as wide across as square to it).
constexpr int64_t brush_half(int64_t width, int64_t dmaj, int64_t dmin) {
  if (width <= 1) return 0;
  if (dmaj == 0) return width / 2;
  const int64_t reach = width * width * (dmaj * dmaj + dmin * dmin);
  int64_t h = width / 2;
  while (4 * (h + 1) * (h + 1) * dmaj * dmaj <= reach) ++h;
  return h;
}

// Half the width of row dy of a disc of radius r: the largest k with
// k*k + dy*dy <= r*r + r, or -1 when the row is outside. The one rule for
// every disc: line joints, wide discs and filled circles. The search starts
// from near, the half width of a row close by, so walking the rows costs a
// step or two each; with no row to start from (near < 0), from the square
// root.
constexpr int64_t disc_half_width(int64_t r, int64_t dy, int64_t near = -1) {
  const int64_t v = r * r + r - dy * dy;
  if (v < 0) return -1;
  int64_t k = near >= 0 ? near : static_cast<int64_t>(std::sqrt(static_cast<double>(v)));
  while (k * k > v) --k;
  while ((k + 1) * (k + 1) <= v) ++k;
  return k;
}

// ---------------------------------------------------------------- definitions

namespace stroke_detail {


// One segment as steps along its major axis: step i (0..n) is at major
// m0 + sm * i and minor c0 + sc * t(i), t(i) = floor((2 i dmin + dmaj) / 2 dmaj),
// Bresenham's line in closed form. The closed form lets the clipper find the
// first and last visible step directly, so a segment costs its visible pixels.
struct Steps {
  int64_t m0, c0;  // start, major and minor coordinate
  int64_t sm, sc;  // directions, +1 or -1
  int64_t dmaj, dmin;
  int64_t n;  // last step

  int64_t t(int64_t i) const { return dmaj == 0 ? 0 : (2 * i * dmin + dmaj) / (2 * dmaj); }

  // Smallest i in [lo, hi] with t(i) >= v, or hi + 1.
  int64_t first_t_at_least(int64_t v, int64_t lo, int64_t hi) const {
    while (lo <= hi) {
      const int64_t mid = lo + (hi - lo) / 2;
      if (t(mid) >= v) hi = mid - 1;
      else lo = mid + 1;
    }
    return lo;
  }
  // Largest i in [lo, hi] with t(i) <= v, or lo - 1.
  int64_t last_t_at_most(int64_t v, int64_t lo, int64_t hi) const {
    while (lo <= hi) {
      const int64_t mid = lo + (hi - lo) / 2;
      if (t(mid) <= v) lo = mid + 1;
      else hi = mid - 1;
    }
    return hi;
  }
};

// The visible steps [first, last] of s for major in [mlo, mhi] and minor in
// [clo, chi]; first > last when none is.
inline void clip_steps(const Steps& s, int64_t from, int64_t mlo, int64_t mhi, int64_t clo, int64_t chi, int64_t& first,
                       int64_t& last) {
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

// The line type along a segment: step i has bit (phase0 + i) & 15 of the
// mask, and the steps between two changes of that bit are one piece.
class Dashes {
 public:
  Dashes(uint16_t mask, uint32_t phase0) : mask_(mask), phase0_(phase0) {
    const uint32_t turned = (mask >> 15 | mask << 1) & 0xFFFFu;  // bit j: the bit of step j - 1
    const uint32_t changes = mask ^ turned;                      // bit j: step j differs from step j - 1
    changes_ = changes | changes << 16;
  }
  bool solid() const { return changes_ == 0; }
  Coverage at(int64_t i) const { return of_bit(mask_ >> ((phase0_ + static_cast<uint32_t>(i)) & 15u)); }
  // The mask turned so that bit 0 is step i: turning it by one each step
  // gives the coverage of the next without a shift by a variable count.
  uint16_t from_step(int64_t i) const {
    return std::rotr(mask_, static_cast<int>((phase0_ + static_cast<uint32_t>(i)) & 15u));
  }
  static Coverage of_bit(uint32_t bits) {
    static_assert(static_cast<int>(Coverage::kInk) == 0 && static_cast<int>(Coverage::kGap) == 1);
    return static_cast<Coverage>((bits & 1u) ^ 1u);
  }
  // The last step, at most limit, of the piece that holds step i.
  int64_t piece_end(int64_t i, int64_t limit) const {
    if (changes_ == 0) return limit;
    const uint32_t next = (phase0_ + static_cast<uint32_t>(i) + 1u) & 15u;
    return std::min<int64_t>(limit, i + std::countr_zero(changes_ >> next));
  }

 private:
  uint16_t mask_;
  uint32_t phase0_;
  uint32_t changes_;  // two periods, so 16 bits from any step are in it
};

// The last step of each minor offset in turn: the steps whose t(i) is at
// most t end at ceil(dmaj (2t + 1) / 2 dmin) - 1, stepped by an exact
// remainder from one t to the next, so a walk costs its runs, not its steps.
class RunEnds {
 public:
  RunEnds(const Steps& s, int64_t t) : d_(2 * s.dmin) {  // s.dmin > 0
    // The ceiling as a floor: q is floor((dmaj (2t + 1) + d - 1) / d).
    const int64_t num = s.dmaj * (2 * t + 1) + d_ - 1;
    q_ = num / d_;
    r_ = num % d_;
    if (r_ < 0) r_ += d_, --q_;
    step_q_ = s.dmaj / s.dmin;
    step_r_ = 2 * (s.dmaj % s.dmin);
  }
  int64_t end() const { return q_ - 1; }
  // Without branches (masks, not conditions): run lengths are too irregular
  // to predict.
  void next() { next_if(true); }
  void next_if(bool go) {
    const int64_t g = -static_cast<int64_t>(go);
    const int64_t r = r_ + (step_r_ & g);
    const int64_t carry = -static_cast<int64_t>(r >= d_);
    r_ = r - (d_ & carry);
    q_ += (step_q_ & g) - carry;
  }

 private:
  int64_t d_, q_, r_, step_q_, step_r_;
};

// Emits the pixels of one segment, thin or brushed, and returns the coverage
// of its last step (for a joint).
template <class Out>
class SegmentWriter {
 public:
  SegmentWriter(Out& out, const Pen& pen, uint32_t& phase) : out_(out), pen_(pen), phase_(phase) {}

  Coverage segment(PixelPoint a, PixelPoint b, bool skip_first) {
    // Which axis is major is as good as random from one segment to the
    // next, so the set-up picks with masks rather than branches.
    const int64_t dx = b.x - a.x, dy = b.y - a.y;
    const int64_t adx = std::abs(dx), ady = std::abs(dy);
    const bool x_major = adx >= ady;
    const int64_t xm = -static_cast<int64_t>(x_major);
    auto pick = [xm](int64_t if_x, int64_t if_y) { return (if_x & xm) | (if_y & ~xm); };
    Steps s;
    s.m0 = pick(a.x, a.y);
    s.c0 = pick(a.y, a.x);
    s.sm = (pick(dx, dy) >> 63) | 1;
    s.sc = (pick(dy, dx) >> 63) | 1;
    s.dmaj = pick(adx, ady);
    s.dmin = pick(ady, adx);
    s.n = s.dmaj;
    const int64_t from = skip_first ? 1 : 0;
    if (from > s.n) return last_;

    // The brush: across the minor axis, long enough that the width is
    // measured square to the line.
    const int64_t half = brush_half(pen_.width, s.dmaj, s.dmin);
    const int64_t major_limit = pick(out_.width(), out_.height());
    const int64_t minor_limit = pick(out_.height(), out_.width());
    int64_t first = from, last = s.n;
    // The segment's extent along both axes, from the signs (masks) of its steps.
    const int64_t back_m = s.sm >> 63, back_c = s.sc >> 63;
    const int64_t m_lo = s.m0 - (s.n & back_m), m_hi = s.m0 + (s.n & ~back_m);
    const int64_t c_lo = s.c0 - (s.dmin & back_c), c_hi = s.c0 + (s.dmin & ~back_c);
    const bool inside = (m_lo >= 0) & (m_hi < major_limit) & (c_lo >= half) & (c_hi < minor_limit - half);
    if (!inside) clip_steps(s, from, 0, major_limit - 1, -half, minor_limit - 1 + half, first, last);

    const uint32_t phase0 = phase_ - static_cast<uint32_t>(from);
    phase_ += static_cast<uint32_t>(s.n + 1 - from);
    const Dashes dashes(pen_.mask, phase0);
    last_ = dashes.at(s.n);
    if (first > last) return last_;

    // The minor offsets of the first and last visible steps; unclipped, the
    // common case, without a division.
    const int64_t t_first = first == 0 ? 0 : first == 1 ? static_cast<int64_t>(2 * s.dmin >= s.dmaj) : s.t(first);
    const int64_t t_last = last == s.n ? s.dmin : s.t(last);
    if constexpr (requires(const LineSteps& l) { out_.line_steps(l); }) {
      if (half == 0 || inside) {
        out_.line_steps(LineSteps{x_major, s.m0, s.c0, s.sm, s.sc, s.dmaj, s.dmin, first, last - first + 1, t_first,
                                  t_last, half, dashes.from_step(first)});
        return last_;
      }
    }
    if (half == 0) thin(s, x_major, first, last, t_first, t_last, dashes);
    else if (inside) brush_inside(s, x_major, first, last, t_first, half, dashes);
    else if (x_major) brush<true>(s, first, last, t_first, half, dashes);
    else brush<false>(s, first, last, t_first, half, dashes);
    return last_;
  }

 private:
  // A thin line: each run of steps at one minor offset, cut where the line
  // type changes, is one span along the major axis. Its visible steps are all
  // on the raster, and there are at most as many spans as steps.
  void thin(const Steps& s, bool x_major, int64_t first, int64_t last, int64_t t_first, int64_t t_last,
            const Dashes& dashes) {
    const size_t most = static_cast<size_t>(last - first + 1);
    // Steps [i, e] as a half-open range of the major axis, whichever way it goes.
    const int64_t fw = -static_cast<int64_t>(s.sm > 0);
    auto lo = [&](int64_t i, int64_t e) { return s.m0 + ((i & fw) | (-e & ~fw)); };
    auto hi = [&](int64_t i, int64_t e) { return s.m0 + ((e & fw) | (-i & ~fw)) + 1; };
    if (dashes.solid()) {
      // Every run one span of the one coverage; only the last run can reach
      // past the last visible step.
      typename Out::OneCoverage batch(out_, dashes.at(first), !x_major, most);
      if (s.dmin == 0) {
        batch.add(s.c0, lo(first, last), hi(first, last));
        return;
      }
      RunEnds ends(s, t_first);
      int64_t c = s.c0 + s.sc * t_first, i = first;
      for (int64_t t = t_first; t < t_last; ++t, c += s.sc) {
        const int64_t e = ends.end();
        batch.add(c, lo(i, e), hi(i, e));
        i = e + 1;
        ends.next();
      }
      batch.add(c, lo(i, last), hi(i, last));
      return;
    }
    typename Out::InkAndGap batch(out_, !x_major, most);
    if (s.dmin == 0) {
      for (int64_t i = first; i <= last;) {
        const int64_t e = dashes.piece_end(i, last);
        batch.add(s.c0, lo(i, e), hi(i, e), dashes.at(i));
        i = e + 1;
      }
      return;
    }
    // Dashed: a span ends where its run or its dash ends, whichever comes
    // first; both are followed without a branch.
    RunEnds ends(s, t_first);
    int64_t c = s.c0 + s.sc * t_first;
    for (int64_t i = first;;) {
      const int64_t run_end = ends.end();
      const int64_t e = std::min(run_end, dashes.piece_end(i, last));
      batch.add(c, lo(i, e), hi(i, e), dashes.at(i));
      if (e == last) break;
      i = e + 1;
      const bool next_run = e == run_end;
      ends.next_if(next_run);
      c += s.sc & -static_cast<int64_t>(next_run);
    }
  }

  // A brushed line: the brush lies across the minor axis at every step, a
  // column for x-major lines and a row for y-major ones. The minor offset is
  // stepped without a branch: runs here are short.
  template <typename Add>
  static void brush_steps(const Steps& s, int64_t first, int64_t last, int64_t t_first, int64_t half,
                          const Dashes& dashes, Add&& add) {
    const int64_t den = 2 * s.dmaj, rem_step = 2 * s.dmin;
    int64_t rem = den == 0 ? 0 : 2 * first * s.dmin + s.dmaj - t_first * den;
    int64_t c = s.c0 + s.sc * t_first, m = s.m0 + s.sm * first;
    uint16_t bits = dashes.from_step(first);
    for (int64_t i = first; i <= last; ++i, m += s.sm, bits = std::rotr(bits, 1)) {
      add(m, c - half, c + half + 1, Dashes::of_bit(bits));
      rem += rem_step;
      const int64_t carry = -static_cast<int64_t>(rem >= den);
      rem -= den & carry;
      c += s.sc & carry;
    }
  }
  // Inside the raster with its brush, no run needs clipping.
  void brush_inside(const Steps& s, bool x_major, int64_t first, int64_t last, int64_t t_first, int64_t half,
                    const Dashes& dashes) {
    const size_t most = static_cast<size_t>(last - first + 1);
    if (dashes.solid()) {
      typename Out::OneCoverage batch(out_, dashes.at(first), x_major, most);
      brush_steps(s, first, last, t_first, half, dashes,
                  [&](int64_t line, int64_t from, int64_t to, Coverage) { batch.add(line, from, to); });
      return;
    }
    typename Out::InkAndGap batch(out_, x_major, most);
    brush_steps(s, first, last, t_first, half, dashes,
                [&](int64_t line, int64_t from, int64_t to, Coverage cov) { batch.add(line, from, to, cov); });
  }
  // Near an edge, each run is clipped across.
  template <bool kXMajor>
  void brush(const Steps& s, int64_t first, int64_t last, int64_t t_first, int64_t half, const Dashes& dashes) {
    brush_steps(s, first, last, t_first, half, dashes, [&](int64_t line, int64_t from, int64_t to, Coverage cov) {
      if constexpr (kXMajor) out_.vspan(line, from, to, cov);
      else out_.hspan(line, from, to, cov);
    });
  }

  Out& out_;
  const Pen& pen_;
  uint32_t& phase_;
  Coverage last_ = Coverage::kInk;
};

// The rows of the joint discs of every line width, row dy + r of radius r
// holding disc_half_width(r, dy): worked out once, not at every joint.
struct JointRows {
  std::array<std::array<int64_t, kMaxLineWidth>, kMaxLineWidth / 2 + 1> half;
};
constexpr JointRows make_joint_rows() {
  JointRows t{};
  for (int64_t r = 0; r <= kMaxLineWidth / 2; ++r) {
    int64_t k = 0;
    for (int64_t dy = -r; dy <= r; ++dy) {
      k = disc_half_width(r, dy, k);
      t.half[static_cast<size_t>(r)][static_cast<size_t>(dy + r)] = k;
    }
  }
  return t;
}
inline constexpr JointRows kJointRows = make_joint_rows();

}  // namespace stroke_detail

template <class Out>
void add_disc(Out& out, PixelPoint c, int64_t radius, Coverage coverage) {
  const int64_t top = std::max(-radius, -c.y);
  const int64_t bottom = std::min(radius, out.height() - 1 - c.y);
  int64_t k = -1;
  for (int64_t dy = top; dy <= bottom; ++dy) {
    k = disc_half_width(radius, dy, k);
    out.hspan(c.y + dy, c.x - k, c.x + k + 1, coverage);
  }
}

template <class Out>
void stroke_polyline(Out& out, const PixelPoint* points, size_t n, const Pen& pen) {
  if (n < 2) return;
  uint32_t phase = 0;
  stroke_detail::SegmentWriter<Out> writer(out, pen, phase);
  const int64_t radius = std::clamp((pen.width - 1) / 2, 0, kMaxLineWidth / 2);
  const auto& rows = stroke_detail::kJointRows.half[static_cast<size_t>(radius)];
  for (size_t i = 0; i + 1 < n; ++i) {
    const Coverage at_end = writer.segment(points[i], points[i + 1], i > 0);
    if (pen.width <= 1 || i + 2 >= n) continue;
    const PixelPoint c = points[i + 1];
    if ((pen.width - 1) / 2 > radius) {  // wider than any width selected: no table row
      add_disc(out, c, (pen.width - 1) / 2, at_end);
      continue;
    }
    if (c.x >= radius && c.x < out.width() - radius && c.y >= radius && c.y < out.height() - radius) {
      typename Out::OneCoverage batch(out, at_end, false, static_cast<size_t>(2 * radius + 1));
      for (int64_t dy = -radius; dy <= radius; ++dy) {
        const int64_t k = rows[static_cast<size_t>(dy + radius)];
        batch.add(c.y + dy, c.x - k, c.x + k + 1);
      }
      continue;
    }
    const int64_t top = std::max(-radius, -c.y), bottom = std::min(radius, out.height() - 1 - c.y);
    for (int64_t dy = top; dy <= bottom; ++dy) {
      const int64_t k = rows[static_cast<size_t>(dy + radius)];
      out.hspan(c.y + dy, c.x - k, c.x + k + 1, at_end);
    }
  }
}

template <class Out>
void stroke_segment(Out& out, PixelPoint a, PixelPoint b) {
  const Pen pen;
  uint32_t phase = 0;
  stroke_detail::SegmentWriter<Out>(out, pen, phase).segment(a, b, false);
}

extern template void stroke_polyline(SpanList&, const PixelPoint*, size_t, const Pen&);
extern template void stroke_segment(SpanList&, PixelPoint, PixelPoint);
extern template void add_disc(SpanList&, PixelPoint, int64_t, Coverage);

}  // namespace vel::driver::raster
