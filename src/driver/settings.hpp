#pragma once
// What the screen workstation reads from the environment: VEL_SIZE (WxH of
// the raster), VEL_OUTPUT (the picture file) and VEL_PROFILE (timings on
// standard error at the end).

#include <cstdio>
#include <string>

namespace vel::driver {

inline constexpr int kMinSide = 8;
inline constexpr int kMaxSide = 4096;
inline constexpr int kDefaultWidth = 1024;
inline constexpr int kDefaultHeight = 768;

struct Settings {
  int width = kDefaultWidth;
  int height = kDefaultHeight;
  std::string output = "vel.png";
  // The printer and the metafile write output itself rather than it with
  // their extension in place of its own.
  bool exact_output = false;
  bool profile = false;
};

// From the given values (nullptr: unset). A size that is not WxH with both
// sides in kMinSide..kMaxSide falls back to the default with a message on
// diagnostics.
// size_named: how the message names where the size came from ("VEL_SIZE="
// or "-s ").
Settings parse_settings(const char* size, const char* output, const char* profile, std::FILE* diagnostics,
                        const char* size_named = "VEL_SIZE=");

// parse_settings on VEL_SIZE, VEL_OUTPUT and VEL_PROFILE.
Settings settings_from_environment(std::FILE* diagnostics);

}  // namespace vel::driver
