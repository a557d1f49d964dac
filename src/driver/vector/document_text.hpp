#pragma once
// What the PDF and the SVG writers of document.hpp share: the text they
// gather before it goes out, how designs are told apart, and the numbers
// written as text.

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "driver/vector/document.hpp"

namespace vel::driver::vector {

// Text gathered before it goes to the spool (or, in a PDF, to deflate).
inline constexpr size_t kGathered = 32 * 1024;

// What tells one design from another, colours included.
using DesignKey = std::array<int, 9>;
inline DesignKey key_of(const Design& d) {
  return {d.hatch,
          d.style,
          d.ink.r,
          d.ink.g,
          d.ink.b,
          d.with_gap,
          d.with_gap ? d.gap.r : 0,
          d.with_gap ? d.gap.g : 0,
          d.with_gap ? d.gap.b : 0};
}

inline void put_int(std::string& out, uint64_t v) {
  char text[24];
  char* end = text + sizeof text;
  char* p = end;
  do *--p = static_cast<char>('0' + v % 10);
  while ((v /= 10) != 0);
  out.append(p, static_cast<size_t>(end - p));
}

inline bool same(Rgb1000 a, Rgb1000 b) { return a.r == b.r && a.g == b.g && a.b == b.b; }

std::unique_ptr<Document> make_pdf_document(PageSize size, const std::string& target);
std::unique_ptr<Document> make_svg_document(PageSize size, const std::string& target);

}  // namespace vel::driver::vector
