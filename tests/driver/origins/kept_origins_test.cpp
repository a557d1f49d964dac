// The copy of a picture's origins that outlives the screen and table that
// drew it: the same lines named at every pixel, from a table of only the
// lines that still show.
#include "driver/origins/kept_origins.hpp"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <utility>

namespace vel::driver {
namespace {

class FakeOrigins final : public PixelOrigins {
 public:
  uint32_t origin_at(PicturePoint at) const override {
    const auto it = origins.find({at.x, at.y});
    return it != origins.end() ? it->second : OriginTable::kNone;
  }
  std::map<std::pair<int, int>, uint32_t> origins;
};

std::string named(const KeptOrigins& kept, PicturePoint at) {
  OriginTable::Line line;
  const uint32_t origin = kept.origin_at(at);
  if (origin == OriginTable::kUnkept) return "unkept";
  if (!kept.table().find(origin, line)) return "none";
  return std::string(line.file) + ":" + std::to_string(line.number) + ": " + std::string(line.text);
}

TEST(KeptOrigins, EachPixelNamesItsLineAfterTheScreenAndTableAreGone) {
  KeptOrigins kept;
  {
    auto table = std::make_unique<OriginTable>();
    table->enter_file("a.vel");
    table->enter_line("lin 0,0 9,9", 1);
    const uint32_t lin = table->current();
    table->enter_line("bar 0,0 1,1", 2);  // ran, but painted over or nowhere
    table->enter_typed("cir 5,5 2");
    const uint32_t typed = table->current();
    table->enter_file("b.vel");
    table->enter_line("mar 3,3", 7);
    const uint32_t mar = table->current();
    auto pixels = std::make_unique<FakeOrigins>();
    pixels->origins = {{{0, 0}, lin}, {{1, 0}, lin}, {{2, 1}, typed}, {{3, 1}, mar}, {{0, 1}, OriginTable::kUnkept},
                       {{9, 9}, lin}};  // outside the 4 x 2 picture
    kept.keep(*pixels, *table, 4, 2);
  }
  const struct {
    PicturePoint at;
    const char* line;
  } cases[] = {
      {{0, 0}, "a.vel:1: lin 0,0 9,9"},
      {{1, 0}, "a.vel:1: lin 0,0 9,9"},
      {{2, 1}, ":0: cir 5,5 2"},
      {{3, 1}, "b.vel:7: mar 3,3"},
      {{2, 0}, "none"},
      {{0, 1}, "unkept"},
      {{9, 9}, "none"},
      {{-1, 0}, "none"},
      {{4, 0}, "none"},
  };
  for (const auto& c : cases) EXPECT_EQ(named(kept, c.at), c.line) << c.at.x << "," << c.at.y;
  OriginTable::Line line;
  EXPECT_FALSE(kept.table().find(4, line)) << "only the three lines that show are kept";
}

// A probe holds the table: moving another copy in keeps it where it is.
TEST(KeptOrigins, MovedIntoTheTableStaysWhereItIs) {
  OriginTable table;
  table.enter_file("c.vel");
  table.enter_line("bar 1,1 2,2", 3);
  FakeOrigins pixels;
  pixels.origins = {{{0, 0}, table.current()}};
  KeptOrigins shown, run;
  const OriginTable* held = &shown.table();
  run.keep(pixels, table, 1, 1);
  shown = std::move(run);
  run.clear();
  EXPECT_EQ(&shown.table(), held);
  EXPECT_EQ(named(shown, {0, 0}), "c.vel:3: bar 1,1 2,2");
  EXPECT_EQ(named(run, {0, 0}), "none");
  shown.clear();
  EXPECT_EQ(named(shown, {0, 0}), "none");
}

}  // namespace
}  // namespace vel::driver
