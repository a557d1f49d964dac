#include "driver/vdi_driver.hpp"

#include <algorithm>

#include "driver/trace.hpp"

namespace vel::driver {

namespace {
size_t bounded(int count, size_t available) {
  return count <= 0 ? 0 : std::min(static_cast<size_t>(count), available);
}
}  // namespace

Request decode(const vdi::ParamBlock& block, const FunctionRow** row) {
  Request q;
  const size_t n = std::min(block.contrl.size(), q.contrl.size());
  std::copy_n(block.contrl.begin(), n, q.contrl.begin());
  q.opcode = q.contrl[0];
  q.sub = q.contrl[5];
  const FunctionRow& r = find_function(q.opcode, q.sub);
  const int words = r.intin_words == kWordsFromContrl3 ? q.contrl[3] : r.intin_words;
  q.intin = block.intin.first(bounded(words, block.intin.size()));
  q.ptsin = block.ptsin.first(2 * bounded(q.contrl[1], block.ptsin.size() / 2));
  *row = &r;
  return q;
}

int16_t VdiDriver::request(const vdi::ParamBlock& block) {
  const FunctionRow* row = nullptr;
  const Request q = decode(block, &row);
  Reply reply(block.intout, block.ptsout);
  row->handler(devices_, q, reply);
  if (block.contrl.size() > 4) {
    block.contrl[2] = static_cast<int16_t>(reply.points());
    block.contrl[4] = static_cast<int16_t>(reply.words());
  }
  if (trace_ != nullptr) trace_->record(q, reply);
  return reply.result;
}

}  // namespace vel::driver
