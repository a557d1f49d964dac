#pragma once
// One decoded request as the driver's devices see it, and the reply they
// write. Both are bounds-checked views of the caller's arrays: no device
// touches the raw block. They sit down here so that what every workstation
// answers alike (driver/looks) reads and writes them too.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace vel::driver {

struct Request {
  int16_t opcode = 0;
  int16_t sub = 0;                   // escape or GDP id: CONTRL word 5
  std::array<int16_t, 10> contrl{};  // as received
  std::span<const int16_t> intin;    // the INTIN words this function takes
  std::span<const int16_t> ptsin;    // the CONTRL word 1 points, two words each

  int16_t word(size_t i) const { return i < intin.size() ? intin[i] : 0; }
  size_t point_count() const { return ptsin.size() / 2; }
  int16_t x(size_t i) const { return 2 * i < ptsin.size() ? ptsin[2 * i] : 0; }
  int16_t y(size_t i) const { return 2 * i + 1 < ptsin.size() ? ptsin[2 * i + 1] : 0; }
};

class Reply {
 public:
  Reply(std::span<int16_t> intout, std::span<int16_t> ptsout) : intout_(intout), ptsout_(ptsout) {}

  // Appends one INTOUT word; a word that does not fit is dropped.
  void word(int16_t w) {
    if (words_ < intout_.size()) intout_[words_++] = w;
  }
  // Appends one PTSOUT point; a point that does not fit is dropped.
  void point(int16_t x, int16_t y) {
    if (2 * points_ + 1 < ptsout_.size()) {
      ptsout_[2 * points_] = x;
      ptsout_[2 * points_ + 1] = y;
      ++points_;
    }
  }
  size_t words() const { return words_; }
  size_t points() const { return points_; }
  size_t word_capacity() const { return intout_.size(); }
  std::span<const int16_t> intout() const { return intout_.first(words_); }
  std::span<const int16_t> ptsout() const { return ptsout_.first(2 * points_); }

  int16_t result = 0;

 private:
  std::span<int16_t> intout_;
  std::span<int16_t> ptsout_;
  size_t words_ = 0;
  size_t points_ = 0;
};

}  // namespace vel::driver
