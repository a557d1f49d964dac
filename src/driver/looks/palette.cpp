#include "driver/looks/palette.hpp"

namespace vel::driver::looks {

// ORDER: by colour index.
const std::array<Rgb1000, kColors> kDefaultPalette = {{
    {1000, 1000, 1000},  // 0 white
    {0, 0, 0},           // 1 black
    {1000, 0, 0},        // 2 red
    {0, 1000, 0},        // 3 green
    {0, 0, 1000},        // 4 blue
    {0, 1000, 1000},     // 5 cyan
    {1000, 1000, 0},     // 6 yellow
    {1000, 0, 1000},     // 7 magenta
    {750, 750, 750},     // 8 light grey
    {500, 500, 500},     // 9 dark grey
    {500, 0, 0},         // 10 dark red
    {0, 500, 0},         // 11 dark green
    {0, 0, 500},         // 12 dark blue
    {0, 500, 500},       // 13 dark cyan
    {500, 500, 0},       // 14 dark yellow
    {500, 0, 500},       // 15 dark magenta
}};

}  // namespace vel::driver::looks
