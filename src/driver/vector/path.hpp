#pragma once
// A path in page pixels, built the way the stages build it (moves, lines,
// arcs as cubic curves, rectangles) and read by the PDF and SVG writers.
// Its storage is kept from one primitive to the next.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace vel::driver::vector {

struct Point {
  double x, y;
};

struct Box {
  double x0, y0, x1, y1;
};

class Path {
 public:
  enum class Op : uint8_t { kMove, kLine, kCurve, kClose, kRectangle, kArc };
  struct Element {
    Op op;
    // A curve's two controls and its end; a rectangle's corner and size; an
    // arc's centre, {radius, 0} and {from, to} (radians, the sweep's sign its
    // direction), from the current point at its start; else p[0].
    Point p[3];
  };

  void clear() {
    elements_.clear();
    has_current_ = false;
  }
  bool empty() const { return elements_.empty(); }
  const std::vector<Element>& elements() const { return elements_; }

  void move_to(Point p);
  // From the current point; without one, a move.
  void line_to(Point p);
  void close();
  // The next line or arc starts a subpath of its own.
  void new_sub_path() { has_current_ = false; }
  // The arc about c from angle a0 to a1 (radians, y down, so increasing
  // angles turn clockwise on the page), joined by a line to the current
  // point when there is one; negative: turning the other way.
  void arc(Point c, double radius, double a0, double a1, bool negative = false);
  void rectangle(double x, double y, double w, double h);

  // An arc element as cubic curves, to f(control, control, end) each.
  template <typename F>
  static void arc_curves(const Element& arc, F&& f);
  static Point arc_point(const Element& arc, double angle) {
    return {arc.p[0].x + arc.p[1].x * std::cos(angle), arc.p[0].y + arc.p[1].x * std::sin(angle)};
  }

 private:
  std::vector<Element> elements_;
  bool has_current_ = false;
  Point start_{}, current_{};
};

// How many cubic curves an arc of this radius and sweep takes.
int arc_pieces(double radius, double sweep);

template <typename F>
void Path::arc_curves(const Element& arc, F&& f) {
  const Point c = arc.p[0];
  const double r = arc.p[1].x, a0 = arc.p[2].x, a1 = arc.p[2].y;
  const int n = arc_pieces(r, a1 - a0);
  const double step = (a1 - a0) / n, k = 4.0 / 3.0 * std::tan(step / 4) * r;
  double a = a0;
  for (int i = 0; i < n; ++i) {
    const double b = i + 1 == n ? a1 : a0 + step * (i + 1);
    const double ca = std::cos(a), sa = std::sin(a), cb = std::cos(b), sb = std::sin(b);
    const Point end{c.x + r * cb, c.y + r * sb};
    f(Point{c.x + r * ca - k * sa, c.y + r * sa + k * ca}, Point{end.x + k * sb, end.y - k * cb}, end);
    a = b;
  }
}

}  // namespace vel::driver::vector
