#include "platform/pause.hpp"

#include "platform/terminal.hpp"

#include <time.h>

#include <cerrno>

namespace vel::platform {

namespace {

// A signal that ends the program cuts the sleep short.
void sleep_milliseconds(long long ms) {
  struct timespec left = {static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
  while (nanosleep(&left, &left) != 0 && errno == EINTR && pending_exit_signal() == 0) {
  }
}

}  // namespace

void SleepPauser::pause_units(int units) {
  if (units <= 0) return;
  sleep_milliseconds(static_cast<long long>(units) * kPauseUnitMilliseconds);
}

void SleepPauser::pause_briefly() { sleep_milliseconds(kBriefPauseMilliseconds); }

}  // namespace vel::platform
