#include "driver/raster/render_queue.hpp"

#include <pthread.h>
#include <signal.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <type_traits>

#include "driver/raster/profile_clock.hpp"

namespace vel::driver::raster {
namespace {

// A record in the ring: its head, the paint, the shape as it was pushed, then
// the arrays it points to, each from a multiple of 8 bytes. A record never
// wraps round the ring's end; a head of kind kWrap says the rest of the ring
// is unused.
struct Head {
  uint32_t bytes;  // the whole record, a multiple of 8
  uint8_t kind;
  uint8_t unused[3];
};
static_assert(sizeof(Head) == 8);
constexpr uint8_t kWrap = 0;

constexpr size_t round8(size_t n) { return (n + 7) & ~size_t{7}; }

// A record's kind: kWrap, or a shape's place in VEL_RASTER_SHAPES counted
// from 1.
template <class Shape>
constexpr uint8_t kind_of() {
  uint8_t kind = kWrap, place = kWrap;
#define VEL_KIND_OF(S) \
  ++place;             \
  if (std::is_same_v<Shape, S>) kind = place;
  VEL_RASTER_SHAPES(VEL_KIND_OF)
#undef VEL_KIND_OF
  return kind;
}
#define VEL_COUNT_SHAPE(S) +1
static_assert(0 VEL_RASTER_SHAPES(VEL_COUNT_SHAPE) <= UINT8_MAX, "a record's kind is a byte");
#undef VEL_COUNT_SHAPE

constexpr size_t kPaintAt = sizeof(Head);
constexpr size_t kShapeAt = kPaintAt + round8(sizeof(Paint));

template <class Shape>
constexpr size_t first_array_at() {
  return kShapeAt + round8(sizeof(Shape));
}

}  // namespace

RenderQueue::RenderQueue(Surface& surface, bool profile) : surface_(surface), profile_(profile) {}

RenderQueue::~RenderQueue() {
  if (!started_) return;
  sync();
  published_.store(kStop, std::memory_order_release);
  published_.notify_all();
  for (int k = 0; k < threads_; ++k) workers_[k]->thread.join();
}

int RenderQueue::thread_count() {
  // VEL_RENDER_THREADS, for the tests, draws on that many whatever the
  // machine, so that every count is tried on any machine.
  if (const char* forced = std::getenv("VEL_RENDER_THREADS"); forced != nullptr && *forced != '\0') {
    char* end = nullptr;
    const long n = std::strtol(forced, &end, 10);
    if (*end == '\0' && n >= 1 && n <= kMostThreads) return static_cast<int>(n);
  }
  const unsigned cores = std::thread::hardware_concurrency();
  return static_cast<int>(std::clamp(cores > 1 ? cores - 1 : 1u, 1u, static_cast<unsigned>(kMostThreads)));
}

uint64_t RenderQueue::least_drawn() const {
  uint64_t least = ~uint64_t{0};
  for (int k = 0; k < threads_; ++k) least = std::min(least, workers_[k]->drawn.load(std::memory_order_acquire));
  return least;
}

template <class Shape>
bool RenderQueue::push(const Shape& shape, const Paint& paint) {
  static_assert(std::is_trivially_copyable_v<Shape>);
  static_assert(kind_of<Shape>() != kWrap, "a shape of VEL_RASTER_SHAPES");
  const ShapeArrays arrays = shape.arrays();
  const size_t at_first = first_array_at<Shape>();
  const size_t at_second = at_first + round8(arrays.first_bytes);
  const size_t bytes = at_second + round8(arrays.second_bytes);
  unsigned char* record = reserve(bytes);
  if (record == nullptr) return false;
  const Head head{static_cast<uint32_t>(bytes), kind_of<Shape>(), {}};
  std::memcpy(record, &head, sizeof head);
  std::memcpy(record + kPaintAt, &paint, sizeof paint);
  std::memcpy(record + kShapeAt, &shape, sizeof shape);
  if (arrays.first_bytes != 0) std::memcpy(record + at_first, arrays.first, arrays.first_bytes);
  if (arrays.second_bytes != 0) std::memcpy(record + at_second, arrays.second, arrays.second_bytes);
  commit(bytes);
  return true;
}

#define VEL_PUSH(S) template bool RenderQueue::push(const S&, const Paint&);
VEL_RASTER_SHAPES(VEL_PUSH)
#undef VEL_PUSH

unsigned char* RenderQueue::reserve(size_t bytes) {
  if (bytes > kRingBytes / 4) return nullptr;
  if (!started_) {
    // A short picture is drawn at once: threads would cost it more than they
    // gain.
    if (++inline_shapes_ <= kInlineShapes) return nullptr;
    ring_.reset(new unsigned char[kRingBytes]);  // not cleared: its pages come as they are used
    // The threads are made with every signal blocked, and keep them so.
    sigset_t all, old;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &old);
    threads_ = thread_count();
    for (int k = 0; k < threads_; ++k) {
      workers_[k] = std::make_unique<Worker>(surface_);
      workers_[k]->thread = std::thread([this, k] { run(k); });
    }
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    started_ = true;
  }
  // A record that would cross the ring's end starts it again at the front.
  const size_t at = written_ % kRingBytes;
  const size_t skip = kRingBytes - at < bytes ? kRingBytes - at : 0;
  // Wait for the render threads to free the room: first look again at how
  // far the slowest drew, then hand them what they have not seen and wait.
  while (written_ + skip + bytes - tail_seen_ > kRingBytes) {
    tail_seen_ = least_drawn();
    if (written_ + skip + bytes - tail_seen_ <= kRingBytes) break;
    publish();
    for (int k = 0; k < threads_; ++k) {
      Worker& w = *workers_[k];
      if (w.drawn.load(std::memory_order_acquire) == tail_seen_) w.drawn.wait(tail_seen_, std::memory_order_acquire);
    }
  }
  if (skip != 0) {
    const Head wrap{static_cast<uint32_t>(skip), kWrap, {}};
    std::memcpy(ring_.get() + at, &wrap, sizeof wrap);
    written_ += skip;
  }
  return ring_.get() + written_ % kRingBytes;
}

void RenderQueue::commit(size_t bytes) {
  written_ += bytes;
  if (written_ - published_.load(std::memory_order_relaxed) >= kPublishBytes) publish();
}

void RenderQueue::publish() {
  if (published_.load(std::memory_order_relaxed) == written_) return;
  published_.store(written_, std::memory_order_release);
  published_.notify_all();
}

void RenderQueue::sync() {
  if (!started_ || synced_ == written_) return;
  publish();
  totals_ = {};
  for (int k = 0; k < threads_; ++k) {
    Worker* w = workers_[k].get();
    for (uint64_t drawn = w->drawn.load(std::memory_order_acquire); drawn != written_;
         drawn = w->drawn.load(std::memory_order_acquire))
      w->drawn.wait(drawn, std::memory_order_acquire);
    totals_.runs += w->counting.runs;
    totals_.pixels += w->counting.pixels;
    totals_.ticks = std::max(totals_.ticks, w->counting.ticks);
  }
  totals_.primitives = workers_[0]->counting.primitives;
  tail_seen_ = written_;
  synced_ = written_;
}

void RenderQueue::run(int k) {
  Worker& w = *workers_[k];
  uint64_t drawn = 0;
  for (;;) {
    uint64_t end = published_.load(std::memory_order_acquire);
    while (end == drawn) {
      published_.wait(end, std::memory_order_acquire);
      end = published_.load(std::memory_order_acquire);
    }
    if (end == kStop) return;
    // The surface is not resized while shapes are pending.
    const int height = surface_.height;
    w.blitter.set_band(k * height / threads_, (k + 1) * height / threads_);
    // What is drawn is given back as it goes, not a batch at a time: the
    // interpreter, waiting for room, goes on as soon as the slowest thread
    // has freed some.
    uint64_t given_back = drawn;
    // Timed a batch at a time: a clock read per shape would cost the
    // profiled run more than many of its shapes.
    const uint64_t start = profile_ ? ProfileClock::ticks() : 0;
    while (drawn != end) {
      const unsigned char* record = ring_.get() + drawn % kRingBytes;
      Head head;
      std::memcpy(&head, record, sizeof head);
      if (head.kind != kWrap) draw_record(w, record);
      drawn += head.bytes;
      // The end of the batch is given back only after the time is added, so
      // that sync(), which reads the counts once a thread has drawn all, never
      // reads them while they change.
      if (drawn - given_back >= kGiveBackBytes && drawn != end) {
        given_back = drawn;
        w.drawn.store(drawn, std::memory_order_release);
        w.drawn.notify_one();
      }
    }
    if (profile_) w.counting.ticks += ProfileClock::ticks() - start;
    w.drawn.store(drawn, std::memory_order_release);
    w.drawn.notify_one();
  }
}

void RenderQueue::draw_record(Worker& w, const unsigned char* record) {
  Head head;
  std::memcpy(&head, record, sizeof head);
  Paint paint;
  std::memcpy(&paint, record + kPaintAt, sizeof paint);
  auto draw = [&](auto shape) {
    using Shape = decltype(shape);
    std::memcpy(&shape, record + kShapeAt, sizeof shape);
    const size_t at_first = first_array_at<Shape>();
    shape.point_at(record + at_first, record + at_first + round8(shape.arrays().first_bytes), w.scratch);
    const Blitter::Written written = w.blitter.draw(shape, paint, w.spans);
    if (profile_) {
      w.counting.runs += written.runs;
      w.counting.pixels += written.pixels;
    }
    ++w.counting.primitives;
  };
  switch (head.kind) {
#define VEL_DRAW_KIND(S) \
  case kind_of<S>(): draw(S{}); break;
    VEL_RASTER_SHAPES(VEL_DRAW_KIND)
#undef VEL_DRAW_KIND
    default: break;
  }
}

}  // namespace vel::driver::raster
