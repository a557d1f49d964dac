#pragma once
// The pause of the sle command: one unit is a fixed tenth of a second.

namespace vel::platform {

class Pauser {
 public:
  virtual ~Pauser() = default;
  virtual void pause_units(int units) = 0;
};

class SleepPauser final : public Pauser {
 public:
  void pause_units(int units) override;
};

inline constexpr int kPauseUnitMilliseconds = 100;

}  // namespace vel::platform
