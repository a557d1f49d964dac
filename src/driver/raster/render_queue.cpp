#include "driver/raster/render_queue.hpp"

#include <pthread.h>
#include <signal.h>

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <type_traits>

#include "driver/raster/profile_clock.hpp"
#include "platform/usable_cpus.hpp"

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

RenderQueue::RenderQueue(Surface& surface, bool profile, int threads)
    : surface_(surface), profile_(profile), threads_(std::min(threads, kMostThreads)) {}

RenderQueue::~RenderQueue() {
  if (!started_) return;
  sync();
  for (int k = 0; k < threads_; ++k) hand_over(lanes_[k]->published, kStop, lanes_[k]->thread_asleep);
  for (int k = 0; k < threads_; ++k) lanes_[k]->thread.join();
}

int RenderQueue::thread_count() {
  // VEL_RENDER_THREADS, for the tests, draws on that many whatever the
  // machine, so that every count is tried on any machine (0: none).
  if (const char* forced = std::getenv("VEL_RENDER_THREADS"); forced != nullptr && *forced != '\0') {
    char* end = nullptr;
    const long n = std::strtol(forced, &end, 10);
    if (*end == '\0' && n >= 0 && n <= kMostThreads) return static_cast<int>(n);
  }
  return std::clamp(platform::usable_cpus() - 1, 0, kMostThreads);
}

// The rings, one mapping whose pages come as they are used, and the threads,
// made with every signal blocked, which they keep.
void RenderQueue::start() {
  // A power of two, so that a position's place in the ring is a mask, not
  // a division, for every record on both sides.
  ring_bytes_ = std::bit_floor(kRingsBytes / static_cast<size_t>(threads_));
  publish_bytes_ = std::min(kPublishBytes, ring_bytes_ / 4);
  rings_.reset(new unsigned char[ring_bytes_ * static_cast<size_t>(threads_)]);  // not cleared
  for (int k = 0; k < threads_; ++k) {
    lanes_[k] = std::make_unique<Lane>(surface_);
    lanes_[k]->ring = rings_.get() + ring_bytes_ * static_cast<size_t>(k);
  }
  sigset_t all, old;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &old);
  for (int k = 0; k < threads_; ++k) lanes_[k]->thread = std::thread([this, k] { run(k); });
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  started_ = true;
}

template <class Shape>
bool RenderQueue::push(const Shape& shape, const Paint& paint) {
  static_assert(std::is_trivially_copyable_v<Shape>);
  static_assert(kind_of<Shape>() != kWrap, "a shape of VEL_RASTER_SHAPES");
  if (!started_) {
    // A short picture is drawn at once: threads would cost it more than they
    // gain. So is every picture with no processor to spare.
    if (threads_ < 0) threads_ = thread_count();
    if (threads_ == 0 || ++inline_shapes_ <= kInlineShapes) return false;
    start();
  }
  const ShapeArrays arrays = shape.arrays();
  const size_t at_first = first_array_at<Shape>();
  const size_t at_second = at_first + round8(arrays.first_bytes);
  const size_t bytes = at_second + round8(arrays.second_bytes);
  if (bytes > ring_bytes_ / 4) return false;
  // The surface is not resized while shapes are pending, so the bands are
  // those the threads draw.
  if (surface_.height != bands_height_) {
    bands_height_ = surface_.height;
    for (int k = 0; k <= threads_; ++k) bands_[k] = k * bands_height_ / threads_;
  }
  const Rows rows = shape.rows(bands_height_);
  const Head head{static_cast<uint32_t>(bytes), kind_of<Shape>(), {}};
  for (int k = 0; k < threads_; ++k) {
    if (rows.hi < bands_[k] || rows.lo >= bands_[k + 1]) continue;
    Lane& lane = *lanes_[k];
    unsigned char* record = reserve(lane, bytes);
    std::memcpy(record, &head, sizeof head);
    std::memcpy(record + kPaintAt, &paint, sizeof paint);
    std::memcpy(record + kShapeAt, &shape, sizeof shape);
    if (arrays.first_bytes != 0) std::memcpy(record + at_first, arrays.first, arrays.first_bytes);
    if (arrays.second_bytes != 0) std::memcpy(record + at_second, arrays.second, arrays.second_bytes);
    commit(lane, bytes);
  }
  ++queued_;
  return true;
}

#define VEL_PUSH(S) template bool RenderQueue::push(const S&, const Paint&);
VEL_RASTER_SHAPES(VEL_PUSH)
#undef VEL_PUSH

unsigned char* RenderQueue::reserve(Lane& lane, size_t bytes) {
  // A record that would cross the ring's end starts it again at the front.
  const size_t at = lane.written & (ring_bytes_ - 1);
  const size_t skip = ring_bytes_ - at < bytes ? ring_bytes_ - at : 0;
  // Wait for the render thread to free the room: first look again at how
  // far it drew, then hand it what it has not seen and wait.
  while (lane.written + skip + bytes - lane.tail_seen > ring_bytes_) {
    lane.tail_seen = lane.drawn.load(std::memory_order_acquire);
    if (lane.written + skip + bytes - lane.tail_seen <= ring_bytes_) break;
    publish(lane);
    wait_drawn(lane, lane.tail_seen);
  }
  if (skip != 0) {
    const Head wrap{static_cast<uint32_t>(skip), kWrap, {}};
    std::memcpy(lane.ring + at, &wrap, sizeof wrap);
    lane.written += skip;
  }
  return lane.ring + (lane.written & (ring_bytes_ - 1));
}

void RenderQueue::commit(Lane& lane, size_t bytes) {
  lane.written += bytes;
  if (lane.written - lane.handed >= publish_bytes_) publish(lane);
}

void RenderQueue::publish(Lane& lane) {
  if (lane.handed == lane.written) return;
  lane.handed = lane.written;
  hand_over(lane.published, lane.written, lane.thread_asleep);
}

// Each side stores its count before it reads whether the other sleeps, and
// says it sleeps before it looks again at the other's count, all in one
// order (seq_cst): either the sleeper sees the new count or the other sees
// it asleep.
void RenderQueue::hand_over(std::atomic<uint64_t>& count, uint64_t value, std::atomic<uint32_t>& asleep) {
  count.store(value, std::memory_order_seq_cst);
  if (asleep.load(std::memory_order_seq_cst) == 0) return;
  asleep.store(0, std::memory_order_seq_cst);
  asleep.notify_one();
}

void RenderQueue::wait_drawn(Lane& lane, uint64_t seen) {
  lane.pusher_asleep.store(1, std::memory_order_seq_cst);
  if (lane.drawn.load(std::memory_order_seq_cst) == seen) lane.pusher_asleep.wait(1, std::memory_order_seq_cst);
  lane.pusher_asleep.store(0, std::memory_order_seq_cst);
}

void RenderQueue::sync() {
  if (!started_) return;
  bool pending = false;
  for (int k = 0; k < threads_; ++k) {
    Lane& lane = *lanes_[k];
    if (lane.synced == lane.written) continue;
    publish(lane);
    pending = true;
  }
  if (!pending) {
    totals_.primitives = queued_;
    return;
  }
  totals_ = {};
  totals_.primitives = queued_;
  for (int k = 0; k < threads_; ++k) {
    Lane& lane = *lanes_[k];
    for (uint64_t drawn = lane.drawn.load(std::memory_order_acquire); drawn != lane.written;
         drawn = lane.drawn.load(std::memory_order_acquire))
      wait_drawn(lane, drawn);
    totals_.runs += lane.counting.runs;
    totals_.pixels += lane.counting.pixels;
    totals_.ticks = std::max(totals_.ticks, lane.counting.ticks);
    lane.tail_seen = lane.written;
    lane.synced = lane.written;
  }
}

void RenderQueue::run(int k) {
  // All this thread reads of the queue's own, read once: the pushing thread
  // writes beside it for every shape.
  Lane& lane = *lanes_[k];
  Surface& surface = surface_;
  const int threads = threads_;
  const unsigned char* const ring = lane.ring;
  const size_t ring_mask = ring_bytes_ - 1;
  const bool profile = profile_;
  uint64_t drawn = 0;
  for (;;) {
    uint64_t end = lane.published.load(std::memory_order_acquire);
    while (end == drawn) {
      lane.thread_asleep.store(1, std::memory_order_seq_cst);
      end = lane.published.load(std::memory_order_seq_cst);
      if (end == drawn) lane.thread_asleep.wait(1, std::memory_order_seq_cst);
      lane.thread_asleep.store(0, std::memory_order_seq_cst);
      end = lane.published.load(std::memory_order_acquire);
    }
    if (end == kStop) return;
    // The surface is not resized while shapes are pending.
    const int height = surface.height;
    lane.blitter.set_band(k * height / threads, (k + 1) * height / threads);  // as bands_ has it
    // What is drawn is given back as it goes, not a batch at a time: the
    // interpreter, waiting for room, goes on as soon as some is free.
    uint64_t given_back = drawn;
    // Timed a batch at a time: a clock read per shape would cost the
    // profiled run more than many of its shapes.
    const uint64_t start = profile ? ProfileClock::ticks() : 0;
    while (drawn != end) {
      const unsigned char* record = ring + (drawn & ring_mask);
      Head head;
      std::memcpy(&head, record, sizeof head);
      if (head.kind != kWrap) draw_record(lane, record, profile);
      drawn += head.bytes;
      // The end of the batch is given back only after the time is added, so
      // that sync(), which reads the counts once a thread has drawn all, never
      // reads them while they change.
      if (drawn - given_back >= kGiveBackBytes && drawn != end) {
        given_back = drawn;
        hand_over(lane.drawn, drawn, lane.pusher_asleep);
      }
    }
    if (profile) lane.counting.ticks += ProfileClock::ticks() - start;
    hand_over(lane.drawn, drawn, lane.pusher_asleep);
  }
}

void RenderQueue::draw_record(Lane& lane, const unsigned char* record, bool profile) {
  Head head;
  std::memcpy(&head, record, sizeof head);
  Paint paint;
  std::memcpy(&paint, record + kPaintAt, sizeof paint);
  auto draw = [&](auto shape) {
    using Shape = decltype(shape);
    std::memcpy(&shape, record + kShapeAt, sizeof shape);
    const size_t at_first = first_array_at<Shape>();
    shape.point_at(record + at_first, record + at_first + round8(shape.arrays().first_bytes), lane.scratch);
    const Blitter::Written written = lane.blitter.draw(shape, paint, lane.spans);
    if (profile) {
      lane.counting.runs += written.runs;
      lane.counting.pixels += written.pixels;
    }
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
