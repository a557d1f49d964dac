#include "driver/origins/origin_table.hpp"

#include <algorithm>
#include <cstring>

namespace vel::driver {
namespace {

constexpr size_t kHead = 2 * sizeof(uint32_t);  // file and number before the text

uint32_t word_at(const std::string& key, size_t at) {
  uint32_t v;
  std::memcpy(&v, key.data() + at, sizeof v);
  return v;
}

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
  key_.assign(reinterpret_cast<const char*>(&file), sizeof file);
  key_.append(reinterpret_cast<const char*>(&number), sizeof number);
  key_.append(text);
  if (const auto it = origins_.find(key_); it != origins_.end()) {
    current_ = it->second;
    return;
  }
  if (lines_.size() >= kMaxLines) {
    current_ = kUnkept;
    return;
  }
  const auto added = origins_.emplace(key_, static_cast<uint32_t>(lines_.size() + 1)).first;
  lines_.push_back(&added->first);
  current_ = added->second;
}

bool OriginTable::find(uint32_t origin, Line& line) const {
  if (origin == kNone || origin > lines_.size()) return false;
  const std::string& key = *lines_[origin - 1];
  const uint32_t file = word_at(key, 0);
  line.file = file == 0 ? std::string_view() : std::string_view(files_[file - 1]);
  line.number = word_at(key, sizeof file);
  line.text = std::string_view(key).substr(kHead);
  return true;
}

}  // namespace vel::driver
