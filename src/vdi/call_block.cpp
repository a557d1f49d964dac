#include "vdi/binding.hpp"

namespace vel::vdi {

// The block designates the arrays from the start, so that requests made
// before the first open workstation still reach the driver.
Binding::Binding(Driver& driver) : vdi_param_block{contrl, {}, {}, intout, ptsout}, driver_(driver) {
  vdi_param_block.intin = intin;
}

int16_t Binding::vdi_call() { return driver_.request(vdi_param_block); }

void Binding::begin(Function function, int16_t point_count) {
  contrl[0] = word(function);
  contrl[1] = point_count;
}

void Binding::begin(Escape id, int16_t point_count) {
  begin(Function::escape, point_count);
  contrl[5] = word(id);
}

void Binding::begin(Gdp id, int16_t point_count) {
  begin(Function::generalized_drawing_primitive, point_count);
  contrl[5] = word(id);
}

int16_t Binding::returned_words() const {
  const int16_t n = contrl[4];
  if (n < 0) return 0;
  return n > kIntoutWords ? kIntoutWords : n;
}

}  // namespace vel::vdi
