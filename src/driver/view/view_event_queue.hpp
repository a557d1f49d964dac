#pragma once
// The events a view has taken in and the input devices have not yet asked
// for, in arrival order. A move that follows a move replaces it, so a busy
// pointer never crowds the keys out; a full queue keeps the oldest.

#include <cstddef>

#include "driver/view/view.hpp"

namespace vel::driver {

class ViewEventQueue {
 public:
  void push(const ViewEvent& e) {
    if (e.kind == ViewEvent::Kind::move && count_ > 0) {
      ViewEvent& last = events_[(head_ + count_ - 1) % kCapacity];
      if (last.kind == ViewEvent::Kind::move) {
        last = e;
        return;
      }
    }
    if (count_ == kCapacity) return;
    events_[(head_ + count_++) % kCapacity] = e;
  }
  bool pop(ViewEvent& e) {
    if (count_ == 0) return false;
    e = events_[head_];
    head_ = (head_ + 1) % kCapacity;
    --count_;
    return true;
  }
  // The first event wanted accepts, taken out; the rest close up behind it.
  bool take_if(bool (*wanted)(const ViewEvent&), ViewEvent& e) {
    for (size_t i = 0; i < count_; ++i) {
      if (!wanted(events_[(head_ + i) % kCapacity])) continue;
      e = events_[(head_ + i) % kCapacity];
      for (size_t j = i + 1; j < count_; ++j) events_[(head_ + j - 1) % kCapacity] = events_[(head_ + j) % kCapacity];
      --count_;
      return true;
    }
    return false;
  }
  bool empty() const { return count_ == 0; }
  void clear() { count_ = 0; }

 private:
  static constexpr size_t kCapacity = 64;
  ViewEvent events_[kCapacity];
  size_t head_ = 0, count_ = 0;
};

}  // namespace vel::driver
