/*
 * Turns workstation requests into shapes on an indexed raster and writes that raster as a picture.
 * A primitive maps its points, takes its paint from the current attributes and goes through draw,
 * which pushes the shape to the render threads or paints it on this thread; cell arrays and clears
 * are painted here directly. Code that needs the pixels gets at them through drawn() or
 * inline_blitter(), which first wait for the shapes still pending. Each painting step raises
 * surface_.changes, and write_picture compares that with written_ to tell whether a picture is
 * due. The point vectors are scratch that the next primitive overwrites.
 */
#include "driver/raster/raster_screen.hpp"

#include <cmath>
#include <ctime>
#include <numbers>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "driver/looks/bitmap_font.hpp"
#include "driver/raster/cell_array.hpp"
#include "driver/raster/fill.hpp"
#include "driver/raster/markers.hpp"
#include "driver/looks/patterns.hpp"
#include "driver/raster/shapes.hpp"
#include "driver/raster/stroke.hpp"
#include "driver/raster/text.hpp"

namespace vel::driver::raster {

using namespace looks;  // the vocabulary every workstation draws in
namespace {

// How the screen answers otherwise than paper: pixels of 96 dpi but no
// stated size, odd line widths, every writing mode, one of each input device.
constexpr DeviceTraits kScreenTraits{.first_id = kFirstScreenId,
                                     .last_id = kLastScreenId,
                                     .precisely_scaled = false,
                                     .micrometres_per_pixel = 265,
                                     .odd_line_widths = true,
                                     .modes = kEveryMode,
                                     .locators = 1,
                                     .valuators = 1,
                                     .choices = 1,
                                     .strings = 1};

// The n points of ptsin as map.pixel maps them (kPixels) or as map.scaled
// does, into out. Within the sides a raster may have, each product fits 32
// bits, and two points are mapped at a time where the machine has the vector
// words for it.
template <bool kPixels, class Point>
void map_points(const Mapping& map, const int16_t* ptsin, size_t n, Point* out) {
  // Shared by both loops: the plain one goes on where the vector one stopped, for an odd last
  // point, or maps all n points when the vector path is not taken.
  size_t i = 0;
#if defined(__SSE2__)
  // Each store below writes 16 bytes as two 64-bit coordinates, x first, so a Point must be
  // exactly that.
  static_assert(sizeof(Point) == 16);
  // The multiply takes signed 16-bit factors, so both sides must fit one; larger sides go to the
  // plain loop.
  if (map.width <= kMaxSide && map.height <= kMaxSide) {
    const auto w = static_cast<int16_t>(map.width), h = static_cast<int16_t>(map.height);
    const __m128i zero = _mm_setzero_si128();
    const __m128i scale = _mm_setr_epi16(w, 0, h, 0, w, 0, h, 0);
    // Row height - 1 - r is height + ~r.
    const __m128i flip = _mm_setr_epi32(0, -1, 0, -1);
    const __m128i rows = _mm_setr_epi32(0, map.height, 0, map.height);
    for (; i + 2 <= n; i += 2) {
      // Reads x0 y0 x1 y1 and puts a zero word after each, so that the pairwise multiply-and-add
      // leaves one plain product, coordinate times side, in each 32-bit lane.
      const __m128i words = _mm_unpacklo_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(ptsin + 2 * i)), zero);
      __m128i xy = _mm_madd_epi16(words, scale);
      // With width 640 and height 400, the point (16384, 16384) gives products 10485760 and
      // 6553600, which shift down to 320 and 200. The flip turns only the row, 200 to -201, and
      // adding the height makes it 199, which is 400 - 1 - 200.
      if constexpr (kPixels) xy = _mm_add_epi32(_mm_xor_si128(_mm_srai_epi32(xy, 15), flip), rows);
      // Interleaving each lane with its sign word widens it to 64 bits, so negative coordinates
      // stay negative.
      const __m128i sign = _mm_srai_epi32(xy, 31);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_unpacklo_epi32(xy, sign));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i + 1), _mm_unpackhi_epi32(xy, sign));
    }
  }
#endif
  for (; i < n; ++i) {
    if constexpr (kPixels) out[i] = map.pixel(ptsin[2 * i], ptsin[2 * i + 1]);
    else out[i] = map.scaled(ptsin[2 * i], ptsin[2 * i + 1]);
  }
}

}  // namespace

// settings is moved from first, so the other members read settings_. answers_ gets a Mapping of
// its own because map_ is filled only in the body.
RasterScreen::RasterScreen(Settings settings, std::string stroke_font_path, std::FILE* diagnostics)
    : settings_(std::move(settings)),
      diagnostics_(diagnostics),
      answers_(kScreenTraits, Mapping{settings_.width, settings_.height}, stroke_font_) {
  map_.width = settings_.width;
  map_.height = settings_.height;
  stroke_font_path_ = std::move(stroke_font_path);
}

// ---------------------------------------------------------------- workstation

void RasterScreen::open_workstation(const Request& q, Reply& r) {
  const int id = q.word(0);
  // A refused id changes nothing: a screen that is already open stays open with its raster.
  if (!answers_.traits().opens(id)) {
    r.result = -1;
    return;
  }
  // The reset below discards the old raster, so its unwritten changes are saved first.
  if (open_) write_picture(true);
  // The stroke font is read at the first open, not at start-up (and before
  // any shape points to it).
  if (!stroke_font_path_.empty()) {
    stroke_font_.load(stroke_font_path_);
    // Emptying the path makes this a single attempt, whatever load made of the file; later opens
    // skip it.
    stroke_font_path_.clear();
  }
  // Going through drawn() matters here: the render threads must be idle while the raster is set up
  // anew.
  drawn().reset(settings_.width, settings_.height);
  blitter_.attach();
  // A raster whose change count is still 0 counts as written, so opening and closing without
  // drawing gives no picture.
  written_ = 0;
  open_ = true;
  cursor_shown_ = false;
  answers_.open(q, r);
  if (view_ != nullptr && view_->open(surface_.width, surface_.height)) view_->show(surface_.picture(), true);
  // Comes after the view was opened, because the index is kept only if the view says it is open.
  keep_origins();
}

// Only a view lets anyone ask which line drew a pixel: without one (a batch,
// the render threads) no index is kept and nothing is marked.
void RasterScreen::keep_origins() {
  const bool keep = open_ && view_ != nullptr && view_->is_open() && origin_table_ != nullptr;
  if (keep) {
    // Starts afresh with no pixel owned, so changing the view or the table forgets the origins
    // recorded before.
    origins_.assign(surface_.pixels.size(), OriginTable::kNone);
  } else {
    origins_.clear();
    // clear alone would hold on to four bytes a pixel.
    origins_.shrink_to_fit();
  }
  // The blitter holds a bare pointer into origins_, so it must be told again whenever the vector
  // was refilled or freed.
  blitter_.keep_origins(keep ? origins_.data() : nullptr);
}

uint32_t RasterScreen::origin_at(PicturePoint at) const {
  if (origins_.empty() || at.x < 0 || at.y < 0 || at.x >= surface_.width || at.y >= surface_.height) {
    return OriginTable::kNone;
  }
  // Rows follow one another from the top: at width 640, the pixel x 3, y 2 is entry 1283.
  return origins_[static_cast<size_t>(at.y) * static_cast<size_t>(surface_.width) + static_cast<size_t>(at.x)];
}

void RasterScreen::close_workstation(const Request&, Reply&) {
  if (!open_) return;
  write_picture(true);
  open_ = false;
  if (view_ != nullptr) view_->close();
  // open_ is false by now, so this drops the index and the blitter's pointer to it.
  keep_origins();
}

void RasterScreen::clear_workstation(const Request&, Reply&) {
  if (!open_) return;
  // Waits for the shapes already pushed; otherwise a render thread could still paint an old one
  // over the cleared raster.
  Blitter& blitter = inline_blitter();
  blitter.set_origin(OriginTable::kNone);  // painted by nothing
  blitter.rect(0, 0, surface_.width, surface_.height, Coverage::kGap, Paint{});
  // Counted by hand, since clearing does not pass through finish_primitive.
  ++surface_.changes;
  show(false);
}

void RasterScreen::update_workstation(const Request&, Reply&) {
  if (!open_) return;
  write_picture(true);
  show(true);
}

void RasterScreen::hard_copy(const Request&, Reply&) {
  // Unlike update and close, a hard copy is written even if nothing changed since the last
  // picture.
  if (open_) write_picture(false);
}

void RasterScreen::place_graphic_cursor(const Request& q, Reply&) {
  // The cursor is kept beside the raster and never painted into it, so moving it makes no picture
  // due. Its place is remembered even without a view.
  cursor_ = map_.pixel(q.x(0), q.y(0));
  cursor_shown_ = true;
  if (view_ != nullptr)
    view_->set_crosshair(Crosshair::cursor, true, {static_cast<int>(cursor_.x), static_cast<int>(cursor_.y)});
}

void RasterScreen::remove_graphic_cursor(const Request&, Reply&) {
  cursor_shown_ = false;
  if (view_ != nullptr) view_->set_crosshair(Crosshair::cursor, false, {});
}

void RasterScreen::shut_down() {
  if (open_) write_picture(true);
  if (settings_.profile && diagnostics_ != nullptr) {
    // With the render threads, drawing overlaps the rest: "other" is then
    // what the interpreter's thread did besides drawing and writing, from its
    // own processor time.
    const RenderQueue::Totals& threads = queue_.totals();
    // A tick's length is measured over the whole run so far, so it is asked for once, here, and
    // used for all the tick counts.
    const double tick = profile_.clock.seconds_per_tick();
    // Kept apart from the threads' time because only this part was spent on the interpreter's own
    // processor time, from which it is subtracted below.
    const double inline_render = static_cast<double>(profile_.render_ticks) * tick;
    // A shape is counted either by the queue or by finish_primitive, never by both, so the two
    // sets of figures add up.
    profile_.primitives += threads.primitives;
    profile_.spans += threads.runs;
    profile_.pixels += threads.pixels;
    const double total = profile_.clock.seconds();
    // The queue reports the ticks of its busiest thread, not the sum: two threads busy for 2 s and
    // 3 s add 3 s.
    const double render = static_cast<double>(profile_.render_ticks + threads.ticks) * tick;
    const double encode = std::chrono::duration<double>(profile_.encode).count();
    timespec own{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &own);
    const double other = threads.primitives == 0 ? total - render - encode
                                                 : static_cast<double>(own.tv_sec) +
                                                       1e-9 * static_cast<double>(own.tv_nsec) - inline_render - encode;
    std::fprintf(diagnostics_,
                 "vel profile: total %.6f s, render %.6f s (%llu primitives), png %.6f s (%llu pictures), "
                 "other %.6f s; %llu spans, %llu pixels\n",
                 total, render, static_cast<unsigned long long>(profile_.primitives), encode,
                 static_cast<unsigned long long>(profile_.pictures), other,
                 static_cast<unsigned long long>(profile_.spans), static_cast<unsigned long long>(profile_.pixels));
  }
}

void RasterScreen::write_picture(bool only_when_changed) {
  const Surface& picture = drawn();
  if (only_when_changed && picture.changes == written_) return;
  const auto t0 = std::chrono::steady_clock::now();
  std::string error;
  if (png_.write(picture, settings_.output, error)) {
    // Set only on success, so after a failure the next update or close tries again even if nothing
    // more was drawn.
    written_ = surface_.changes;
    write_failure_.succeeded();
  } else {
    write_failure_.failed(diagnostics_, "the picture", error);
  }
  // A failed attempt is counted too, in time and in number.
  if (settings_.profile) {
    profile_.encode += std::chrono::steady_clock::now() - t0;
    ++profile_.pictures;
  }
}

// ---------------------------------------------------------------- stages

void RasterScreen::begin_primitive() {
  // A shape the render threads draw is timed there.
  if (!queue_.started()) begin_inline_drawing();
}

void RasterScreen::begin_inline_drawing() {
  // finish_primitive subtracts this start, so each drawing done on this thread must set it first.
  if (settings_.profile) primitive_start_ = ProfileClock::ticks();
}

// With a view the shape is painted here at once. Without one it is offered to the queue, which
// declines while the picture is still short, when it has no threads, or when the record would
// exceed a quarter of a ring; a declined shape is painted here as well.
template <class Shape>
void RasterScreen::draw(const Shape& shape, const Paint& paint) {
  // Asked before push, which may itself start the threads. False here with a successful push
  // therefore marks the one shape that started them, when this thread's blitter can be released.
  const bool threaded = queue_.started();
  if (view_ == nullptr && queue_.push(shape, paint)) {
    if (!threaded) blitter_.release();  // the render threads keep their own
    ++surface_.changes;
    return;
  }
  // The wait inside keeps the drawing order: a shape painted here lands on top of those pushed
  // before it.
  Blitter& blitter = inline_blitter();
  // begin_primitive left the clock alone because the threads run. Starting it only now keeps the
  // wait for them out of the drawing time.
  if (threaded) begin_inline_drawing();
  if (origin_table_ != nullptr) blitter.set_origin(origin_table_->current());
  finish_primitive(blitter.draw(shape, paint, spans_));
}

void RasterScreen::finish_primitive(Blitter::Written written) {
  ++surface_.changes;
  show(false);
  if (settings_.profile) {
    profile_.spans += written.runs;
    profile_.pixels += written.pixels;
    profile_.render_ticks += ProfileClock::ticks() - primitive_start_;
    ++profile_.primitives;
  }
}

Paint RasterScreen::line_paint() const { return Paint{static_cast<uint8_t>(attr_.line_color), attr_.mode, nullptr}; }

Paint RasterScreen::fill_paint() const {
  // Must agree with interior_coverage: the interiors that have a tile, 2 and 3, are the ones
  // covered as kPattern.
  const Tile* tile = attr_.interior == 2   ? &pattern_tile(attr_.style)
                     : attr_.interior == 3 ? &hatch_tile(attr_.style)
                                           : nullptr;
  return Paint{static_cast<uint8_t>(attr_.fill_color), attr_.mode, tile};
}

// Hollow interiors are all gap (the background in replace mode), with the
// outline in the fill colour.
Coverage RasterScreen::interior_coverage() const {
  // Values other than 1 to 3 are filled as hollow, but the callers add the outline only for 0.
  switch (attr_.interior) {
    case 1: return Coverage::kInk;
    case 2:
    case 3: return Coverage::kPattern;
    default: return Coverage::kGap;
  }
}

// ---------------------------------------------------------------- primitives

void RasterScreen::polyline(const Request& q, Reply&) {
  if (!open_) return;
  begin_primitive();
  const size_t n = q.point_count();
  pixel_points_.resize(n);
  map_points<true>(map_, q.ptsin.data(), n, pixel_points_.data());
  // The shape merely points into pixel_points_. push copies the points into the rings, so the next
  // primitive may reuse the vector before this one is drawn.
  draw(PolylineShape{pixel_points_.data(), n, Pen{attr_.line_width, line_type_mask(attr_.line_type)}}, line_paint());
}

void RasterScreen::polymarker(const Request& q, Reply&) {
  if (!open_) return;
  begin_primitive();
  const size_t n = q.point_count();
  pixel_points_.resize(n);
  for (size_t i = 0; i < n; ++i) pixel_points_[i] = map_.pixel(q.x(i), q.y(i));
  draw(MarkersShape{pixel_points_.data(), n, attr_.marker_type, attr_.marker_height},
       Paint{static_cast<uint8_t>(attr_.marker_color), attr_.mode, nullptr});
}

// The text stage: a string at a point in the selected font, as its shape and
// paint, handed to f.
template <class F>
void RasterScreen::text_shape(const int16_t* codes, size_t n, PixelPoint origin, F&& f) {
  // The two fonts give shapes of different types, so the result is handed to f, called once,
  // instead of being returned; draw_text and echo share the choice this way.
  const Paint paint{static_cast<uint8_t>(attr_.text_color), attr_.mode, nullptr};
  const AttributeAnswers& a = answers_;
  // The bitmap font turns only in whole steps of 900: a direction of 1800 becomes 2, and 1350 is
  // cut down to 1.
  if (a.stroke_font_selected())
    f(StrokeTextShape{&stroke_font_, codes, n, origin, a.stroke_height(), a.selected_direction()}, paint);
  else f(BitmapTextShape{codes, n, origin, a.bitmap_scale(), a.selected_direction() / 900}, paint);
}

void RasterScreen::draw_text(const Request& q, const int16_t* codes, size_t n) {
  if (!open_) return;
  begin_primitive();
  text_shape(codes, n, map_.pixel(q.x(0), q.y(0)), [&](const auto& shape, const Paint& paint) { draw(shape, paint); });
}

Picture RasterScreen::echo(std::span<const unsigned char> text, int16_t x, int16_t y) {
  if (!open_) return {};
  const Surface& raster = drawn();
  // Compared before the copy, which overwrites the old size.
  const bool resized = echo_surface_.width != raster.width || echo_surface_.height != raster.height;
  // A fresh copy each time removes the previous echo and leaves the real raster and its change
  // count alone.
  echo_surface_ = raster;
  if (resized) echo_blitter_.attach();
  int16_t codes[kEchoCharacters];
  // Characters beyond the 132nd are dropped. The bytes are unsigned, so codes from 128 to 255 stay
  // positive.
  const size_t n = std::min(text.size(), std::size(codes));
  for (size_t i = 0; i < n; ++i) codes[i] = text[i];
  // Goes straight to the echo's blitter rather than through draw, so an echo is not queued,
  // counted or profiled.
  text_shape(codes, n, map_.pixel(x, y),
             [&](const auto& shape, const Paint& paint) { echo_blitter_.draw(shape, paint, spans_); });
  return echo_surface_.picture();
}

void RasterScreen::text(const Request& q, Reply&) { draw_text(q, q.intin.data(), q.intin.size()); }

void RasterScreen::graphic_characters(const Request& q, Reply&) { draw_text(q, q.intin.data(), q.intin.size()); }

void RasterScreen::fill_area(const Request& q, Reply&) {
  if (!open_) return;
  begin_primitive();
  const size_t n = q.point_count();
  scaled_points_.resize(n);
  // The interior uses scaled points, which keep the fraction of a pixel and count upward; the
  // outline below uses whole pixels with rows counted downward.
  map_points<false>(map_, q.ptsin.data(), n, scaled_points_.data());
  PolygonShape shape{scaled_points_.data(), n, interior_coverage(), &polygon_scratch_};
  if (attr_.interior == 0 && n >= 2) {
    // The outline closes at its first point.
    pixel_points_.resize(n + 1);
    map_points<true>(map_, q.ptsin.data(), n, pixel_points_.data());
    pixel_points_[n] = pixel_points_[0];
    // Taken only after the vector has its full size, since growing it could move the points.
    shape.outline = pixel_points_.data();
    shape.outline_n = pixel_points_.size();
  }
  draw(shape, fill_paint());
}

void RasterScreen::cell_array(const Request& q, Reply&) {
  if (!open_) return;
  // A cell array is never queued. It waits for the pending shapes here, and the clock starts
  // afterwards, so the wait is not counted as drawing.
  Blitter& blitter = inline_blitter();
  begin_inline_drawing();
  CellGrid grid;
  grid.colors = q.intin.data();
  grid.count = q.intin.size();
  grid.row_length = q.contrl[5];
  grid.columns = q.contrl[6];
  grid.rows = q.contrl[7];
  const int op = q.contrl[8];
  // An operation outside 1 to 4 falls back to the current writing mode.
  const WritingMode mode = op >= 1 && op <= 4 ? static_cast<WritingMode>(op) : attr_.mode;
  const PixelPoint a = map_.pixel(q.x(0), q.y(0)), b = map_.pixel(q.x(1), q.y(1));
  if (origin_table_ != nullptr) blitter.set_origin(origin_table_->current());
  draw_cell_array(blitter, surface_, grid, a.x, a.y, b.x, b.y, mode, scratch_);
  // Empty counts: a cell array adds its time, one primitive and one change to the totals, but no
  // spans or pixels.
  finish_primitive({});
}

void RasterScreen::bar(const Request& q, Reply&) {
  if (!open_) return;
  begin_primitive();
  const PixelPoint a = map_.pixel(q.x(0), q.y(0)), b = map_.pixel(q.x(1), q.y(1));
  draw(RectangleShape{a.x, a.y, b.x, b.y, interior_coverage(), attr_.interior == 0}, fill_paint());
}

void RasterScreen::circle(const Request& q, Reply&) {
  if (!open_) return;
  begin_primitive();
  // The radius travels as the x of the third point, in x units.
  draw(DiscShape{map_.pixel(q.x(0), q.y(0)), map_.x_pixels(q.x(2)), interior_coverage(), attr_.interior == 0},
       fill_paint());
}

// The arc of the request (centre in point 0, radius as the x of point 3,
// angles in INTIN words 0 and 1, tenths of a degree counter-clockwise from
// east; equal angles give the whole circle) as pixel points, or as scaled
// points from the centre of the centre pixel.
void RasterScreen::arc_points(const Request& q, bool scaled) {
  const PixelPoint c = map_.pixel(q.x(0), q.y(0));
  const int64_t radius = map_.x_pixels(q.x(3));
  // The remainder of a negative number is negative in C++, hence the second round: -900 becomes
  // 2700.
  const int start = ((q.word(0) % 3600) + 3600) % 3600;
  int sweep = ((q.word(1) % 3600) + 3600) % 3600 - start;
  // From 2700 to 900 the difference is -1800, so the sweep is 1800 through east; equal angles give
  // 0 and so 3600.
  if (sweep <= 0) sweep += 3600;
  const double a0 = start * std::numbers::pi / 1800.0, da = sweep * std::numbers::pi / 1800.0;
  const int sides = arc_sides(da, radius);
  pixel_points_.clear();
  scaled_points_.clear();
  // Half a pixel is added to reach the pixel's centre. Rows count upward here, so the sine is
  // added for scaled points and subtracted for pixel points.
  const ScaledPoint sc{c.x * kScale + kScale / 2, map_.row_of_up(c.y) * kScale + kScale / 2};
  // Both ends are included, giving sides + 1 points. Each angle is worked out from i, so rounding
  // does not build up along the arc.
  for (int i = 0; i <= sides; ++i) {
    const double a = a0 + da * i / sides;
    if (scaled) {
      const double r = static_cast<double>(radius * kScale);
      scaled_points_.push_back({sc.x + std::llround(r * std::cos(a)), sc.u + std::llround(r * std::sin(a))});
    } else {
      pixel_points_.push_back({c.x + std::llround(radius * std::cos(a)), c.y - std::llround(radius * std::sin(a))});
    }
  }
  // The centre comes last and makes the arc a slice when the polygon closes.
  if (scaled) scaled_points_.push_back(sc);
}

void RasterScreen::arc(const Request& q, Reply&) {
  if (!open_) return;
  begin_primitive();
  arc_points(q, false);
  draw(PolylineShape{pixel_points_.data(), pixel_points_.size(),
                     Pen{attr_.line_width, line_type_mask(attr_.line_type)}},
       line_paint());
}

void RasterScreen::pie_slice(const Request& q, Reply&) {
  if (!open_) return;
  begin_primitive();
  arc_points(q, true);
  PolygonShape shape{scaled_points_.data(), scaled_points_.size(), interior_coverage(), &polygon_scratch_};
  if (attr_.interior == 0) {
    arc_points(q, false);
    const PixelPoint c = map_.pixel(q.x(0), q.y(0));
    // The centre goes at both ends, so the outline runs from the centre along one edge, round the
    // arc and back.
    pixel_points_.push_back(c);
    pixel_points_.insert(pixel_points_.begin(), c);
    shape.outline = pixel_points_.data();
    shape.outline_n = pixel_points_.size();
  }
  draw(shape, fill_paint());
}

// ---------------------------------------------------------------- colours

void RasterScreen::set_color_representation(const Request& q, Reply&) {
  const int i = q.word(0);
  if (i < 0 || i >= kColors) return;
  // Out-of-range intensities are pulled in, not refused: 1200 is stored as 1000 and -5 as 0.
  auto clamp = [](int v) { return static_cast<int16_t>(std::clamp(v, 0, 1000)); };
  // The pixels hold indices, so this also recolours what is already drawn, with no need to paint
  // it again.
  surface_.set_color(i, {clamp(q.word(1)), clamp(q.word(2)), clamp(q.word(3))});
  show(false);
}

// Flag 0: the values as set; otherwise as realized in the picture.
void RasterScreen::inquire_color_representation(const Request& q, Reply& r) {
  const int i = q.word(0);
  if (i < 0 || i >= kColors) {
    // A bad index is answered with the single word -1; a good one with four words, the index
    // first.
    r.word(-1);
    return;
  }
  // While the screen is closed, the default colours are reported.
  const Rgb1000 c = open_ ? surface_.palette[i] : kDefaultPalette[i];
  r.word(static_cast<int16_t>(i));
  if (q.word(1) == 0) {
    r.word(c.r);
    r.word(c.g);
    r.word(c.b);
  } else {
    // Going to the picture's level and back shows the rounding, so the answer can differ slightly
    // from the value set.
    r.word(thousandths_from_level(level_from_thousandths(c.r)));
    r.word(thousandths_from_level(level_from_thousandths(c.g)));
    r.word(thousandths_from_level(level_from_thousandths(c.b)));
  }
}

}  // namespace vel::driver::raster
