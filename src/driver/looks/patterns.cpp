#include "driver/looks/patterns.hpp"

namespace vel::driver::looks {
namespace {

// ORDER: by line type, from 1: solid, long dash, dot, dash-dot, dash,
// dash-dot-dot. Written as the steps of one period, first step first.
constexpr const char* kLineTypeSteps[kLineTypes] = {
    "################",  // 1 solid
    "############....",  // 2 long dash
    "##..##..##..##..",  // 3 dot
    "########...##...",  // 4 dash-dot
    "########........",  // 5 dash
    "#######..#..#...",  // 6 dash-dot-dot
};

constexpr uint16_t mask_of(const char* steps) {
  uint16_t m = 0;
  for (int i = 0; i < 16; ++i)
    if (steps[i] == '#') m = static_cast<uint16_t>(m | (1u << i));
  return m;
}

// ORDER: by style index, from 1. Densities 1 to 8 are an ordered dither.
// Eight rows of a tile to a line, its two halves one under the other.
// clang-format off
const Tile kPatterns[] = {
    {{0x1111, 0x0000, 0x0000, 0x0000, 0x1111, 0x0000, 0x0000, 0x0000,
      0x1111, 0x0000, 0x0000, 0x0000, 0x1111, 0x0000, 0x0000, 0x0000}},  // density 1/16
    {{0x1111, 0x0000, 0x4444, 0x0000, 0x1111, 0x0000, 0x4444, 0x0000,
      0x1111, 0x0000, 0x4444, 0x0000, 0x1111, 0x0000, 0x4444, 0x0000}},  // density 1/8
    {{0x5555, 0x0000, 0x5555, 0x0000, 0x5555, 0x0000, 0x5555, 0x0000,
      0x5555, 0x0000, 0x5555, 0x0000, 0x5555, 0x0000, 0x5555, 0x0000}},  // density 1/4
    {{0x5555, 0x2222, 0x5555, 0x8888, 0x5555, 0x2222, 0x5555, 0x8888,
      0x5555, 0x2222, 0x5555, 0x8888, 0x5555, 0x2222, 0x5555, 0x8888}},  // density 3/8
    {{0x5555, 0xAAAA, 0x5555, 0xAAAA, 0x5555, 0xAAAA, 0x5555, 0xAAAA,
      0x5555, 0xAAAA, 0x5555, 0xAAAA, 0x5555, 0xAAAA, 0x5555, 0xAAAA}},  // density 1/2
    {{0x7777, 0xAAAA, 0xDDDD, 0xAAAA, 0x7777, 0xAAAA, 0xDDDD, 0xAAAA,
      0x7777, 0xAAAA, 0xDDDD, 0xAAAA, 0x7777, 0xAAAA, 0xDDDD, 0xAAAA}},  // density 5/8
    {{0xFFFF, 0xAAAA, 0xFFFF, 0xAAAA, 0xFFFF, 0xAAAA, 0xFFFF, 0xAAAA,
      0xFFFF, 0xAAAA, 0xFFFF, 0xAAAA, 0xFFFF, 0xAAAA, 0xFFFF, 0xAAAA}},  // density 3/4
    {{0xFFFF, 0xBBBB, 0xFFFF, 0xEEEE, 0xFFFF, 0xBBBB, 0xFFFF, 0xEEEE,
      0xFFFF, 0xBBBB, 0xFFFF, 0xEEEE, 0xFFFF, 0xBBBB, 0xFFFF, 0xEEEE}},  // density 7/8
    {{0xFFFF, 0x0001, 0x0001, 0x0001, 0x0001, 0x0001, 0x0001, 0x0001,
      0xFFFF, 0x0100, 0x0100, 0x0100, 0x0100, 0x0100, 0x0100, 0x0100}},  // bricks
    {{0x0F0F, 0x0F0F, 0x0F0F, 0x0F0F, 0xF0F0, 0xF0F0, 0xF0F0, 0xF0F0,
      0x0F0F, 0x0F0F, 0x0F0F, 0x0F0F, 0xF0F0, 0xF0F0, 0xF0F0, 0xF0F0}},  // checks
    {{0x0000, 0x3C3C, 0x6666, 0x4242, 0x4242, 0x6666, 0x3C3C, 0x0000,
      0x0000, 0x3C3C, 0x6666, 0x4242, 0x4242, 0x6666, 0x3C3C, 0x0000}},  // rings
    {{0x0101, 0x00EE, 0x0010, 0x0000, 0x0000, 0x0000, 0x1000, 0xEE00,
      0x0101, 0x00EE, 0x0010, 0x0000, 0x0000, 0x0000, 0x1000, 0xEE00}},  // waves
    {{0x0000, 0x0000, 0x1010, 0x1010, 0x7C7C, 0x1010, 0x1010, 0x0000,
      0x0000, 0x0000, 0x1010, 0x1010, 0x7C7C, 0x1010, 0x1010, 0x0000}},  // crosses
    {{0x5555, 0x0A0A, 0x5555, 0x0A0A, 0x5555, 0xA0A0, 0x5555, 0xA0A0,
      0x5555, 0x0A0A, 0x5555, 0x0A0A, 0x5555, 0xA0A0, 0x5555, 0xA0A0}},  // weave
};
// clang-format on
// ORDER: by style index, from 1. Each hatch is one or two families of
// lines, so the screen's tiles and the printer's lines are the same hatch.
constexpr Hatch kHatchLines[] = {
    {1, {{1, 0, 8, 1}}},                 // vertical
    {1, {{0, 1, 8, 1}}},                 // horizontal
    {1, {{1, 1, 8, 1}}},                 // rising 45
    {1, {{1, -1, 8, 1}}},                // falling 45
    {2, {{1, 0, 8, 1}, {0, 1, 8, 1}}},   // square cross
    {2, {{1, 1, 8, 1}, {1, -1, 8, 1}}},  // diagonal cross
    {1, {{1, 2, 16, 2}}},                // rising shallow
    {1, {{2, 1, 16, 2}}},                // rising steep
};

constexpr Tile tile_of(const Hatch& h) {
  Tile t{};
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x)
      for (int f = 0; f < h.families; ++f)
        if (h.line[f].holds(x, y)) t.rows[y] = static_cast<uint16_t>(t.rows[y] | (1u << x));
  return t;
}

constexpr std::array<Tile, kHatchStyles> tiles_of_hatches() {
  std::array<Tile, kHatchStyles> t{};
  for (int i = 0; i < kHatchStyles; ++i) t[i] = tile_of(kHatchLines[i]);
  return t;
}
constexpr std::array<Tile, kHatchStyles> kHatches = tiles_of_hatches();

static_assert(sizeof kPatterns / sizeof kPatterns[0] == kPatternStyles);
static_assert(sizeof kHatchLines / sizeof kHatchLines[0] == kHatchStyles);

const Tile kSolid = {{0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF,
                      0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF}};

constexpr std::array<uint16_t, kLineTypes> masks_of_types() {
  std::array<uint16_t, kLineTypes> m{};
  for (int i = 0; i < kLineTypes; ++i) m[i] = mask_of(kLineTypeSteps[i]);
  return m;
}
constexpr std::array<uint16_t, kLineTypes> kLineTypeMasks = masks_of_types();

}  // namespace

uint16_t line_type_mask(int type) {
  if (type < 1 || type > kLineTypes) type = 1;
  return kLineTypeMasks[type - 1];
}

const Tile& pattern_tile(int style) {
  return style >= 1 && style <= kPatternStyles ? kPatterns[style - 1] : kPatterns[0];
}
const Tile& hatch_tile(int style) { return style >= 1 && style <= kHatchStyles ? kHatches[style - 1] : kHatches[0]; }
const Tile& solid_tile() { return kSolid; }
const Hatch& hatch_lines(int style) {
  return style >= 1 && style <= kHatchStyles ? kHatchLines[style - 1] : kHatchLines[0];
}

}  // namespace vel::driver::looks
