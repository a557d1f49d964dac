/*
 * Runs parse_settings on its three texts and a diagnostic stream and compares the Settings that
 * come back. The size cases go through a table, each with a memory stream of its own, so a
 * complaint is matched as a whole and a good size must leave the stream empty. The output path and
 * the profile flag are checked with a null stream, on inputs that give no cause to complain.
 */
#include "driver/settings.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace vel::driver::raster {
namespace {

struct SizeCase {
  const char* text;
  int width, height;
  const char* complaint;  // the whole message, "" for none
};

// A refused text loses both sides, not just the bad one: 4097x10 gives 1024x768 although 10 alone
// is in range. Null and empty text take the same default but without a complaint.
TEST(RasterSettings, SizeIsWidthByHeightWithinBoundsElseTheDefault) {
  const SizeCase cases[] = {
      {nullptr, 1024, 768, ""},
      {"", 1024, 768, ""},
      {"160x120", 160, 120, ""},
      {"8X8", 8, 8, ""},
      {"4096x4096", 4096, 4096, ""},
      {"7x100", 1024, 768, "vel: VEL_SIZE=7x100 is not WxH with sides 8 to 4096; using 1024x768\n"},
      {"4097x10", 1024, 768, "vel: VEL_SIZE=4097x10 is not WxH with sides 8 to 4096; using 1024x768\n"},
      {"100", 1024, 768, "vel: VEL_SIZE=100 is not WxH with sides 8 to 4096; using 1024x768\n"},
      {"100x", 1024, 768, "vel: VEL_SIZE=100x is not WxH with sides 8 to 4096; using 1024x768\n"},
      {"-5x10", 1024, 768, "vel: VEL_SIZE=-5x10 is not WxH with sides 8 to 4096; using 1024x768\n"},
      {"10x10x", 1024, 768, "vel: VEL_SIZE=10x10x is not WxH with sides 8 to 4096; using 1024x768\n"},
      {"99999999999x5", 1024, 768, "vel: VEL_SIZE=99999999999x5 is not WxH with sides 8 to 4096; using 1024x768\n"},
      {"640 x480", 1024, 768, "vel: VEL_SIZE=640 x480 is not WxH with sides 8 to 4096; using 1024x768\n"},
  };
  for (const SizeCase& c : cases) {
    char* buf = nullptr;
    size_t len = 0;
    FILE* diag = open_memstream(&buf, &len);
    const Settings s = parse_settings(c.text, nullptr, nullptr, diag);
    // Closing comes first because open_memstream settles buf and len only on a flush or close; the
    // buffer then belongs to the caller, hence the free below.
    std::fclose(diag);
    EXPECT_EQ(s.width, c.width) << (c.text ? c.text : "unset");
    EXPECT_EQ(s.height, c.height) << (c.text ? c.text : "unset");
    EXPECT_EQ(std::string(buf, len), c.complaint) << (c.text ? c.text : "unset");
    std::free(buf);
  }
}

TEST(RasterSettings, OutputAndProfile) {
  EXPECT_EQ(parse_settings(nullptr, nullptr, nullptr, nullptr).output, "vel.png");
  EXPECT_EQ(parse_settings(nullptr, "out/x.png", nullptr, nullptr).output, "out/x.png");
  EXPECT_FALSE(parse_settings(nullptr, nullptr, nullptr, nullptr).profile);
  // The value counts, not its presence: "0" leaves profiling off.
  EXPECT_FALSE(parse_settings(nullptr, nullptr, "0", nullptr).profile);
  EXPECT_TRUE(parse_settings(nullptr, nullptr, "1", nullptr).profile);
}

}  // namespace
}  // namespace vel::driver::raster
