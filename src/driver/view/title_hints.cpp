/*
 * Writes a title to the stream the first time its kind comes up; repeats and titles of other kinds
 * are dropped.
 */
#include "driver/view/title_hints.hpp"

#include <algorithm>
#include <iterator>
#include <string_view>

namespace vel::driver {

void TitleHints::hint(const char* title) {
  constexpr std::string_view kPrefix = "vel: ";
  constexpr std::string_view kRequestKinds[] = {"locator", "sketch", "text", "value", "choose"};
  const std::string_view t = title != nullptr ? title : "";
  if (out_ == nullptr || !t.starts_with(kPrefix)) return;
  const std::string_view rest = t.substr(kPrefix.size());
  // Ends at a colon, a space or the title's end: "vel: text: name" gives "text".
  const std::string_view kind = rest.substr(0, rest.find_first_of(": "));
  if (std::find(std::begin(kRequestKinds), std::end(kRequestKinds), kind) == std::end(kRequestKinds)) return;
  if (std::find(hinted_.begin(), hinted_.end(), kind) != hinted_.end()) return;
  // Stored as a copy, since kind only points into the caller's title.
  hinted_.emplace_back(kind);
  std::fprintf(out_, "%s\n", title);
  std::fflush(out_);
}

}  // namespace vel::driver
