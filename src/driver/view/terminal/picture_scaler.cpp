#include "driver/view/terminal/picture_scaler.hpp"

#include <algorithm>
#include <array>

namespace vel::driver::terminal {
namespace {

using Weights = std::array<float, kPictureColors>;

// The first source pixel of target pixel i of n, over a source of m pixels.
int box_start(int i, int n, int m) { return static_cast<int>(int64_t{i} * m / n); }

// Each colour's weight: the fewer pixels of it in the whole picture, the more
// each of them counts.
Weights colour_weights(const Picture& p) {
  std::array<uint64_t, kPictureColors> total{};
  const size_t n = static_cast<size_t>(p.width) * p.height;
  for (size_t i = 0; i < n; ++i) ++total[p.indices[i] & 0x0F];
  Weights w{};
  for (int c = 0; c < kPictureColors; ++c) w[c] = total[c] > 0 ? 1.0f / static_cast<float>(total[c]) : 0.0f;
  return w;
}

// The colour a box of the picture shows as.
uint8_t box_color(const Picture& p, const Weights& weight, int x0, int x1, int y0, int y1) {
  if (x1 - x0 == 1 && y1 - y0 == 1) return p.indices[static_cast<size_t>(y0) * p.width + x0] & 0x0F;
  std::array<int, kPictureColors> count{};
  for (int y = y0; y < y1; ++y) {
    const uint8_t* row = p.indices + static_cast<size_t>(y) * p.width;
    for (int x = x0; x < x1; ++x) ++count[row[x] & 0x0F];
  }
  uint8_t best = 0;
  float most = -1;
  for (int c = 0; c < kPictureColors; ++c) {
    const float score = static_cast<float>(count[c]) * weight[c];
    if (count[c] > 0 && score > most) {
      most = score;
      best = static_cast<uint8_t>(c);
    }
  }
  return best;
}

// Where a crosshair's line through scaled coordinate c starts: along an edge
// of its cell (left: toward 0, or the far one), or centred on c.
int line_start(int c, ScaledSize s, bool far_edge) {
  if (s.cell <= 0) return c - s.line / 2;
  const int edge = c / s.cell * s.cell;
  return far_edge ? edge + s.cell - s.line : edge;
}

bool on_line(int v, int start, int line) { return v >= start && v < start + line; }

}  // namespace

void scale_picture(const Picture& p, ScaledSize size, const CrosshairMark (&marks)[2], std::vector<uint8_t>& rgba) {
  const int w = std::max(size.width, 1), h = std::max(size.height, 1);
  rgba.resize(static_cast<size_t>(w) * h * 4);
  if (p.indices == nullptr || p.width <= 0 || p.height <= 0) {
    std::fill(rgba.begin(), rgba.end(), 0);
    return;
  }
  const Weights weight = colour_weights(p);
  // Where the crosshairs' lines start, in scaled pixels.
  int cx[2], cy[2];
  for (int i = 0; i < 2; ++i) {
    cx[i] = line_start(static_cast<int>(int64_t{marks[i].at.x} * w / p.width), size, false);
    cy[i] = line_start(static_cast<int>(int64_t{marks[i].at.y} * h / p.height), size, true);
  }
  uint8_t* out = rgba.data();
  for (int y = 0; y < h; ++y) {
    const int y0 = box_start(y, h, p.height);
    const int y1 = std::max(y0 + 1, box_start(y + 1, h, p.height));
    for (int x = 0; x < w; ++x, out += 4) {
      const int x0 = box_start(x, w, p.width);
      const int x1 = std::max(x0 + 1, box_start(x + 1, w, p.width));
      uint32_t rgb = p.colors[box_color(p, weight, x0, x1, y0, y1)] & 0xFFFFFF;
      for (int i = 0; i < 2; ++i) {
        if (marks[i].shown && (on_line(x, cx[i], size.line) || on_line(y, cy[i], size.line))) rgb ^= 0xFFFFFF;
      }
      out[0] = static_cast<uint8_t>(rgb >> 16);
      out[1] = static_cast<uint8_t>(rgb >> 8);
      out[2] = static_cast<uint8_t>(rgb);
      out[3] = 0xFF;
    }
  }
}

}  // namespace vel::driver::terminal
