#pragma once
// Waiting for what a program does instead of sleeping blind: look, and look
// again a moment later, until it holds or the time is up.

#include <chrono>
#include <thread>

namespace vel::testing {

inline constexpr std::chrono::milliseconds kWaitLimit = std::chrono::seconds(10);

// Looks at done() until it holds; between looks calls step(), which takes in
// what has come (output to read, a child to reap) or lets a moment pass.
// False when done() still does not hold once `within` has passed.
template <typename Done, typename Step>
bool wait_until(Done&& done, std::chrono::milliseconds within, Step&& step) {
  const auto deadline = std::chrono::steady_clock::now() + within;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    step();
  }
  return true;
}

// The same, looking every 10 ms.
template <typename Done>
bool wait_until(Done&& done, std::chrono::milliseconds within = kWaitLimit) {
  return wait_until(done, within, [] { std::this_thread::sleep_for(std::chrono::milliseconds(10)); });
}

}  // namespace vel::testing
