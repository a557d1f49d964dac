#pragma once
// A driver that records every request it receives and answers from a script.

#include <algorithm>
#include <cstdint>
#include <deque>
#include <functional>
#include <vector>

#include "vdi/call_block.hpp"

namespace vel::testing {

struct RecordedRequest {
  std::vector<int16_t> contrl;  // all ten words as received
  std::vector<int16_t> intin;   // what the block designated, up to `intin_words`
  std::vector<int16_t> ptsin;   // CONTRL word 1 points (bounded by the block)

  int16_t opcode() const { return contrl[0]; }
  int16_t sub() const { return contrl[5]; }
};

// A scripted answer: words for INTOUT, points for PTSOUT (x,y pairs) and the
// result word. CONTRL words 2 and 4 are set from their sizes.
struct ScriptedReply {
  std::vector<int16_t> intout;
  std::vector<int16_t> ptsout;
  int16_t result = 0;
};

// The first n words of w (all of them when there are fewer).
inline std::vector<int16_t> prefix(const std::vector<int16_t>& w, size_t n) {
  return std::vector<int16_t>(w.begin(), w.begin() + static_cast<long>(std::min(n, w.size())));
}

class FakeDriver final : public vdi::Driver {
 public:
  // How many INTIN words to record of each request (the block may designate
  // more than the function takes).
  size_t intin_words = 16;

  int16_t request(const vdi::ParamBlock& block) override {
    RecordedRequest r;
    r.contrl.assign(block.contrl.begin(), block.contrl.end());
    const size_t ni = std::min(intin_words, block.intin.size());
    r.intin.assign(block.intin.begin(), block.intin.begin() + static_cast<long>(ni));
    const int count = block.contrl[1] < 0 ? 0 : block.contrl[1];
    const size_t np = std::min(static_cast<size_t>(count) * 2, block.ptsin.size());
    r.ptsin.assign(block.ptsin.begin(), block.ptsin.begin() + static_cast<long>(np));
    requests.push_back(r);
    ScriptedReply reply;
    if (responder) {
      reply = responder(r);
    } else if (!replies.empty()) {
      reply = replies.front();
      replies.pop_front();
    }
    const size_t nw = std::min(reply.intout.size(), block.intout.size());
    std::copy_n(reply.intout.begin(), nw, block.intout.begin());
    const size_t nq = std::min(reply.ptsout.size(), block.ptsout.size());
    std::copy_n(reply.ptsout.begin(), nq, block.ptsout.begin());
    block.contrl[2] = static_cast<int16_t>(nq / 2);
    block.contrl[4] = static_cast<int16_t>(nw);
    return reply.result;
  }

  // Requests with this opcode (and, for 5 and 11, this sub-function).
  std::vector<RecordedRequest> with(int16_t opcode, int sub = -1) const {
    std::vector<RecordedRequest> out;
    for (const auto& r : requests) {
      if (r.opcode() == opcode && (sub < 0 || r.sub() == sub)) out.push_back(r);
    }
    return out;
  }

  std::vector<RecordedRequest> requests;
  std::deque<ScriptedReply> replies;                               // used in order
  std::function<ScriptedReply(const RecordedRequest&)> responder;  // used instead when set
};

}  // namespace vel::testing
