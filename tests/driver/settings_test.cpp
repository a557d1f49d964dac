#include "driver/settings.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace vel::driver::raster {
namespace {

struct SizeCase {
  const char* text;
  int width, height;
  bool complains;
};

TEST(RasterSettings, SizeIsWidthByHeightWithinBoundsElseTheDefault) {
  const SizeCase cases[] = {
      {nullptr, 1024, 768, false}, {"", 1024, 768, false},         {"160x120", 160, 120, false},
      {"8X8", 8, 8, false},        {"4096x4096", 4096, 4096, false}, {"7x100", 1024, 768, true},
      {"4097x10", 1024, 768, true}, {"100", 1024, 768, true},       {"100x", 1024, 768, true},
      {"-5x10", 1024, 768, true},  {"10x10x", 1024, 768, true},     {"99999999999x5", 1024, 768, true},
      {"640 x480", 1024, 768, true},
  };
  for (const SizeCase& c : cases) {
    char* buf = nullptr;
    size_t len = 0;
    FILE* diag = open_memstream(&buf, &len);
    const Settings s = parse_settings(c.text, nullptr, nullptr, diag);
    std::fclose(diag);
    EXPECT_EQ(s.width, c.width) << (c.text ? c.text : "unset");
    EXPECT_EQ(s.height, c.height) << (c.text ? c.text : "unset");
    EXPECT_EQ(len > 0, c.complains) << (c.text ? c.text : "unset");
    std::free(buf);
  }
}

TEST(RasterSettings, OutputAndProfile) {
  EXPECT_EQ(parse_settings(nullptr, nullptr, nullptr, nullptr).output, "vel.png");
  EXPECT_EQ(parse_settings(nullptr, "out/x.png", nullptr, nullptr).output, "out/x.png");
  EXPECT_FALSE(parse_settings(nullptr, nullptr, nullptr, nullptr).profile);
  EXPECT_FALSE(parse_settings(nullptr, nullptr, "0", nullptr).profile);
  EXPECT_TRUE(parse_settings(nullptr, nullptr, "1", nullptr).profile);
}

}  // namespace
}  // namespace vel::driver::raster
