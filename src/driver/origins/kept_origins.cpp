/*
 * Copies a picture's per-pixel origins into storage of its own, renumbered against a fresh table
 * that holds just the lines those pixels name. Each keep replaces the earlier copy whole, and
 * origin_at and the table then answer together from that copy.
 */
#include "driver/origins/kept_origins.hpp"

#include <algorithm>
#include <unordered_map>
#include <utility>

namespace vel::driver {

void KeptOrigins::keep(const PixelOrigins& pixels, const OriginTable& table, int width, int height) {
  OriginTable fresh;
  std::unordered_map<uint32_t, uint32_t> renumbered{{OriginTable::kNone, OriginTable::kNone}};
  // Neighbouring pixels are mostly drawn by the same line.
  uint32_t last_old = OriginTable::kNone, last_new = OriginTable::kNone;
  auto renumber = [&](uint32_t old) {
    if (old == last_old) return last_new;
    // kUnkept goes in first and stays when table cannot name the old origin, so each distinct
    // origin costs one lookup at most.
    auto [it, added] = renumbered.try_emplace(old, OriginTable::kUnkept);
    if (added) {
      OriginTable::Line line;
      if (table.find(old, line)) {
        if (line.file.empty()) {
          fresh.enter_typed(line.text);
        } else {
          // enter_line takes its file from the last enter_file, so the file goes first.
          fresh.enter_file(line.file);
          fresh.enter_line(line.text, line.number);
        }
        it->second = fresh.current();
      }
    }
    last_old = old;
    last_new = it->second;
    return last_new;
  };
  // A negative size counts as zero and leaves the array empty.
  origins_.assign(static_cast<size_t>(std::max(width, 0)) * static_cast<size_t>(std::max(height, 0)),
                  OriginTable::kNone);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      origins_[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)] = renumber(
          pixels.origin_at({x, y}));
    }
  }
  width_ = std::max(width, 0);
  height_ = std::max(height, 0);
  table_ = std::move(fresh);
}

void KeptOrigins::clear() {
  table_ = OriginTable();
  width_ = height_ = 0;
  origins_.clear();
}

uint32_t KeptOrigins::origin_at(PicturePoint at) const {
  if (at.x < 0 || at.y < 0 || at.x >= width_ || at.y >= height_) return OriginTable::kNone;
  return origins_[static_cast<size_t>(at.y) * static_cast<size_t>(width_) + static_cast<size_t>(at.x)];
}

}  // namespace vel::driver
