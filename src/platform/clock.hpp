#pragma once
// A cheap monotonic clock for throttling work that runs once per line or per
// request: the coarse clock is read without touching the hardware counter,
// which on some machines costs more than the work being throttled.

#include <time.h>

#include <cstdint>

namespace vel::platform {

inline int64_t coarse_now_ns() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
  return int64_t{ts.tv_sec} * 1000000000 + ts.tv_nsec;
}

}  // namespace vel::platform
