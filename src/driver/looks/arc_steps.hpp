#pragma once
// The sizes every workstation shares for strokes: the widest line, and how
// finely arcs are cut into chords, so that paper and pixels bend alike.

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace vel::driver::looks {

inline constexpr int kMaxLineWidth = 39;  // pixels; widths are odd, 1 to this

// Arcs are drawn as polylines of chords about kArcStep pixels long: the
// count of chords for a sweep (radians) at a radius (pixels).
inline constexpr int kArcStep = 2;
inline constexpr int kMaxArcSides = 1024;
inline int arc_sides(double sweep, int64_t radius) {
  const double length = sweep * static_cast<double>(radius);
  return static_cast<int>(std::clamp(std::ceil(length / kArcStep), 2.0, static_cast<double>(kMaxArcSides)));
}

}  // namespace vel::driver::looks
