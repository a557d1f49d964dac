#pragma once
// Drawing on render threads: the shapes of shapes.hpp, copied with their
// arrays into a ring and drawn in order, so that reading and interpreting
// the next lines goes on while the last are drawn. Each render thread draws
// every shape into a band of rows of its own with a blitter of its own, so
// the threads never touch the same pixel and each keeps its rows in its
// cache.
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
  // ProfileClock ticks).
  RenderQueue(Surface& surface, bool profile);
  ~RenderQueue();
  RenderQueue(const RenderQueue&) = delete;
  RenderQueue& operator=(const RenderQueue&) = delete;

  // Queues a shape to be drawn with paint. False, queuing nothing, for one
  // too large for the ring and for the first kInlineShapes: the caller syncs
  // and draws it itself.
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
  static constexpr size_t kRingBytes = size_t{1} << 21;  // room to ride out bursts of large shapes
  // Published in batches this large at most: each batch wakes every render
  // thread, and fewer, larger ones keep them drawing rather than waking.
  static constexpr size_t kPublishBytes = size_t{1} << 17;
  static constexpr size_t kGiveBackBytes = size_t{1} << 14;  // drawn, given back in steps this large
  static constexpr uint64_t kStop = ~uint64_t{0};            // published: the threads end
  static constexpr uint32_t kInlineShapes = 2000;            // drawn at once before the threads start

  // Room for bytes at the write position, contiguous; nullptr if it never fits.
  unsigned char* reserve(size_t bytes);
  void commit(size_t bytes);
  void publish();
  // Up to this many render threads, one a core beside the interpreter's.
  static constexpr int kMostThreads = 4;
  static constexpr size_t kCacheLine = 64;
  static int thread_count();

  // A render thread and what it draws with; rows k h / threads_ to
  // (k + 1) h / threads_ are its band.
  struct Worker {
    explicit Worker(Surface& surface) : blitter(surface) {}
    Blitter blitter;
    SpanList spans;
    PolygonScratch scratch;
    std::thread thread;
    // Polled by the pushing thread: on a cache line of its own, away from
    // what the thread writes as it draws and from the next worker's.
    alignas(kCacheLine) std::atomic<uint64_t> drawn{0};
    alignas(kCacheLine) Totals counting;
  };
  void run(int k);
  void draw_record(Worker& w, const unsigned char* record);
  uint64_t least_drawn() const;

  Surface& surface_;
  bool profile_;
  std::unique_ptr<Worker> workers_[kMostThreads];
  int threads_ = 0;  // how many, once started
  bool started_ = false;
  std::unique_ptr<unsigned char[]> ring_;
  // Byte positions, counting up from 0 for ever: written (the pushing thread's
  // own), published to the render threads, drawn, and the end wanted.
  uint64_t written_ = 0;
  uint64_t tail_seen_ = 0;  // drawn, as the pushing thread last read it
  uint64_t synced_ = 0;     // written, as of the last sync()
  // Read by every render thread: away from the pushing thread's own counts.
  alignas(kCacheLine) std::atomic<uint64_t> published_{0};
  alignas(kCacheLine) uint32_t inline_shapes_ = 0;
  Totals totals_;  // summed at sync
};

}  // namespace vel::driver::raster
