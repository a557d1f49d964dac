#pragma once
// Where a workstation's picture is shown, as the workstation sees it: plain
// pictures out, nothing back. A view (view/view.hpp) is one; the screen knows
// no more of it than this.

#include <cstdint>

namespace vel::driver {

inline constexpr int kPictureColors = 16;

// A picture as a view reads it. The pointers stay valid until the workstation
// opens again at another size, when it opens the view anew.
struct Picture {
  const uint8_t* indices = nullptr;  // width * height colour indices, row 0 at the top
  const uint32_t* colors = nullptr;  // kPictureColors entries, 0xRRGGBB
  int width = 0;
  int height = 0;
  uint64_t changes = 0;  // moves whenever indices or colours change
};

// A position in the picture's pixels, row 0 at the top.
struct PicturePoint {
  int x = 0, y = 0;
};

struct PictureSize {
  int width = 0, height = 0;
};

// The two crosshairs a view can lay over the picture.
enum class Crosshair : uint8_t { locator, cursor };

class PictureDisplay {
 public:
  virtual ~PictureDisplay() = default;

  // Opens (or resizes) for a picture of this size; false when it cannot be
  // had (said on the error stream once).
  virtual bool open(int width, int height) = 0;
  virtual void close() = 0;
  virtual bool is_open() const = 0;
  // The workstation's picture: shown at once when now is set, otherwise when a
  // frame's time has passed since the last present, else at the next flush.
  virtual void show(const Picture& picture, bool now) = 0;
  // A crosshair over the picture at a pixel, or hidden.
  virtual void set_crosshair(Crosshair which, bool shown, PicturePoint at) = 0;
};

}  // namespace vel::driver
