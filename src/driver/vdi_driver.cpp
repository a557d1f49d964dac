#include "driver/vdi_driver.hpp"

#include <algorithm>
#include <array>

#include "driver/trace.hpp"

namespace vel::driver {

namespace {
size_t bounded(int count, size_t available) { return count <= 0 ? 0 : std::min(static_cast<size_t>(count), available); }

// The rows of find_function looked up once for every opcode, escape id and
// GDP id below 128, so that a request finds its row by an index or two.
struct DirectRows {
  static constexpr size_t kIds = 128;
  std::array<const FunctionRow*, kIds> plain{}, escapes{}, gdps{};
  DirectRows() {
    for (size_t id = 0; id < kIds; ++id) {
      const auto i = static_cast<int16_t>(id);
      plain[id] = &find_function(i, 0);
      escapes[id] = &find_function(word(Function::escape), i);
      gdps[id] = &find_function(word(Function::generalized_drawing_primitive), i);
    }
  }
  const FunctionRow& operator()(int16_t opcode, int16_t sub) const {
    const auto op = static_cast<uint16_t>(opcode), id = static_cast<uint16_t>(sub);
    const bool escape = opcode == word(Function::escape);
    const bool gdp = opcode == word(Function::generalized_drawing_primitive);
    if (op < kIds && !escape && !gdp) return *plain[op];
    if (op >= kIds || id >= kIds) return find_function(opcode, sub);
    return escape ? *escapes[id] : *gdps[id];
  }
};
// Built before main: no request is made while statics are being built.
const DirectRows rows;

}  // namespace

Request decode(const vdi::ParamBlock& block, const FunctionRow** row) {
  Request q;
  // The binding's block always holds all ten words: a copy of fixed size.
  if (block.contrl.size() >= q.contrl.size()) std::copy_n(block.contrl.begin(), q.contrl.size(), q.contrl.begin());
  else std::copy(block.contrl.begin(), block.contrl.end(), q.contrl.begin());
  q.opcode = q.contrl[0];
  q.sub = q.contrl[5];
  const FunctionRow& r = rows(q.opcode, q.sub);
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
