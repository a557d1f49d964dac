#pragma once
// What a page's text message says (page_protocol.h): an event for the input
// devices, a line typed in its console, or nothing this program knows, which
// closes the page's connection. Read strictly: the fields the kind has, one
// space apart, decimal numbers without a sign other than a coordinate's minus
// and without leading zeros, each in its range.

#include <cstddef>
#include <string_view>
#include <variant>

#include "driver/view/view.hpp"

namespace vel::driver::browser {

// A line typed in the page's console, without its line end: no control
// characters but tabs.
struct PageLine {
  std::string_view text;  // into the message read
};

struct PageMalformed {};

using PageMessage = std::variant<PageMalformed, ViewEvent, PageLine>;

// The longest line a page may send.
inline constexpr size_t kPageLineMax = 511;

PageMessage read_page_message(std::string_view message);

}  // namespace vel::driver::browser
