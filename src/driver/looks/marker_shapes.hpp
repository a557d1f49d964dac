#pragma once
// Polymarker shapes: a table of strokes on a 9 x 9 grid, which the screen
// steps into pixels and paper draws as paths.

#include <cstdint>

namespace vel::driver::looks {

inline constexpr int kMarkerTypes = 6;  // dot, plus, asterisk, square, diagonal cross, diamond

// A polyline of up to 5 grid points, x right and y up, -4..4.
struct MarkerStroke {
  int8_t count;
  int8_t xy[5][2];
};

struct MarkerShape {
  int8_t strokes;
  MarkerStroke stroke[4];
};

namespace marker_detail {

// ORDER: by marker type, from 1.
// Each marker on a line of its own, its name beside it.
// clang-format off
inline constexpr MarkerShape kMarkers[kMarkerTypes] = {
    {0, {}},                                                        // 1 dot (drawn as one pixel)
    {2, {{2, {{-4, 0}, {4, 0}}}, {2, {{0, -4}, {0, 4}}}}},          // 2 plus
    {4,
     {{2, {{-4, 0}, {4, 0}}},
      {2, {{0, -4}, {0, 4}}},
      {2, {{-3, -3}, {3, 3}}},
      {2, {{-3, 3}, {3, -3}}}}},                                    // 3 asterisk
    {1, {{5, {{-4, -4}, {4, -4}, {4, 4}, {-4, 4}, {-4, -4}}}}},     // 4 square
    {2, {{2, {{-4, -4}, {4, 4}}}, {2, {{-4, 4}, {4, -4}}}}},        // 5 diagonal cross
    {1, {{5, {{0, -4}, {4, 0}, {0, 4}, {-4, 0}, {0, -4}}}}},        // 6 diamond
};
// clang-format on

}  // namespace marker_detail

// The strokes of marker type 1..kMarkerTypes (any other: 3); the dot has
// none. The printer draws the same table as paths.
constexpr const MarkerShape& marker_shape(int type) {
  return marker_detail::kMarkers[(type >= 1 && type <= kMarkerTypes ? type : 3) - 1];
}

}  // namespace vel::driver::looks
