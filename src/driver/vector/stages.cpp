#include "driver/vector/stages.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numbers>

#include "driver/looks/arc_steps.hpp"
#include "driver/looks/bitmap_font.hpp"
#include "driver/looks/marker_shapes.hpp"

namespace vel::driver::vector {

namespace {

// The runs of set bits of a row of bits, as [from, to) to f.
template <typename F>
void for_runs(uint32_t bits, int width, F&& f) {
  for (int x = 0; x < width;) {
    if (((bits >> x) & 1u) == 0) {
      ++x;
      continue;
    }
    int end = x;
    while (end < width && ((bits >> end) & 1u) != 0) ++end;
    f(x, end);
    x = end;
  }
}

// The text frame of bitmap text: u along the baseline, v up from it, the
// origin pixel's cell [-0.5, 0.5) x [-0.5, 0.5) about its centre, turned with
// the string by whole quarter turns.
struct TextFrame {
  Point o;
  double c, s;  // the turn as it looks on the page, whose y is down

  TextFrame(Point origin, int quarter) : o(origin) {
    static constexpr double kCos[4] = {1, 0, -1, 0}, kSin[4] = {0, -1, 0, 1};
    c = kCos[quarter & 3];
    s = kSin[quarter & 3];
  }
  Point at(double u, double v) const {
    const double x = u - 0.5, y = 0.5 - v;
    return {o.x + c * x - s * y, o.y + s * x + c * y};
  }
  // The block [u0, u1) x [v0, v1) on the page, unless it misses the page.
  void add_block(Path& path, double u0, double u1, double v0, double v1, const Box& page) const {
    const Point a = at(u0, v0), b = at(u1, v1);
    const double x0 = std::min(a.x, b.x), x1 = std::max(a.x, b.x), y0 = std::min(a.y, b.y), y1 = std::max(a.y, b.y);
    if (x1 <= page.x0 || x0 >= page.x1 || y1 <= page.y0 || y0 >= page.y1) return;
    path.rectangle(x0, y0, x1 - x0, y1 - y0);
  }
};

// A glyph's ink as rectangles of glyph pixels: the runs of each row, each
// merged with the same run in the rows below it, so that a stem is one
// rectangle. Worked out once per character code from the font's table.
struct GlyphRects {
  struct Rect {
    uint8_t c0, c1, r0, r1;  // columns [c0, c1), rows [r0, r1), row 0 at the top
  };
  uint8_t count = 0;
  Rect rect[looks::kGlyphRows * 3];
};

GlyphRects rects_of(const uint8_t* rows) {
  GlyphRects g;
  uint8_t used[looks::kGlyphRows] = {};  // per row, the columns already in a rectangle
  auto is_run = [&](int r, int c0, int c1) {
    const uint32_t run = ((1u << c1) - 1) & ~((1u << c0) - 1);
    const uint32_t around = (c0 > 0 ? 1u << (c0 - 1) : 0) | (1u << c1);
    return (rows[r] & run) == run && (rows[r] & around) == 0 && (used[r] & run) == 0;
  };
  for (int r = 0; r < looks::kGlyphRows; ++r)
    for_runs(rows[r], looks::kGlyphColumns, [&](int c0, int c1) {
      if (!is_run(r, c0, c1)) return;
      int r1 = r + 1;
      while (r1 < looks::kGlyphRows && is_run(r1, c0, c1)) ++r1;
      const uint32_t run = ((1u << c1) - 1) & ~((1u << c0) - 1);
      for (int k = r; k < r1; ++k) used[k] = static_cast<uint8_t>(used[k] | run);
      g.rect[g.count++] = {static_cast<uint8_t>(c0), static_cast<uint8_t>(c1), static_cast<uint8_t>(r),
                           static_cast<uint8_t>(r1)};
    });
  return g;
}

const GlyphRects& glyph_rects(int16_t code) {
  static const std::array<GlyphRects, 256> all = [] {
    std::array<GlyphRects, 256> t{};
    for (int c = 0; c < 256; ++c) t[static_cast<size_t>(c)] = rects_of(looks::bitmap_glyph(c));
    return t;
  }();
  return all[static_cast<size_t>(code & 0xFF)];
}

}  // namespace

void PolylineSteps::set(const Point* p, size_t n, int width, Box page) {
  segments_.clear();
  cursor_ = 0;
  width_ = width;
  page_ = page;
  double from = 0;
  for (size_t i = 0; i + 1 < n; ++i) {
    const double dx = std::abs(p[i + 1].x - p[i].x), dy = std::abs(p[i + 1].y - p[i].y);
    const double steps = std::max(dx, dy);
    if (steps == 0) continue;
    // The screen's brush: the pixel count nearest to the width across the
    // minor axis, with the parity of the width (for the screen's odd widths
    // its own rounding); a thin line's is one pixel.
    const double across = width * std::hypot(dx, dy) / steps;
    const double brush = width > 1 ? width + 2 * std::floor((across - width) / 2 + 0.5) : 1;
    segments_.push_back({p[i], p[i + 1], from, steps, brush, dx >= dy});
    from += steps;
  }
}

// Beyond the ends, on along the segment.
Point PolylineSteps::at(const Segment& s, double u) const {
  const double t = (u - s.from) / s.steps;
  return {s.a.x + (s.b.x - s.a.x) * t, s.a.y + (s.b.y - s.a.y) * t};
}

void PolylineSteps::add_span(Path& path, double u0, double u1) const {
  if (segments_.empty()) return;
  if (u0 < segments_[cursor_].from) cursor_ = 0;
  while (cursor_ + 1 < segments_.size() && segments_[cursor_].from + segments_[cursor_].steps <= u0) ++cursor_;
  for (size_t i = cursor_; i < segments_.size(); ++i) {
    const Segment& s = segments_[i];
    // The first segment's ink may start before it, the last one's end after it.
    const double lo = i == 0 ? u0 : std::max(u0, s.from);
    const double hi = i + 1 == segments_.size() ? u1 : std::min(u1, s.from + s.steps);
    if (lo >= hi) {
      if (s.from >= u1) break;
      continue;
    }
    if (s.taken) continue;
    const Point a = at(s, lo), b = at(s, hi);
    double hx = s.x_major ? 0 : s.brush / 2, hy = s.x_major ? s.brush / 2 : 0;
    if (!on_page(s, a, b)) continue;
    // All turned the way the joints' discs turn, so that under the nonzero rule
    // overlaps add up rather than cancel.
    if ((b.x - a.x) * hy - (b.y - a.y) * hx < 0) hx = -hx, hy = -hy;
    // Its across-edge first, so that the other one is the closing edge.
    path.move_to({a.x + hx, a.y + hy});
    path.line_to({a.x - hx, a.y - hy});
    path.line_to({b.x - hx, b.y - hy});
    path.line_to({b.x + hx, b.y + hy});
    path.close();
  }
}

bool PolylineSteps::on_page(const Segment& s, Point a, Point b) const {
  const double hx = s.x_major ? 0 : s.brush / 2, hy = s.x_major ? s.brush / 2 : 0;
  return std::max(a.x, b.x) + hx >= page_.x0 && std::min(a.x, b.x) - hx <= page_.x1 &&
         std::max(a.y, b.y) + hy >= page_.y0 && std::min(a.y, b.y) - hy <= page_.y1;
}

void PolylineSteps::take_dashed(uint16_t mask, int min_runs, std::vector<DashedSegment>& out) {
  double lengths[16];
  int first = 0;
  if (dash_lengths(mask, lengths, first) == 0) return;
  auto ink = [&](int64_t k) { return ((mask >> (k & 15)) & 1u) != 0; };
  for (size_t i = 0; i < segments_.size(); ++i) {
    Segment& s = segments_[i];
    const double u0 = lo(i), u1 = hi(i);
    // Step k covers [k - 0.5, k + 0.5].
    const auto k0 = static_cast<int64_t>(std::floor(u0 + 0.5)), k1 = static_cast<int64_t>(std::ceil(u1 - 0.5));
    int runs = 0;
    for (int64_t k = k0; k <= k1 && runs < min_runs; ++k)
      if (ink(k) && (k == k0 || !ink(k - 1))) ++runs;
    if (runs < min_runs || !on_page(s, at(s, u0), at(s, u1))) continue;
    s.taken = true;
    DashedSegment d{};
    // u from the segment's start point in steps along its major axis, v
    // across along its minor axis.
    const double per_step = (s.x_major ? s.b.y - s.a.y : s.b.x - s.a.x) / s.steps;
    const double sign = (s.x_major ? s.b.x - s.a.x : s.b.y - s.a.y) < 0 ? -1 : 1;
    const double m[6] = {s.x_major ? sign : per_step,
                         s.x_major ? per_step : sign,
                         s.x_major ? 0.0 : 1.0,
                         s.x_major ? 1.0 : 0.0,
                         s.a.x,
                         s.a.y};
    std::copy(m, m + 6, d.m);
    d.u0 = u0 - s.from;
    d.u1 = u1 - s.from;
    d.brush = s.brush;
    // Step k's ink is bit k of the pattern, k counted from the cell's
    // leading edge half a step before the step's centre.
    d.phase = std::fmod(u0 + 0.5 - first, 16.0);
    if (d.phase < 0) d.phase += 16;
    out.push_back(d);
  }
}

void PolylineSteps::take_inked(uint16_t mask) {
  for (size_t i = 0; i < segments_.size(); ++i) {
    const auto k0 = static_cast<int64_t>(std::floor(lo(i) + 0.5)), k1 = static_cast<int64_t>(std::ceil(hi(i) - 0.5));
    bool all = true;
    for (int64_t k = k0; k <= k1 && all; ++k) all = ((mask >> (k & 15)) & 1u) != 0;
    segments_[i].taken = all;
  }
}

int dash_lengths(uint16_t mask, double* lengths, int& first) {
  auto ink = [&](int k) { return ((mask >> (k & 15)) & 1u) != 0; };
  first = -1;
  for (int k = 0; k < 16 && first < 0; ++k)
    if (ink(k) && !ink(k + 15)) first = k;
  if (first < 0) return 0;  // solid, or no ink at all
  int n = 0;
  for (int k = 0; k < 16;) {
    const bool on = ink(first + k);
    int run = 0;
    while (k < 16 && ink(first + k) == on) ++k, ++run;
    lengths[n++] = run;
  }
  // The shortest repeat of the list (dots: one dash and one gap).
  for (int period = 2; period < n; period += 2) {
    if (n % period != 0) continue;
    bool repeats = true;
    for (int i = period; i < n && repeats; ++i) repeats = lengths[i] == lengths[i % period];
    if (repeats) return period;
  }
  return n;
}

void PolylineSteps::add_joints(Path& path, uint16_t mask) const {
  if (width_ <= 1) return;
  for (size_t i = 0; i + 1 < segments_.size(); ++i) {
    const Segment& s = segments_[i];
    const auto step = static_cast<int64_t>(s.from + s.steps);
    if (((mask >> (step & 15)) & 1u) == 0) continue;
    path.move_to(s.b);
    path.line_to(s.b);
  }
}

void ArcSteps::set(Point centre, int64_t radius, double start, double sweep, bool whole) {
  centre_ = centre;
  radius_ = static_cast<double>(radius);
  start_ = start;
  sweep_ = sweep;
  whole_ = whole;
  const int sides = looks::arc_sides(sweep, radius);
  at_.assign(1, 0.0);
  int64_t x = std::llround(radius_ * std::cos(start)), y = std::llround(radius_ * std::sin(start));
  for (int i = 1; i <= sides; ++i) {
    const double a = start + sweep * i / sides;
    const int64_t nx = std::llround(radius_ * std::cos(a)), ny = std::llround(radius_ * std::sin(a));
    at_.push_back(at_.back() + static_cast<double>(std::max(std::abs(nx - x), std::abs(ny - y))));
    x = nx;
    y = ny;
  }
}

// Within the chord that holds step u, or beyond the ends on along the first
// or last chord that has any.
double ArcSteps::angle(double u) const {
  const size_t sides = at_.size() - 1;
  // The chord [i - 1, i]; from 0 to the last step it has steps of its own.
  size_t i = static_cast<size_t>(std::upper_bound(at_.begin(), at_.end(), u) - at_.begin());
  i = std::clamp<size_t>(i, 1, sides);
  if (u < 0)
    while (i < sides && at_[i] == at_[i - 1]) ++i;
  else if (u >= at_.back())
    while (i > 1 && at_[i] == at_[i - 1]) --i;
  const double lo = at_[i - 1], hi = at_[i];
  const double t = hi > lo ? (u - lo) / (hi - lo) : 0;
  return start_ + sweep_ * (static_cast<double>(i - 1) + t) / static_cast<double>(sides);
}

// Counter-clockwise with y up is the negative direction on the page.
void ArcSteps::add_span(Path& path, double u0, double u1) const {
  path.new_sub_path();
  path.arc(centre_, radius_, -angle(u0), -angle(u1), true);
}

// The screen's tile holds the pixels whose a x + b y, modulo the period, is
// below the thickness. At pixel centres a x + b y is that plus (a + b) / 2,
// so each line of the family is the band of that width, in units of a x +
// b y, centred on k period + (a + b) / 2 + (thickness - 1) / 2.
double add_hatch_lines(Path& path, const looks::HatchLines& h, Box box) {
  const double a = h.a, b = h.b, period = h.period, norm = std::hypot(a, b);
  const double offset = (a + b) / 2 + (h.thickness - 1) / 2.0;
  double lo = std::numeric_limits<double>::infinity(), hi = -lo;
  for (double x : {box.x0, box.x1})
    for (double y : {box.y0, box.y1}) {
      lo = std::min(lo, a * x + b * y);
      hi = std::max(hi, a * x + b * y);
    }
  // Each line across the box: from the point of it nearest the box's centre,
  // half the box's diagonal and a pixel each way.
  const Point along{-b / norm, a / norm};
  const Point centre{(box.x0 + box.x1) / 2, (box.y0 + box.y1) / 2};
  const double reach = std::hypot(box.x1 - box.x0, box.y1 - box.y0) / 2 + 1;
  const int64_t k0 = static_cast<int64_t>(std::floor((lo - offset) / period));
  const int64_t k1 = static_cast<int64_t>(std::ceil((hi - offset) / period));
  for (int64_t k = k0; k <= k1; ++k) {
    const double s = static_cast<double>(k) * period + offset;
    const Point foot{a * s / (norm * norm), b * s / (norm * norm)};
    const double t = (centre.x - foot.x) * along.x + (centre.y - foot.y) * along.y;
    const Point mid{foot.x + along.x * t, foot.y + along.y * t};
    path.move_to({mid.x - along.x * reach, mid.y - along.y * reach});
    path.line_to({mid.x + along.x * reach, mid.y + along.y * reach});
  }
  return h.thickness / norm;
}

double add_design_tile(Path& path, bool hatch, int style, int family) {
  if (!hatch) {
    const looks::Tile& tile = looks::pattern_tile(style);
    for (int y = 0; y < 16; ++y) for_runs(tile.rows[y], 16, [&](int x0, int x1) { path.rectangle(x0, y, x1 - x0, 1); });
    return 0;
  }
  // Lines across the tile and its neighbours, so that none ends inside it.
  const looks::Hatch& h = looks::hatch_lines(style);
  return add_hatch_lines(path, h.line[family], Box{-16, -16, 32, 32});
}

void add_marker(Path& path, int type, Point c, double height) {
  // The grid's -4..4 spans the centres of the outermost pixels, as on the screen.
  const double scale = (height - 1) / 8.0;
  const looks::MarkerShape& shape = looks::marker_shape(type);
  for (int s = 0; s < shape.strokes; ++s) {
    const looks::MarkerStroke& st = shape.stroke[s];
    for (int i = 0; i < st.count; ++i) {
      const double x = c.x + st.xy[i][0] * scale, y = c.y - st.xy[i][1] * scale;
      if (i == 0) path.move_to({x, y});
      else path.line_to({x, y});
    }
  }
}

size_t place_bitmap_glyphs(const int16_t* codes, size_t n, Point o, int64_t scale, int quarter, Box page,
                           PlacedGlyph* out) {
  const TextFrame frame(o, quarter);
  const double k = static_cast<double>(scale);
  size_t placed = 0;
  for (size_t i = 0; i < n; ++i) {
    if (glyph_rects(codes[i]).count == 0) continue;
    const double base = static_cast<double>(i) * looks::kCellColumns * k;
    const Point a = frame.at(base + kGlyphFrame.x0 * k, kGlyphFrame.y0 * k);
    const Point b = frame.at(base + kGlyphFrame.x1 * k, kGlyphFrame.y1 * k);
    if (std::max(a.x, b.x) <= page.x0 || std::min(a.x, b.x) >= page.x1 || std::max(a.y, b.y) <= page.y0 ||
        std::min(a.y, b.y) >= page.y1)
      continue;
    // The frame's (u, v) scaled by k, moved along the string, then turned.
    const Point at = frame.at(base, 0);
    out[placed++] = {codes[i] & 0xFF, {frame.c * k, frame.s * k, frame.s * k, -frame.c * k, at.x, at.y}};
  }
  return placed;
}

void add_glyph(Path& path, int code) {
  const GlyphRects& g = glyph_rects(static_cast<int16_t>(code));
  for (int j = 0; j < g.count; ++j) {
    const GlyphRects::Rect& r = g.rect[j];
    path.rectangle(r.c0, looks::kGlyphBaseline - r.r1, r.c1 - r.c0, r.r1 - r.r0);
  }
}

void add_bitmap_cells(Path& path, size_t n, Point o, int64_t scale, int quarter, Box page) {
  const double k = static_cast<double>(scale);
  // From the leading row above the glyphs to their last descender row.
  TextFrame(o, quarter)
      .add_block(path, 0, static_cast<double>(n) * looks::kCellColumns * k,
                 (looks::kGlyphBaseline - looks::kGlyphRows) * k, (looks::kGlyphBaseline + 1) * k, page);
}

void add_stroke_text(Path& path, const looks::StrokeFont& font, const int16_t* codes, size_t n, Point o, double height,
                     int angle_tenths, Box page) {
  const double a = angle_tenths * std::numbers::pi / 1800.0;
  const double s = height / looks::kHersheyCapHeight;
  const double cs = std::cos(a), sn = std::sin(a);
  double pen = 0;  // along the baseline, in pixels
  const auto& vs = font.vertices();
  for (size_t i = 0; i < n; ++i) {
    const looks::StrokeFont::Glyph& g = font.glyph(codes[i]);
    // Hershey glyphs lie within 32 units of their baseline's middle: one
    // wholly off the page is left out.
    const double advance = (g.right - g.left) * s, mid = pen + advance / 2, reach = advance / 2 + 32 * s + 1;
    const double mx = o.x + mid * cs, my = o.y - mid * sn;
    if (mx + reach < page.x0 || mx - reach > page.x1 || my + reach < page.y0 || my - reach > page.y1) {
      pen += advance;
      continue;
    }
    for (uint32_t j = 0; j < g.count; ++j) {
      const looks::StrokeFont::Vertex& v = vs[g.first + j];
      const double u = pen + (v.x - g.left) * s;
      const double up = (looks::kHersheyBaseline - v.y) * s;
      const double x = o.x + u * cs - up * sn, y = o.y - (u * sn + up * cs);
      if (v.pen_up) {
        path.move_to({x, y});
        if (j + 1 >= g.count || vs[g.first + j + 1].pen_up) path.line_to({x, y});
      } else {
        path.line_to({x, y});
      }
    }
    pen += advance;
  }
}

}  // namespace vel::driver::vector
