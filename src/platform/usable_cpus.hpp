#pragma once
// How many processors this process may run on at once: the CPUs its affinity
// mask allows, cut to the CPU quota of its control group where one is set
// (rounded up: a quota of 1.5 CPUs lets two threads make progress). The
// machine's count alone would start threads for processors a taskset or a
// container never lets the program use.

#include <string>

namespace vel::platform {

// Where the counts come from; the defaults are the running process's own.
struct CpuSources {
  // The CPUs of the affinity mask, or 0 when it cannot be read.
  int (*affinity)() = nullptr;  // nullptr: sched_getaffinity
  // The control group file system: cpu.max (v2), or cpu/cpu.cfs_quota_us
  // and cpu/cpu.cfs_period_us (v1), below it.
  std::string cgroup_root = "/sys/fs/cgroup";
};

// At least 1.
int usable_cpus(const CpuSources& sources);

// The process's own count, found once and kept: the mask and the quota are
// not expected to change while it runs.
int usable_cpus();

}  // namespace vel::platform
