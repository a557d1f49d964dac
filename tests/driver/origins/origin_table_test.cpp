#include "driver/origins/origin_table.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace vel::driver {
namespace {

std::string named(const OriginTable& t, uint32_t origin) {
  OriginTable::Line l;
  if (!t.find(origin, l)) return "(none)";
  return std::string(l.file) + "|" + std::to_string(l.number) + "|" + std::string(l.text);
}

// Each distinct line of each file, and each distinct typed line, is one
// origin, handed out again when the same line runs again.
TEST(OriginTable, NamesEachDistinctLineOnce) {
  OriginTable t;
  EXPECT_EQ(t.current(), OriginTable::kNone);
  t.enter_file("a.vel");
  t.enter_line("bar 1,1 2,2\n", 7);
  const uint32_t a7 = t.current();
  t.enter_typed("lin 0,0 5,5\n");
  const uint32_t typed = t.current();
  t.enter_file("b.vel");
  t.enter_line("bar 1,1 2,2", 7);
  const uint32_t b7 = t.current();
  t.enter_file("a.vel");
  t.enter_line("bar 1,1 2,2\n", 7);
  EXPECT_EQ(t.current(), a7) << "a file loaded again names its lines as before";
  t.enter_typed("lin 0,0 5,5\n");
  EXPECT_EQ(t.current(), typed);
  t.enter_line("bar 9,9 2,2\n", 7);
  EXPECT_NE(t.current(), a7) << "the line changed since";

  EXPECT_EQ(named(t, a7), "a.vel|7|bar 1,1 2,2");
  EXPECT_EQ(named(t, typed), "|0|lin 0,0 5,5");
  EXPECT_EQ(named(t, b7), "b.vel|7|bar 1,1 2,2");
  EXPECT_EQ(named(t, OriginTable::kNone), "(none)");
  EXPECT_EQ(named(t, OriginTable::kUnkept), "(none)");
  EXPECT_EQ(named(t, t.current() + 1), "(none)");
}

// Texts beyond one block of them, empty ones among them, stay where they
// were kept when the table moves (a watch keeps the last good run's).
TEST(OriginTable, KeepsEveryTextAcrossBlocksAndAMove) {
  OriginTable t;
  t.enter_file("big.vel");
  std::vector<uint32_t> origins;
  for (uint32_t n = 1; n <= 2000; ++n) {
    t.enter_line(n % 100 == 0 ? std::string() : std::string(n % 300 + 1, 'a' + static_cast<char>(n % 26)), n);
    origins.push_back(t.current());
  }
  t.enter_typed("");
  const uint32_t typed = t.current();
  OriginTable moved = std::move(t);
  for (uint32_t n = 1; n <= 2000; ++n) {
    const std::string text = n % 100 == 0 ? std::string() : std::string(n % 300 + 1, 'a' + static_cast<char>(n % 26));
    ASSERT_EQ(named(moved, origins[n - 1]), "big.vel|" + std::to_string(n) + "|" + text);
  }
  EXPECT_EQ(named(moved, typed), "|0|");
  moved.enter_line(std::string(1001 % 300 + 1, 'a' + 1001 % 26), 1001);
  EXPECT_EQ(moved.current(), origins[1000]) << "the same text at the same place";
}

}  // namespace
}  // namespace vel::driver
