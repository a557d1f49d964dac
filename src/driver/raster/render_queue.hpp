#pragma once
// Drawing on render threads: the shapes of shapes.hpp, copied with their
// arrays into rings and drawn in order, so that reading and interpreting the
// next lines goes on while the last are drawn. Each render thread draws a
// band of rows of its own with a blitter of its own, from a ring of its own:
// a shape is copied into the ring of each band its rows reach (known when it
// is pushed), so a thread reads only what it draws, the threads never touch
// the same pixel, and each keeps its rows in its cache. Within a band the
// shapes keep the order they were pushed in, so the pixels are those of
// drawing them all at once.
//
// On a single usable processor no thread is made: every shape is drawn at
// once by the caller, as the first few thousand are anyway.
//
// Who may touch the surface, and when:
// - From a push to the next sync(), the pixels are the render threads',
//   each thread's its own band of rows, and no one else's: the pushing
//   thread (the interpreter's) neither reads nor writes them, nor resizes
//   the surface, nor changes the stroke font a pushed shape points to.
// - Once sync() has returned, and until the next push, the pixels are the
//   interpreter's thread's alone: its own blitter, the picture writer and
//   the echo read and write them then. With a view every shape is drawn at
//   once, never pushed, so the view may read them whenever it shows them.
// - The palette and the change count are the interpreter's thread's at any
//   time: no render thread reads them.
// The screen keeps to this by reaching its pixels only through accessors
// that call sync() first (RasterScreen::drawn()); with nothing pushed since
// the last, sync() returns at once.
//
// The threads are made when the first shapes have been drawn at once, and
// take no signals: they stay with the interpreter's thread, whose waits they
// must cut short.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <thread>

#include "driver/raster/blitter.hpp"
#include "driver/raster/fill.hpp"
#include "driver/raster/shapes.hpp"

namespace vel::driver::raster {

class RenderQueue {
 public:
  // Draws into surface; with profile, the time spent drawing is counted (in
  // ProfileClock ticks). threads: how many render threads, 0 for none; -1
  // for as many as VEL_RENDER_THREADS says, or else the usable processors
  // give (one a processor beside the interpreter's, up to kMostThreads).
  RenderQueue(Surface& surface, bool profile, int threads = -1);
  ~RenderQueue();
  RenderQueue(const RenderQueue&) = delete;
  RenderQueue& operator=(const RenderQueue&) = delete;

  static constexpr int kMostThreads = 4;

  // Queues a shape to be drawn with paint (or, one that reaches no row of
  // the raster, drops it). False, queuing nothing, for one too large for a
  // ring, for the first kInlineShapes and for every shape without render
  // threads: the caller syncs and draws it itself.
  template <class Shape>
  bool push(const Shape& shape, const Paint& paint);

  // Returns once every shape pushed is drawn.
  void sync();

  // Whether the render threads are drawing (from the first shape pushed).
  bool started() const { return started_; }

  // What the render threads drew, once they have drawn all: the shapes,
  // their runs and pixels, and the time of the busiest thread.
  struct Totals {
    uint64_t primitives = 0, runs = 0, pixels = 0, ticks = 0;
  };
  const Totals& totals() {
    sync();
    return totals_;
  }

 private:
  // Room to ride out bursts of large shapes, shared among the rings.
  static constexpr size_t kRingsBytes = size_t{1} << 21;
  // Handed to a thread in batches this large at most (a quarter of its ring
  // at most): each batch may wake it, and fewer, larger ones keep it drawing
  // rather than waking.
  static constexpr size_t kPublishBytes = size_t{1} << 17;
  static constexpr size_t kGiveBackBytes = size_t{1} << 14;  // drawn, given back in steps this large
  static constexpr uint64_t kStop = ~uint64_t{0};            // published: the thread ends
  static constexpr uint32_t kInlineShapes = 2000;            // drawn at once before the threads start
  static constexpr size_t kCacheLine = 64;
  static int thread_count();
  void start();

  // A render thread, its ring and what it draws with; rows k h / threads_
  // to (k + 1) h / threads_ are its band. Each part is on cache lines of its
  // own: the pushing thread writes its counts for every record and the
  // render thread its own as it draws, and neither may slow the other's
  // reads of what it shares with it.
  struct Lane {
    explicit Lane(Surface& surface) : blitter(surface) {}
    // The pushing thread's own: byte positions in the ring, counting up
    // from 0 for ever: written, published, drawn as it last read it, written
    // as of the last sync().
    alignas(kCacheLine) uint64_t written = 0;
    uint64_t handed = 0;
    uint64_t tail_seen = 0;
    uint64_t synced = 0;
    unsigned char* ring = nullptr;
    // Published to the render thread: it reads this alone of the pusher's;
    // and whether it sleeps till more is published, set by itself. Each side
    // says it sleeps and then looks again at what it waits for, and the other
    // wakes it only when it says so: a wake is a system call, and most
    // batches find the thread awake.
    alignas(kCacheLine) std::atomic<uint64_t> published{0};
    std::atomic<uint32_t> thread_asleep{0};
    // Given back by the render thread, polled by the pushing thread; and
    // whether the pushing thread sleeps till more is drawn.
    alignas(kCacheLine) std::atomic<uint64_t> drawn{0};
    std::atomic<uint32_t> pusher_asleep{0};
    // The render thread's own.
    alignas(kCacheLine) Blitter blitter;
    SpanList spans;
    PolygonScratch scratch;
    Totals counting;
    std::thread thread;
  };
  void run(int k);
  void draw_record(Lane& lane, const unsigned char* record, bool profile);
  // Room for bytes at lane's write position, contiguous.
  unsigned char* reserve(Lane& lane, size_t bytes);
  void commit(Lane& lane, size_t bytes);
  void publish(Lane& lane);
  // Sleeps till lane's drawn is no longer seen.
  static void wait_drawn(Lane& lane, uint64_t seen);
  // Sets the count the other side waits on and wakes it if it sleeps.
  static void hand_over(std::atomic<uint64_t>& count, uint64_t value, std::atomic<uint32_t>& asleep);

  Surface& surface_;
  const bool profile_;
  int threads_;  // how many, decided at the first push when -1
  size_t ring_bytes_ = 0, publish_bytes_ = 0;
  bool started_ = false;
  uint32_t inline_shapes_ = 0;
  std::unique_ptr<unsigned char[]> rings_;
  std::unique_ptr<Lane> lanes_[kMostThreads];
  // Lane k's band is rows [bands_[k], bands_[k + 1]) of a raster this high.
  int bands_height_ = -1;
  int bands_[kMostThreads + 1] = {};
  uint64_t queued_ = 0;  // shapes pushed since the threads started
  Totals totals_;        // summed at sync
};

}  // namespace vel::driver::raster
