#pragma once
// Which line drew a pixel. While a view is open the screen keeps, per pixel,
// the origin of the primitive that last painted it: a small number that this
// table, filled by whoever reads the command lines, turns back into the file,
// the line number and the text. One entry per distinct line, its text kept
// once, so a long session or a file loaded again and again stays bounded. A
// line of a file is found by its place (file and number) and its text checked
// against the one kept there, so that a long command file costs no hashing
// of its texts; a typed line is found by its text.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "driver/picture_display.hpp"

namespace vel::driver {

class OriginTable {
 public:
  static constexpr uint32_t kNone = 0;  // nothing painted since the last clear
  // Handed out once the table is full: a line it no longer names.
  static constexpr uint32_t kUnkept = UINT32_MAX;
  static constexpr size_t kMaxLines = size_t{1} << 20;

  struct Line {
    std::string_view file;  // empty: typed at the prompt
    uint32_t number = 0;    // from 1 in the file; 0 at the prompt
    std::string_view text;  // without its line end
  };

  OriginTable() = default;
  // Its lines point into its own blocks of text, which a move keeps in
  // place: a table is moved, never copied.
  OriginTable(const OriginTable&) = delete;
  OriginTable& operator=(const OriginTable&) = delete;
  OriginTable(OriginTable&&) = default;
  OriginTable& operator=(OriginTable&&) = default;

  // The command file the next lines come from.
  void enter_file(std::string_view path);
  // A line of that file is about to run: what it draws is its.
  void enter_line(std::string_view text, uint32_t number);
  // A line typed at the prompt is about to run.
  void enter_typed(std::string_view text);

  // The origin of what is drawn now.
  uint32_t current() const { return current_; }
  // False for kNone, kUnkept and numbers never handed out.
  bool find(uint32_t origin, Line& line) const;

 private:
  struct Entry {
    uint32_t file = 0;  // k + 1 for files_[k]; 0 typed at the prompt
    uint32_t number = 0;
    std::string_view text;  // in blocks_
  };
  void enter(uint32_t file, uint32_t number, std::string_view text);
  // A new entry, or kUnkept once the table is full.
  uint32_t add(uint32_t file, uint32_t number, std::string_view text);
  std::string_view keep_text(std::string_view text);

  std::vector<std::string> files_;  // file k + 1 is files_[k]; 0 is the prompt
  uint32_t file_ = 0;
  std::vector<Entry> lines_;  // origin k + 1 is lines_[k]
  // The latest entry at each place of a file (file << 32 | number), and each
  // typed text's entry.
  std::unordered_map<uint64_t, uint32_t> at_place_;
  std::unordered_map<std::string_view, uint32_t> typed_;
  // The texts, one copy each, in blocks that never move.
  std::vector<std::unique_ptr<char[]>> blocks_;
  size_t block_used_ = 0, block_size_ = 0;
  uint32_t current_ = kNone;
};

// Where a reader finds which origin painted a pixel of the picture.
class PixelOrigins {
 public:
  virtual ~PixelOrigins() = default;
  // kNone outside the picture and while no origins are kept.
  virtual uint32_t origin_at(PicturePoint at) const = 0;
};

}  // namespace vel::driver
