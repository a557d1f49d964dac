#pragma once
// The pause of the sle command: one unit is a fixed tenth of a second. Also
// the short pause of a loop that would otherwise not wait.

namespace vel::platform {

class Pauser {
 public:
  virtual ~Pauser() = default;
  virtual void pause_units(int units) = 0;
  // kBriefPauseMilliseconds: gives the processor away, yet a sampled locator
  // still follows the pointer smoothly.
  virtual void pause_briefly() = 0;
};

class SleepPauser final : public Pauser {
 public:
  void pause_units(int units) override;
  void pause_briefly() override;
};

inline constexpr int kPauseUnitMilliseconds = 100;
inline constexpr int kBriefPauseMilliseconds = 10;

}  // namespace vel::platform
