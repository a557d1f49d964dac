#include "driver/vector/path.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vel::driver::vector {
namespace {

// A cubic curve strays from its arc by about r (2/27) sin^6(t/4) / cos^2(t/4)
// for an arc of t radians: pieces short enough to stay within a hundredth of
// a pixel, which no reading back can see.
constexpr double kTolerance = 0.01;

}  // namespace

int arc_pieces(double radius, double sweep) {
  int n = std::max(1, static_cast<int>(std::ceil(std::abs(sweep) / (std::numbers::pi / 2))));
  while (n < 4096) {
    const double q = std::abs(sweep) / n / 4, s = std::sin(q);
    if (radius * (2.0 / 27) * std::pow(s, 6) / (std::cos(q) * std::cos(q)) <= kTolerance) break;
    n *= 2;
  }
  return n;
}

void Path::move_to(Point p) {
  elements_.push_back({Op::kMove, {p, {}, {}}});
  has_current_ = true;
  start_ = current_ = p;
}

void Path::line_to(Point p) {
  if (!has_current_) return move_to(p);
  elements_.push_back({Op::kLine, {p, {}, {}}});
  current_ = p;
}

void Path::close() {
  if (!has_current_) return;
  elements_.push_back({Op::kClose, {}});
  current_ = start_;
}

void Path::arc(Point c, double r, double a0, double a1, bool negative) {
  // The end moved by whole turns until the sweep goes the asked way.
  if (!negative)
    while (a1 < a0) a1 += 2 * std::numbers::pi;
  else
    while (a1 > a0) a1 -= 2 * std::numbers::pi;
  const Point first{c.x + r * std::cos(a0), c.y + r * std::sin(a0)};
  line_to(first);
  if (r <= 0 || a1 == a0) return;
  elements_.push_back({Op::kArc, {c, {r, 0}, {a0, a1}}});
  current_ = arc_point(elements_.back(), a1);
}

void Path::rectangle(double x, double y, double w, double h) {
  elements_.push_back({Op::kRectangle, {{x, y}, {w, h}, {}}});
  has_current_ = true;
  start_ = current_ = {x, y};
}

}  // namespace vel::driver::vector
