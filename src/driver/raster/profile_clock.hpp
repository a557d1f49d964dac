#pragma once
// The clock of VEL_PROFILE, read twice per primitive: the time-stamp counter
// where the processor has one (a few nanoseconds a read, where a call for
// the time costs tens), turned into seconds against the steady clock over the
// whole run.

#include <chrono>
#include <cstdint>

#if defined(__x86_64__) || defined(__i386__)
#include <x86intrin.h>
#endif

namespace vel::driver::raster {

class ProfileClock {
 public:
  ProfileClock() : start_(std::chrono::steady_clock::now()), start_ticks_(ticks()) {}

  static uint64_t ticks() {
#if defined(__x86_64__) || defined(__i386__)
    return __rdtsc();
#else
    return static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
#endif
  }

  // Seconds since construction, and the length of a tick in seconds so far.
  double seconds() const { return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count(); }
  double seconds_per_tick() const {
    const uint64_t elapsed = ticks() - start_ticks_;
    return elapsed == 0 ? 0.0 : seconds() / static_cast<double>(elapsed);
  }

 private:
  std::chrono::steady_clock::time_point start_;
  uint64_t start_ticks_;
};

}  // namespace vel::driver::raster
