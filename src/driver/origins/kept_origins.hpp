#pragma once
// Which line drew each pixel of a picture that outlives the screen that drew
// it: a watch shows the last good run's picture between runs, long after that
// run's screen and its table are gone. The pixels' origins are copied with
// only the lines they still name, so the copy costs the picture's size and
// the lines that show.

#include <cstdint>
#include <vector>

#include "driver/origins/origin_table.hpp"

namespace vel::driver {

class KeptOrigins final : public PixelOrigins {
 public:
  // What pixels says of each of width x height pixels, and the lines of table
  // those name; what was kept before goes.
  void keep(const PixelOrigins& pixels, const OriginTable& table, int width, int height);
  void clear();

  uint32_t origin_at(PicturePoint at) const override;
  // Stays where it is for as long as this does: a probe may hold it.
  const OriginTable& table() const { return table_; }

 private:
  OriginTable table_;
  int width_ = 0, height_ = 0;
  std::vector<uint32_t> origins_;
};

}  // namespace vel::driver
