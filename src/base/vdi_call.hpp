#pragma once
// The one door between the binding and the driver: a parameter block and a
// call. Both sides include this and nothing of each other.

#include <cstdint>
#include <span>

namespace vel::vdi {

// The block holds five spans, so the driver learns how many words each entry
// designates and can never step past.
struct ParamBlock {
  std::span<int16_t> contrl;
  std::span<const int16_t> intin;
  std::span<const int16_t> ptsin;
  std::span<int16_t> intout;
  std::span<int16_t> ptsout;
};

// What the binding calls: takes one request, answers through CONTRL words 2
// and 4, INTOUT and PTSOUT, and returns its result word.
class Driver {
 public:
  virtual ~Driver() = default;
  virtual int16_t request(const ParamBlock& block) = 0;
};

}  // namespace vel::vdi
