// The processors the program may use: the affinity mask cut to the control
// group's quota, rounded up, from files in a folder of the test's own.
#include "platform/usable_cpus.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "support/temp_dir.hpp"

namespace vel::platform {
namespace {

using testing::TempDir;

int six() { return 6; }
int unreadable() { return 0; }

TEST(UsableCpus, TheLeastOfTheMaskAndTheQuota) {
  const struct {
    const char* v2;         // cpu.max, or nullptr for none
    const char* v1_quota;   // cpu/cpu.cfs_quota_us, or nullptr
    const char* v1_period;  // cpu/cpu.cfs_period_us
    int cpus;
  } cases[] = {
      {nullptr, nullptr, nullptr, 6},         // no control group: the mask
      {"max 100000\n", nullptr, nullptr, 6},  // no quota
      {"200000 100000\n", nullptr, nullptr, 2},
      {"150000 100000\n", nullptr, nullptr, 2},  // one and a half: two threads get on
      {"50000 100000\n", nullptr, nullptr, 1},
      {"900000 100000\n", nullptr, nullptr, 6},  // more than the mask allows
      {"junk\n", nullptr, nullptr, 6},
      {"0 100000\n", nullptr, nullptr, 6},
      {nullptr, "-1\n", "100000\n", 6},
      {nullptr, "300000\n", "100000\n", 3},
      {nullptr, "100000\n", "0\n", 6},
  };
  for (const auto& c : cases) {
    TempDir dir;
    ASSERT_EQ(mkdir("cpu", 0755), 0);
    if (c.v2 != nullptr) TempDir::write("cpu.max", c.v2);
    if (c.v1_quota != nullptr) TempDir::write("cpu/cpu.cfs_quota_us", c.v1_quota);
    if (c.v1_period != nullptr) TempDir::write("cpu/cpu.cfs_period_us", c.v1_period);
    EXPECT_EQ(usable_cpus(CpuSources{six, dir.path()}), c.cpus) << (c.v2 ? c.v2 : "") << (c.v1_quota ? c.v1_quota : "");
  }
}

TEST(UsableCpus, AtLeastOneWhateverTheSourcesSay) {
  TempDir dir;
  TempDir::write("cpu.max", "1 100000\n");
  EXPECT_EQ(usable_cpus(CpuSources{six, dir.path()}), 1);
  // An unreadable mask falls back to the machine's count.
  EXPECT_GE(usable_cpus(CpuSources{unreadable, dir.path() + "/none"}), 1);
  EXPECT_GE(usable_cpus(), 1);
}

}  // namespace
}  // namespace vel::platform
