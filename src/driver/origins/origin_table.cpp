/*
 * Numbers the distinct lines that run, so that a pixel can carry a small integer in place of a
 * text. The enter calls set the current origin, reusing the number of a line already known or
 * appending an entry, and find turns a number back into its line. Entries are not removed as the
 * table fills, so a number handed out keeps its meaning.
 */
#include "driver/origins/origin_table.hpp"

#include <algorithm>
#include <cstring>

namespace vel::driver {
namespace {

constexpr size_t kBlockBytes = 64 * 1024;

}  // namespace

void OriginTable::enter_file(std::string_view path) {
  const size_t known = static_cast<size_t>(std::find(files_.begin(), files_.end(), path) - files_.begin());
  if (known == files_.size()) files_.emplace_back(path);
  file_ = static_cast<uint32_t>(known) + 1;
}

void OriginTable::enter_line(std::string_view text, uint32_t number) { enter(file_, number, text); }

void OriginTable::enter_typed(std::string_view text) { enter(0, 0, text); }

void OriginTable::enter(uint32_t file, uint32_t number, std::string_view text) {
  text = text.substr(0, text.find('\n'));
  if (file == 0) {
    if (const auto it = typed_.find(text); it != typed_.end()) {
      current_ = it->second;
      return;
    }
    current_ = add(0, 0, text);
    // The key is the kept copy, since the caller's text may be gone by the next lookup.
    if (current_ != kUnkept) typed_.emplace(lines_.back().text, current_);
    return;
  }
  // A file edited between runs puts another text at a place: a new entry,
  // while what the old one drew keeps its own.
  const uint64_t place = (uint64_t{file} << 32) | number;
  const auto it = at_place_.find(place);
  if (it != at_place_.end() && lines_[it->second - 1].text == text) {
    current_ = it->second;
    return;
  }
  current_ = add(file, number, text);
  if (current_ == kUnkept) return;
  if (it != at_place_.end()) {
    it->second = current_;
  } else {
    at_place_.emplace(place, current_);
  }
}

uint32_t OriginTable::add(uint32_t file, uint32_t number, std::string_view text) {
  if (lines_.size() >= kMaxLines) return kUnkept;
  lines_.push_back({file, number, keep_text(text)});
  return static_cast<uint32_t>(lines_.size());
}

std::string_view OriginTable::keep_text(std::string_view text) {
  if (text.empty()) return {};
  // A text is kept whole in one block: when the rest is too short a new block starts, larger than
  // kBlockBytes if need be.
  if (block_size_ - block_used_ < text.size()) {
    block_size_ = std::max(kBlockBytes, text.size());
    blocks_.push_back(std::make_unique<char[]>(block_size_));
    block_used_ = 0;
  }
  char* at = blocks_.back().get() + block_used_;
  std::memcpy(at, text.data(), text.size());
  block_used_ += text.size();
  return {at, text.size()};
}

bool OriginTable::find(uint32_t origin, Line& line) const {
  if (origin == kNone || origin > lines_.size()) return false;
  const Entry& e = lines_[origin - 1];
  // The view points into files_, so it holds only until another file is entered.
  line.file = e.file == 0 ? std::string_view() : std::string_view(files_[e.file - 1]);
  line.number = e.number;
  line.text = e.text;
  return true;
}

}  // namespace vel::driver
