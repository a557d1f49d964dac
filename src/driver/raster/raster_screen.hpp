#pragma once
// The screen workstation, device ids 1 to 10: an indexed-colour raster drawn
// by the stages of this folder and written as a PNG picture on update, close,
// hard copy, a new open and the end of the program, when it changed.

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "driver/looks/attribute_answers.hpp"
#include "driver/raster/blitter.hpp"
#include "driver/raster/fill.hpp"
#include "driver/looks/mapping.hpp"
#include "driver/raster/png_writer.hpp"
#include "driver/raster/profile_clock.hpp"
#include "driver/raster/render_queue.hpp"
#include "driver/settings.hpp"
#include "driver/raster/span_list.hpp"
#include "driver/looks/stroke_font.hpp"
#include "driver/raster/surface.hpp"
#include "driver/origins/origin_table.hpp"
#include "driver/workstation.hpp"
#include "driver/text_echo.hpp"
#include "driver/picture_display.hpp"
#include "platform/write_failure.hpp"

namespace vel::driver::raster {

using namespace looks;  // the vocabulary every workstation draws in

inline constexpr int kFirstScreenId = 1;
inline constexpr int kLastScreenId = 10;

class RasterScreen final : public Workstation, public TextEcho, public PixelOrigins {
 public:
  // stroke_font_path: the Hershey file; "" draws all text in the bitmap font.
  explicit RasterScreen(Settings settings, std::string stroke_font_path = default_stroke_font_path(),
                        std::FILE* diagnostics = stderr);

  void open_workstation(const Request&, Reply&) override;
  void close_workstation(const Request&, Reply&) override;
  void clear_workstation(const Request&, Reply&) override;
  void update_workstation(const Request&, Reply&) override;

  void polyline(const Request&, Reply&) override;
  void polymarker(const Request&, Reply&) override;
  void text(const Request&, Reply&) override;
  void fill_area(const Request&, Reply&) override;
  void cell_array(const Request&, Reply&) override;
  void bar(const Request&, Reply&) override;
  void arc(const Request&, Reply&) override;
  void pie_slice(const Request&, Reply&) override;
  void circle(const Request&, Reply&) override;
  void graphic_characters(const Request&, Reply&) override;

  AttributeAnswers& attributes() override { return answers_; }
  const AttributeAnswers& attributes() const { return answers_; }
  void set_color_representation(const Request&, Reply&) override;
  void inquire_color_representation(const Request&, Reply&) override;

  void hard_copy(const Request&, Reply&) override;
  void place_graphic_cursor(const Request&, Reply&) override;
  void remove_graphic_cursor(const Request&, Reply&) override;
  void shut_down() override;
  void unwritten_outputs(std::vector<std::string>& paths) const override {
    if (picture_failed()) paths.push_back(settings_.output);
  }

  // The view that shows the raster as it is drawn; nullptr for none. With a
  // view every shape is drawn at once; without, on the render threads.
  void set_view(PictureDisplay* view) {
    view_ = view;
    keep_origins();
  }
  // Where the lines that draw are named: with it, while a view is open, each
  // pixel keeps the origin of what last painted it. nullptr for none.
  void set_origins(const OriginTable* table) {
    origin_table_ = table;
    keep_origins();
  }
  uint32_t origin_at(PicturePoint at) const override;

  // The echo of a string being typed: the text as text() would draw it now,
  // over a copy of the raster, written through a blitter of its own.
  Picture echo(std::span<const unsigned char> text, int16_t x, int16_t y) override;

  // What a viewer shows: the indices, the palette and the change counter,
  // with every shape drawn.
  const Surface& surface() const { return drawn(); }
  bool is_open() const { return open_; }
  // The last attempt to write the picture failed (said on the diagnostics).
  bool picture_failed() const { return write_failure_.failed_last(); }
  // The graphic cursor, where escape 18 placed it (raster pixels).
  bool cursor_shown() const { return cursor_shown_; }
  PixelPoint cursor() const { return cursor_; }

 private:
  // The stages every primitive goes through: start it, draw its shape with
  // the paint of its attribute group, and count what changed.
  void begin_primitive();
  void begin_inline_drawing();  // the profile's start of drawing on this thread
  template <class Shape>
  void draw(const Shape& shape, const Paint& paint);
  void finish_primitive(Blitter::Written written);
  Paint line_paint() const;
  Paint fill_paint() const;
  Coverage interior_coverage() const;

  void draw_text(const Request& q, const int16_t* codes, size_t n);
  // The text stage: a string at a point as its shape and paint, for f.
  template <class F>
  void text_shape(const int16_t* codes, size_t n, PixelPoint origin, F&& f);
  void arc_points(const Request& q, bool scaled);
  void write_picture(bool only_when_changed);
  // Hands the raster to the view: at once, or batched to one present a frame.
  void show(bool now) {
    if (view_ != nullptr) view_->show(drawn().picture(), now);
  }
  // The raster with every shape pushed drawn, and the blitter that draws on
  // it from this thread: the only ways to the pixels here, so that none is
  // touched while the render threads draw (render_queue.hpp). What they
  // never touch (the size, the palette, the change count) is read from
  // surface_ itself.
  Surface& drawn() {
    queue_.sync();
    return surface_;
  }
  const Surface& drawn() const {
    queue_.sync();
    return surface_;
  }
  Blitter& inline_blitter() {
    queue_.sync();
    return blitter_;
  }
  // Makes or drops the index of origins, as the view and the table say.
  void keep_origins();

  Settings settings_;
  std::FILE* diagnostics_;
  Mapping map_;
  Surface surface_;
  Blitter blitter_{surface_};
  SpanList spans_;  // for the shapes whose runs cannot be written at once
  PngWriter png_;
  StrokeFont stroke_font_;
  std::string stroke_font_path_;  // still to be read
  AttributeAnswers answers_;
  const Attributes& attr_ = answers_.current();  // what the drawing reads
  bool open_ = false;
  uint64_t written_ = 0;  // surface_.changes when last written
  platform::WriteFailure write_failure_;
  bool cursor_shown_ = false;
  PixelPoint cursor_{0, 0};
  PictureDisplay* view_ = nullptr;
  const OriginTable* origin_table_ = nullptr;
  std::vector<uint32_t> origins_;  // per pixel, while kept; else empty
  Surface echo_surface_;
  Blitter echo_blitter_{echo_surface_};
  static constexpr size_t kEchoCharacters = 132;

  // Scratch kept between primitives, so drawing allocates nothing once warm.
  std::vector<PixelPoint> pixel_points_;
  std::vector<ScaledPoint> scaled_points_;
  std::vector<int64_t> scratch_;
  PolygonScratch polygon_scratch_;

  // VEL_PROFILE: time spent drawing (in clock ticks) and encoding.
  struct Profile {
    ProfileClock clock;
    uint64_t render_ticks = 0;
    std::chrono::nanoseconds encode{0};
    uint64_t primitives = 0, pictures = 0, spans = 0, pixels = 0;
  } profile_;
  uint64_t primitive_start_ = 0;

  // Last, so that its threads end before anything they draw with goes.
  mutable RenderQueue queue_{surface_, settings_.profile};
};

}  // namespace vel::driver::raster
