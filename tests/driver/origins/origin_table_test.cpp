#include "driver/origins/origin_table.hpp"

#include <gtest/gtest.h>

#include <string>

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

}  // namespace
}  // namespace vel::driver
