#pragma once
// The screen's looks as paths, in screen pixels (x right,
// y down, a pixel's cell [x, x + 1) x [y, y + 1)). Each stage takes the data
// tables of the raster folder, so paper and screen draw the same designs.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "driver/looks/patterns.hpp"
#include "driver/looks/stroke_font.hpp"
#include "driver/vector/document.hpp"
#include "driver/vector/path.hpp"

namespace vel::driver::vector {


// A line as the screen draws it: measured in steps, one pixel along the
// major axis of each segment (so a diagonal step is longer than a pixel),
// the line type carried across vertices. Step k covers [k - 0.5, k + 0.5],
// step 0 at the first point, and the line runs from -0.5 to steps() + 0.5,
// covering its end points' pixels.
//
// Its ink is the screen's brush swept along each segment: across the minor
// axis, an odd number of pixels long enough that the width is measured
// square to the line, so a dash or the line ends cut along that axis, and at
// the inner vertices of a wide line a disc of its width fills the joint. A
// polyline's path is filled (nonzero).
class PolylineSteps {
 public:
  static constexpr bool kFilled = true;
  // The polyline through the n points, width pixels wide, on the page;
  // segments of no length are left out, and ink that misses the page.
  void set(const Point* points, size_t n, int width, Box page);
  // false when every point is the same one: there is no line to measure.
  bool any() const { return !segments_.empty(); }
  double steps() const { return segments_.empty() ? 0 : segments_.back().from + segments_.back().steps; }
  bool closed() const { return false; }
  // The ink from step u0 to u1 (ascending from call to call), a brushed
  // parallelogram per segment it crosses.
  void add_span(Path& path, double u0, double u1) const;
  // The joints of a wide line whose vertex steps have ink in mask, as
  // zero-length strokes: under a round cap of the line's width, each is the
  // disc the brush leaves there.
  void add_joints(Path& path, uint16_t mask) const;
  // Takes out of the line each segment that holds at least min_runs runs of
  // mask's ink and touches the page, as one dashed stroke each into out:
  // add_span leaves them out from then on, until the next set.
  void take_dashed(uint16_t mask, int min_runs, std::vector<DashedSegment>& out);
  // Takes out the segments that are ink all through under mask, and gives
  // every segment taken back.
  void take_inked(uint16_t mask);
  void give_back() {
    for (Segment& s : segments_) s.taken = false;
  }

 private:
  struct Segment {
    Point a, b;
    double from, steps;  // its first step, and how many it takes
    double brush;        // across the minor axis, in pixels
    bool x_major;
    bool taken = false;  // drawn as a dashed stroke instead
  };
  // The ink's reach along segment i, in steps: the line's ends reach half a
  // step past its end points.
  double lo(size_t i) const { return i == 0 ? -0.5 : segments_[i].from; }
  double hi(size_t i) const {
    return i + 1 == segments_.size() ? segments_[i].from + segments_[i].steps + 0.5
                                     : segments_[i].from + segments_[i].steps;
  }
  bool on_page(const Segment& s, Point a, Point b) const;
  Point at(const Segment& s, double u) const;
  std::vector<Segment> segments_;
  int width_ = 1;
  Box page_{};
  mutable size_t cursor_ = 0;
};

// The same along an arc: centre, radius in pixels, start and sweep in
// radians counter-clockwise with y up. The screen draws an arc as chords
// between rounded points, so its steps along it are those of the chords;
// here they are counted the same way, and a step maps to the angle that far
// along its chord, on the true arc. A whole circle is closed: it runs from 0
// to steps(). An arc's path is the centre line, to be stroked.
class ArcSteps {
 public:
  static constexpr bool kFilled = false;
  void set(Point centre, int64_t radius, double start, double sweep, bool whole);
  double steps() const { return at_.back(); }
  bool closed() const { return whole_; }
  void add_span(Path& path, double u0, double u1) const;
  void add_joints(Path&, uint16_t) const {}

 private:
  double angle(double u) const;
  Point centre_{};
  double radius_ = 0, start_ = 0, sweep_ = 0;
  bool whole_ = false;
  std::vector<double> at_;  // the steps at each chord's end, from 0 at the start
};

// A line type's pattern as the lengths in steps of its dashes and gaps,
// from the start of a dash, into lengths (room for 16): returns how many
// there are (an even number, 0 for a solid line) and sets first to the step
// of the pattern where that dash starts.
int dash_lengths(uint16_t mask, double* lengths, int& first);

// Adds the ink of line type mask along a line (PolylineSteps or ArcSteps),
// but its joints; a solid mask gives the whole line.
template <typename Line>
void add_line_type(Path& path, const Line& line, uint16_t mask);

// The hatch lines of one family across box (the current clip's, at most the
// page), as one path, and the width that draws them with the density of the
// screen's tile.
double add_hatch_lines(Path& path, const looks::HatchLines& lines, Box box);

// The 16 x 16 pixel tile of a design (pattern or hatch style), in pixels
// from the tile's top left corner: the squares of a pattern's ink pixels, a
// rectangle to each run along a row, or a hatch's lines, to be stroked at
// the width returned (0 for a pattern, whose path is filled).
double add_design_tile(Path& path, bool hatch, int style, int family);

// The path of a marker of the screen's table, height pixels tall, centred on
// c; strokes, or for the dot nothing (it is a pixel).
void add_marker(Path& path, int type, Point c, double height);

// Bitmap text, turned by quarter turns about the centre of the origin pixel
// o: the glyphs placed, scale pixels to a glyph pixel, into out (room for n),
// returning how many; and the character cells behind them (what replace
// paints in the background colour). Glyphs without ink or wholly off the page
// are left out.
size_t place_bitmap_glyphs(const int16_t* codes, size_t n, Point o, int64_t scale, int quarter, Box page,
                           PlacedGlyph* out);
void add_bitmap_cells(Path& path, size_t n, Point o, int64_t scale, int quarter, Box page);
// A glyph's ink in its frame: u along the baseline from the cell's left edge,
// v up from the baseline, a glyph pixel a unit: a rectangle to each run of
// pixels, stems merged down the rows.
void add_glyph(Path& path, int code);
inline constexpr Box kGlyphFrame{0, -2, 5, 7};  // u0 v0 u1 v1: every glyph's ink

// Stroke text with capitals height pixels tall at any angle (tenths of a
// degree), the baseline's left end at o, as the strokes' path; a lone vertex
// is a zero-length stroke, a dot under a round cap. Glyphs off the page are
// left out.
void add_stroke_text(Path& path, const looks::StrokeFont& font, const int16_t* codes, size_t n, Point o, double height,
                     int angle_tenths, Box page);

template <typename Line>
void add_line_type(Path& path, const Line& line, uint16_t mask) {
  const double begin = line.closed() ? 0 : -0.5, end = line.steps() + (line.closed() ? 0 : 0.5);
  if (mask == 0xFFFF) {
    line.add_span(path, begin, end);
    if (line.closed()) path.close();
    return;
  }
  // Runs of ink steps k0..k1 are the spans [k0 - 0.5, k1 + 0.5], cut to the line.
  const auto last = static_cast<int64_t>(std::floor(line.steps() + 0.5));
  for (int64_t k = 0; k <= last;) {
    if (((mask >> (k & 15)) & 1u) == 0) {
      ++k;
      continue;
    }
    int64_t run_end = k;
    while (run_end + 1 <= last && ((mask >> ((run_end + 1) & 15)) & 1u) != 0) ++run_end;
    line.add_span(path, std::max(begin, static_cast<double>(k) - 0.5),
                  std::min(end, static_cast<double>(run_end) + 0.5));
    k = run_end + 1;
  }
}

}  // namespace vel::driver::vector
