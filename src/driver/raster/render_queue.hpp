#pragma once
// Drawing on a second thread: the shapes of shapes.hpp, copied with their
// points into a ring, drawn in order by a render thread through the one
// blitter, so that reading and interpreting the next lines goes on while the
// last are drawn. Whoever needs the pixels (a picture to write, a view, the
// echo, the next open) calls sync() first, which returns once every shape
// pushed is drawn; between a sync and the next push the render thread does
// not touch the surface, the blitter or the span list.
//
// The render thread is made at the first push and takes no signals: they
// stay with the interpreter's thread, whose waits they must cut short.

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
  // blitter and spans are the ones the shapes are drawn with; with profile,
  // the time spent drawing is counted (in ProfileClock ticks).
  RenderQueue(Blitter& blitter, SpanList& spans, bool profile) : blitter_(blitter), spans_(spans), profile_(profile) {}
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

  // What the render thread drew, as of the last sync.
  struct Totals {
    uint64_t primitives = 0, runs = 0, pixels = 0, ticks = 0;
  };
  const Totals& totals() const { return totals_; }

 private:
  static constexpr size_t kRingBytes = size_t{1} << 20;
  static constexpr size_t kPublishBytes = size_t{1} << 14;  // published in batches this large at most
  static constexpr uint64_t kStop = ~uint64_t{0};            // published: the thread ends
  static constexpr uint32_t kInlineShapes = 2000;            // drawn at once before the thread starts

  // Room for bytes at the write position, contiguous; nullptr if it never fits.
  unsigned char* reserve(size_t bytes);
  void commit(size_t bytes);
  void publish();
  void run();
  void draw_record(const unsigned char* record);

  Blitter& blitter_;
  SpanList& spans_;
  bool profile_;
  PolygonScratch scratch_;  // the render thread's own
  std::unique_ptr<unsigned char[]> ring_;
  std::thread thread_;
  // Byte positions, counting up from 0 for ever: written (the pushing thread's
  // own), published to the render thread, drawn, and the end wanted.
  uint64_t written_ = 0;
  uint64_t tail_seen_ = 0;  // drawn, as the pushing thread last read it
  std::atomic<uint64_t> published_{0};
  std::atomic<uint64_t> drawn_{0};
  uint32_t inline_shapes_ = 0;
  Totals counting_;  // the render thread's
  Totals totals_;    // copied at sync
};

}  // namespace vel::driver::raster
