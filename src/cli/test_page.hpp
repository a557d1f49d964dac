#pragma once
// vel --test-page [DEVICE]: one page of everything a workstation draws, each
// item labelled with the command that drew it: the line types and widths,
// the marker types at three heights, the fill interiors and styles, both
// fonts at several heights and directions, the four writing modes over a
// striped ground, the 16 colours and a cell array. The page is a command
// file, made here and run through the interpreter like any other, so that it
// documents the language too. What the device cannot do, by its own replies
// (the open reply's counts, the answer to each selection), is drawn as a
// cross and named as "not on this device".

#include <array>
#include <cstdint>
#include <string>

#include "cli/options.hpp"

namespace vel::vdi {
class Binding;
}

namespace vel::cli {

inline constexpr int kTestPageLineTypes = 6;
inline constexpr int kTestPageMarkerTypes = 6;
inline constexpr int kTestPagePatterns = 14;  // interior 2
inline constexpr int kTestPageHatches = 8;    // interior 3
inline constexpr int kTestPageFonts = 2;
inline constexpr int kTestPageModes = 4;

// What the device answered. Entry k of a selection is true when selecting k
// selected k and the open reply counted at least k of that kind.
struct DeviceReplies {
  int16_t device = 1;
  bool opened = false;
  // The open reply's counts.
  int line_types = 0, marker_types = 0, fonts = 0, patterns = 0, hatches = 0, colors = 0;
  std::array<bool, kTestPageLineTypes + 1> line_type{};
  std::array<bool, kTestPageMarkerTypes + 1> marker_type{};
  std::array<bool, 4> interior{};
  std::array<bool, kTestPagePatterns + 1> pattern{};
  std::array<bool, kTestPageHatches + 1> hatch{};
  std::array<bool, kTestPageFonts + 1> font{};
  std::array<bool, kTestPageModes + 1> mode{};
};

// Opens the device, asks it for each thing the page shows, and closes it.
DeviceReplies ask_device(vdi::Binding& vdi, int16_t device);

// The page as a command file for a device that replied so, and what its dca
// reads from the console.
std::string test_page_commands(const DeviceReplies& replies);
std::string test_page_console_answers();

// Draws the page on the device, written where the settings say. 0 when it
// was drawn and written; 2 when the device cannot be opened or the picture
// was not written, said on standard error.
int run_test_page(const Settings& settings, int16_t device);

}  // namespace vel::cli
