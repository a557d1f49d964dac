#pragma once
// The driver: decodes each request through the opcode table, hands it to the
// device that answers it, writes CONTRL words 2 and 4, and traces it when a
// trace is open.

#include "base/vdi_call.hpp"
#include "driver/opcode_table.hpp"

namespace vel::driver {

class Trace;

class VdiDriver final : public vdi::Driver {
 public:
  VdiDriver(Devices devices, Trace* trace) : devices_(devices), trace_(trace) {}
  int16_t request(const vdi::ParamBlock& block) override;

 private:
  Devices devices_;
  Trace* trace_;
};

// The bounded view of one request: the words and points the function takes,
// never more than the block designates.
Request decode(const vdi::ParamBlock& block, const FunctionRow** row);

}  // namespace vel::driver
