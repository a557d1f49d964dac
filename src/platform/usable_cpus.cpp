#include "platform/usable_cpus.hpp"

#include <sched.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace vel::platform {
namespace {

int affinity_cpus() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) != 0) return 0;
  return CPU_COUNT(&set);
}

// The first line of a small file, or "" when it cannot be read.
std::string first_line(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "re");
  if (f == nullptr) return {};
  char line[128];
  const bool read = std::fgets(line, sizeof line, f) != nullptr;
  std::fclose(f);
  if (!read) return {};
  line[std::strcspn(line, "\n")] = '\0';
  return line;
}

// A positive whole number, all of text, or -1.
long long positive(const char* text) {
  char* end = nullptr;
  const long long n = std::strtoll(text, &end, 10);
  return end != text && *end == '\0' && n > 0 ? n : -1;
}

// CPUs a quota of quota per period allows, rounded up, or INT_MAX for none.
int from_quota(long long quota, long long period) {
  if (quota <= 0 || period <= 0) return INT_MAX;
  const long long cpus = (quota + period - 1) / period;
  return cpus < INT_MAX ? static_cast<int>(cpus) : INT_MAX;
}

// v2's cpu.max is "max PERIOD" for no quota, else "QUOTA PERIOD".
int quota_cpus(const std::string& root) {
  const std::string v2 = first_line(root + "/cpu.max");
  if (!v2.empty()) {
    const size_t space = v2.find(' ');
    if (space == std::string::npos) return INT_MAX;
    return from_quota(positive(v2.substr(0, space).c_str()), positive(v2.c_str() + space + 1));
  }
  // v1 says -1 for no quota.
  for (const char* folder : {"/cpu", "/cpu,cpuacct"}) {
    const std::string quota = first_line(root + folder + "/cpu.cfs_quota_us");
    if (quota.empty()) continue;
    return from_quota(positive(quota.c_str()), positive(first_line(root + folder + "/cpu.cfs_period_us").c_str()));
  }
  return INT_MAX;
}

}  // namespace

int usable_cpus(const CpuSources& sources) {
  int cpus = sources.affinity != nullptr ? sources.affinity() : affinity_cpus();
  if (cpus <= 0) cpus = static_cast<int>(std::thread::hardware_concurrency());
  if (cpus <= 0) cpus = 1;
  const int quota = quota_cpus(sources.cgroup_root);
  return quota < cpus ? quota : cpus;
}

int usable_cpus() {
  static const int cpus = usable_cpus(CpuSources{});
  return cpus;
}

}  // namespace vel::platform
