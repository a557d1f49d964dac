#include "driver/vdi_driver.hpp"

#include <algorithm>
#include <array>

#include "driver/trace.hpp"

namespace vel::driver {

namespace {
size_t bounded(int count, size_t available) {
  return count <= 0 ? 0 : std::min(static_cast<size_t>(count), available);
}

// The rows of the opcodes that name their function alone, looked up once:
// nearly every request is one of them. Escapes, GDPs and opcodes past the
// index go through find_function.
struct DirectRows {
  std::array<const FunctionRow*, 128> rows{};
  DirectRows() {
    for (size_t op = 0; op < rows.size(); ++op) {
      const auto opcode = static_cast<int16_t>(op);
      if (opcode != word(Function::escape) && opcode != word(Function::generalized_drawing_primitive))
        rows[op] = &find_function(opcode, 0);
    }
  }
  const FunctionRow& operator()(int16_t opcode, int16_t sub) const {
    const auto i = static_cast<uint16_t>(opcode);
    if (i < rows.size() && rows[i] != nullptr) return *rows[i];
    return find_function(opcode, sub);
  }
};
const DirectRows row_of;

}  // namespace

Request decode(const vdi::ParamBlock& block, const FunctionRow** row) {
  Request q;
  // The binding's block always holds all ten words: a copy of fixed size.
  if (block.contrl.size() >= q.contrl.size())
    std::copy_n(block.contrl.begin(), q.contrl.size(), q.contrl.begin());
  else
    std::copy(block.contrl.begin(), block.contrl.end(), q.contrl.begin());
  q.opcode = q.contrl[0];
  q.sub = q.contrl[5];
  const FunctionRow& r = row_of(q.opcode, q.sub);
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
