// The printer and the metafile: one workstation over a document written as
// it is drawn, the screen's mapping and attribute rules, and the screen's
// looks as vector objects (stages.hpp).
#include "driver/vector/vector_workstation.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <new>
#include <numbers>
#include <vector>

#include "driver/looks/arc_steps.hpp"
#include "driver/looks/attribute_answers.hpp"
#include "driver/looks/bitmap_font.hpp"
#include "driver/looks/marker_shapes.hpp"
#include "driver/looks/mapping.hpp"
#include "driver/looks/palette.hpp"
#include "driver/looks/patterns.hpp"
#include "driver/vector/cell_slots.hpp"
#include "driver/vector/document.hpp"
#include "driver/vector/page.hpp"
#include "driver/vector/stages.hpp"
#include "platform/program_exit.hpp"
#include "platform/write_failure.hpp"

namespace vel::driver::vector {

using namespace looks;  // the vocabulary every workstation draws in
namespace {

using looks::WritingMode;

// What sets the two devices apart.
struct Device {
  int first_id, last_id;
  Format format;
  const char* extension;
  const char* what;  // what cannot be written, in the message that says so
  bool paged;        // cle ends the page and starts the next; else it starts the picture anew
};
constexpr Device kPrinter{kFirstPrinterId, kLastPrinterId, Format::kPdf, ".pdf", "the printer's page", true};
constexpr Device kMetafile{kFirstMetafileId, kLastMetafileId, Format::kSvg, ".svg", "the metafile's picture", false};

constexpr double kPen = 1.0;          // pixels: outlines, markers, stroke text
constexpr double kHair = 1.0 / 1024;  // pixels
// The dashes in a segment from which it is drawn as one dashed stroke.
constexpr int kDashedRuns = 8;

// How paper answers otherwise than the screen: of a stated size, with line
// widths of every pixel count, output only. It keeps what is laid on it and
// cannot read it back: XOR and reverse transparent, which depend on what is
// underneath, draw as replace.
DeviceTraits paper_traits(const Device& device, const PageSize& page) {
  return {.first_id = device.first_id,
          .last_id = device.last_id,
          .precisely_scaled = true,
          .micrometres_per_pixel = static_cast<int16_t>(page.micrometres_per_pixel),
          .odd_line_widths = false,
          .modes = static_cast<uint8_t>(mode_bit(WritingMode::kReplace) | mode_bit(WritingMode::kTransparent)),
          .locators = 0,
          .valuators = 0,
          .choices = 0,
          .strings = 0};
}

class VectorWorkstation final : public Workstation {
 public:
  VectorWorkstation(const Device& device, const driver::Settings& settings, std::FILE* diagnostics,
                    std::string stroke_font_path)
      : device_(device),
        diagnostics_(diagnostics),
        page_(page_size(settings.width, settings.height)),
        path_(settings.exact_output ? settings.output : output_path(settings.output, device.extension)),
        font_path_(std::move(stroke_font_path)),
        answers_(paper_traits(device, page_), looks::Mapping{settings.width, settings.height}, font_) {
    map_.width = settings.width;
    map_.height = settings.height;
  }

  void open_workstation(const Request&, Reply&) override;
  void close_workstation(const Request&, Reply&) override;
  void clear_workstation(const Request&, Reply&) override;
  void update_workstation(const Request&, Reply&) override {
    if (open_) write_file(true);
  }

  void polyline(const Request&, Reply&) override;
  void polymarker(const Request&, Reply&) override;
  void text(const Request& q, Reply&) override { draw_text(q); }
  void fill_area(const Request&, Reply&) override;
  void cell_array(const Request&, Reply&) override;
  void bar(const Request&, Reply&) override;
  void arc(const Request&, Reply&) override;
  void pie_slice(const Request&, Reply&) override;
  void circle(const Request&, Reply&) override;
  void graphic_characters(const Request& q, Reply&) override { draw_text(q); }

  AttributeAnswers& attributes() override { return answers_; }
  void set_color_representation(const Request&, Reply&) override;
  void inquire_color_representation(const Request&, Reply&) override;

  // A hard copy writes the file at once; paper shows no cursor.
  void hard_copy(const Request&, Reply&) override {
    if (open_) write_file(false);
  }
  void place_graphic_cursor(const Request&, Reply&) override {}
  void remove_graphic_cursor(const Request&, Reply&) override {}
  void shut_down() override {
    if (open_) write_file(true);
  }
  void unwritten_outputs(std::vector<std::string>& paths) const override {
    if (write_failure_.failed_last()) paths.push_back(path_);
  }

 private:
  void write_file(bool only_when_changed);
  void draw_text(const Request& q);

  // The stages of every primitive: begin with an empty path, build and
  // paint it, finish by counting the change. Running out of memory anywhere
  // in them ends the program (see out_of_memory).
  template <typename F>
  void draw(F&& build_and_paint) {
    if (broken_) return;
    try {
      shape_.clear();
      build_and_paint(shape_);
    } catch (const std::bad_alloc&) {
      out_of_memory();
    }
    drawn_ = true;
    ++changes_;
  }
  [[noreturn]] void out_of_memory();
  // A line with the line attributes, the line type measured in the screen's
  // steps, its gaps painted by replace in the background colour first: not
  // under a polyline's segments and joints that are ink all through, which
  // the ink covers exactly. A polyline's segments that hold many dashes go as
  // dashed strokes, each far shorter than its dashes one by one.
  template <typename Line>
  void stroke_line(Path& path, Line& line) {
    const double width = static_cast<double>(attr_.line_width);
    auto paint = [&](uint16_t mask, uint16_t joints, int colour) {
      add_line_type(path, line, mask);
      if (Line::kFilled) document_->fill(path, Rule::kNonzero, rgb(colour));
      else document_->stroke(path, Pen{width, false}, rgb(colour));
      path.clear();
      document_->dashes(dashed_.data(), dashed_.size(), mask, rgb(colour));
      line.add_joints(path, joints);
      document_->stroke(path, Pen{width, true}, rgb(colour));
      path.clear();
    };
    const uint16_t mask = looks::line_type_mask(attr_.line_type);
    dashed_.clear();
    if (mask != 0xFFFF && replace()) {
      if constexpr (Line::kFilled) line.take_inked(mask);
      paint(0xFFFF, static_cast<uint16_t>(~mask), 0);
      if constexpr (Line::kFilled) line.give_back();
    }
    if constexpr (Line::kFilled) line.take_dashed(mask, kDashedRuns, dashed_);
    paint(mask, mask, attr_.line_color);
  }
  // A line that is one point: a square of the line's width.
  void stroke_point(Path& path, Point p) {
    const double w = static_cast<double>(attr_.line_width);
    path.rectangle(p.x - w / 2, p.y - w / 2, w, w);
    document_->fill(path, Rule::kNonzero, rgb(attr_.line_color));
  }
  void fill_interior(Path& path);
  void outline(Path& path) { document_->stroke(path, Pen{kPen, true}, rgb(attr_.fill_color)); }

  Rgb1000 rgb(int index) const { return palette_[static_cast<size_t>(looks::select_color(index))]; }
  bool replace() const { return attr_.mode == WritingMode::kReplace; }

  // Points as the screen maps them: onto the centre of the pixel whose cell
  // holds them, or exactly (the corners of filled areas).
  Point centre(int16_t x, int16_t y) const {
    const looks::PixelPoint p = map_.pixel(x, y);
    return {static_cast<double>(p.x) + 0.5, static_cast<double>(p.y) + 0.5};
  }
  Box page_box() const { return {0, 0, static_cast<double>(map_.width), static_cast<double>(map_.height)}; }
  Point exact(int16_t x, int16_t y) const {
    return {x * (map_.width / 32768.0), map_.height - y * (map_.height / 32768.0)};
  }

  // The arc of a request: centre in point 0, radius as the x of point 3,
  // angles in INTIN words 0 and 1 (tenths of a degree counter-clockwise from
  // east; equal angles are the whole circle), as the screen reads them.
  struct ArcSpec {
    Point centre;
    int64_t radius;       // pixels
    double start, sweep;  // radians
    bool whole;
  };
  ArcSpec arc_of(const Request& q) const;

  const Device& device_;
  std::FILE* diagnostics_;
  looks::Mapping map_;
  PageSize page_;
  std::unique_ptr<Document> document_;  // from the first open
  std::string path_;
  std::string font_path_;  // still to be read
  looks::StrokeFont font_;
  AttributeAnswers answers_;
  const looks::Attributes& attr_ = answers_.current();  // what the drawing reads
  std::array<looks::Rgb1000, looks::kColors> palette_ = looks::kDefaultPalette;
  bool open_ = false;
  bool drawn_ = false;  // something is on the current page
  uint64_t changes_ = 0, written_ = 0;
  platform::WriteFailure write_failure_;
  bool broken_ = false;  // out of memory: nothing more is drawn or written

  // Scratch kept between primitives.
  Path shape_;
  std::vector<PlacedGlyph> glyphs_;
  std::vector<Point> points_;
  PolylineSteps steps_;
  ArcSteps arc_steps_;
  std::vector<int8_t> cells_;
  std::vector<DashedSegment> dashed_;
};

// ---------------------------------------------------------------- workstation

void VectorWorkstation::open_workstation(const Request& q, Reply& r) {
  const int id = q.word(0);
  if (!answers_.traits().opens(id)) {
    r.result = -1;
    return;
  }
  if (broken_) {
    r.result = -1;
    return;
  }
  if (open_) write_file(true);
  if (!font_path_.empty()) {
    font_.load(font_path_);
    font_path_.clear();
  }
  try {
    if (document_) document_->restart();
    else document_ = Document::make(device_.format, page_, path_);
  } catch (const std::bad_alloc&) {
    out_of_memory();
  }
  palette_ = looks::kDefaultPalette;
  open_ = true;
  drawn_ = false;
  ++changes_;  // even a blank page is written
  answers_.open(q, r);
}

void VectorWorkstation::close_workstation(const Request&, Reply&) {
  if (!open_) return;
  write_file(true);
  open_ = false;
}

// A page with nothing on it stays: clearing it again gives no blank sheet.
void VectorWorkstation::clear_workstation(const Request&, Reply&) {
  if (!open_ || !drawn_) return;
  if (device_.paged) document_->next_page(palette_[0]);
  else document_->restart();
  drawn_ = false;
  ++changes_;
}

void VectorWorkstation::write_file(bool only_when_changed) {
  if (broken_ || (only_when_changed && changes_ == written_)) return;
  std::string error;
  bool written = false;
  try {
    written = document_->write(path_, palette_[0], error);
  } catch (const std::bad_alloc&) {
    out_of_memory();
  }
  if (written) {
    written_ = changes_;
    write_failure_.succeeded();
  } else {
    write_failure_.failed(diagnostics_, device_.what, path_, error);
  }
}

// ---------------------------------------------------------------- stages

// Said once; the files already written stay as they are, and the one being
// drawn is not written half.
void VectorWorkstation::out_of_memory() {
  broken_ = true;
  open_ = false;
  if (diagnostics_ != nullptr) std::fprintf(diagnostics_, "vel: out of memory drawing %s\n", device_.what);
  throw ProgramExit{kOutOfMemoryStatus};
}

// ---------------------------------------------------------------- stages

// The path's even-odd interior with the fill attributes; what the interior
// leaves (all of a hollow one, the gaps of a pattern or hatch) replace paints
// in the background colour.
void VectorWorkstation::fill_interior(Path& path) {
  switch (attr_.interior) {
    case 1: document_->fill(path, Rule::kEvenOdd, rgb(attr_.fill_color)); break;
    case 2:
    case 3:
      document_->fill(path, Rule::kEvenOdd,
                      Design{attr_.interior == 3, attr_.style, rgb(attr_.fill_color), replace(), rgb(0)});
      break;
    default:
      if (replace()) document_->fill(path, Rule::kEvenOdd, rgb(0));
      break;
  }
  path.clear();
}

// ---------------------------------------------------------------- primitives

void VectorWorkstation::polyline(const Request& q, Reply&) {
  const size_t n = q.point_count();
  if (!open_ || n < 2) return;
  draw([&](Path& path) {
    points_.resize(n);
    for (size_t i = 0; i < n; ++i) points_[i] = centre(q.x(i), q.y(i));
    steps_.set(points_.data(), n, attr_.line_width, page_box());
    if (steps_.any()) stroke_line(path, steps_);
    else stroke_point(path, points_[0]);
  });
}

void VectorWorkstation::polymarker(const Request& q, Reply&) {
  const size_t n = q.point_count();
  if (!open_ || n == 0) return;
  draw([&](Path& path) {
    const bool dot = attr_.marker_type == 1 || attr_.marker_height <= 1;
    const double reach = dot ? 1 : static_cast<double>(attr_.marker_height) / 2 + 1;
    for (size_t i = 0; i < n; ++i) {
      const Point c = centre(q.x(i), q.y(i));
      if (c.x < -reach || c.y < -reach || c.x > map_.width + reach || c.y > map_.height + reach) continue;
      if (dot) path.rectangle(c.x - 0.5, c.y - 0.5, 1, 1);
      else add_marker(path, attr_.marker_type, c, static_cast<double>(attr_.marker_height));
    }
    if (dot) document_->fill(path, Rule::kNonzero, rgb(attr_.marker_color));
    else document_->stroke(path, Pen{kPen, true}, rgb(attr_.marker_color));
  });
}

void VectorWorkstation::draw_text(const Request& q) {
  const size_t n = q.intin.size();
  if (!open_ || n == 0) return;
  draw([&](Path& path) {
    const Point o = centre(q.x(0), q.y(0));
    const AttributeAnswers& a = answers_;
    if (a.stroke_font_selected()) {
      add_stroke_text(path, font_, q.intin.data(), n, o, static_cast<double>(a.stroke_height()), a.selected_direction(),
                      page_box());
      document_->stroke(path, Pen{kPen, true}, rgb(attr_.text_color));
      return;
    }
    const int quarter = a.selected_direction() / 900;
    if (replace()) {
      add_bitmap_cells(path, n, o, a.bitmap_scale(), quarter, page_box());
      document_->fill(path, Rule::kNonzero, rgb(0));
    }
    glyphs_.resize(n);
    const size_t placed = place_bitmap_glyphs(q.intin.data(), n, o, a.bitmap_scale(), quarter, page_box(),
                                              glyphs_.data());
    document_->glyphs(glyphs_.data(), placed, rgb(attr_.text_color));
  });
}

void VectorWorkstation::fill_area(const Request& q, Reply&) {
  const size_t n = q.point_count();
  if (!open_ || n < 2) return;
  draw([&](Path& path) {
    if (n >= 3) {
      for (size_t i = 0; i < n; ++i) path.line_to(exact(q.x(i), q.y(i)));
      path.close();
      fill_interior(path);
    }
    if (attr_.interior == 0) {
      for (size_t i = 0; i < n; ++i) path.line_to(centre(q.x(i), q.y(i)));
      path.close();
      outline(path);
    }
  });
}

void VectorWorkstation::bar(const Request& q, Reply&) {
  if (!open_) return;
  const looks::PixelPoint a = map_.pixel(q.x(0), q.y(0)), b = map_.pixel(q.x(1), q.y(1));
  // The pixels [x0, x1) x [y0, y1), corners included as on the screen.
  const double x0 = static_cast<double>(std::min(a.x, b.x)), x1 = static_cast<double>(std::max(a.x, b.x) + 1);
  const double y0 = static_cast<double>(std::min(a.y, b.y)), y1 = static_cast<double>(std::max(a.y, b.y) + 1);
  draw([&](Path& path) {
    const bool hollow = attr_.interior == 0;
    if (hollow && (x1 - x0 <= 2 || y1 - y0 <= 2)) {  // all rim
      path.rectangle(x0, y0, x1 - x0, y1 - y0);
      document_->fill(path, Rule::kNonzero, rgb(attr_.fill_color));
      return;
    }
    // A hair inside the pixels' edges: a viewer that rounds a rectangular
    // clip outwards (as some do for patterns and hatches) would otherwise take
    // in the row beyond when the edge lands a rounding error short of it.
    path.rectangle(x0 + kHair, y0 + kHair, x1 - x0 - 2 * kHair, y1 - y0 - 2 * kHair);
    fill_interior(path);
    if (hollow) {
      path.rectangle(x0 + 0.5, y0 + 0.5, x1 - x0 - 1, y1 - y0 - 1);
      outline(path);
    }
  });
}

// The radius travels as the x of the third point, in x units. The screen's
// disc holds the pixels whose centres lie within about half a pixel past
// the radius, and its rim is the ring of pixels at the radius.
void VectorWorkstation::circle(const Request& q, Reply&) {
  if (!open_) return;
  const Point c = centre(q.x(0), q.y(0));
  const double radius = static_cast<double>(map_.x_pixels(q.x(2)));
  draw([&](Path& path) {
    path.arc(c, radius + 0.5, 0, 2 * std::numbers::pi);
    if (attr_.interior == 0 && radius < 1) {  // all rim
      document_->fill(path, Rule::kNonzero, rgb(attr_.fill_color));
      return;
    }
    fill_interior(path);
    if (attr_.interior == 0) {
      path.arc(c, radius, 0, 2 * std::numbers::pi);
      outline(path);
    }
  });
}

VectorWorkstation::ArcSpec VectorWorkstation::arc_of(const Request& q) const {
  const int start = ((q.word(0) % 3600) + 3600) % 3600;
  int sweep = ((q.word(1) % 3600) + 3600) % 3600 - start;
  if (sweep <= 0) sweep += 3600;
  return {centre(q.x(0), q.y(0)), map_.x_pixels(q.x(3)), start * std::numbers::pi / 1800.0,
          sweep * std::numbers::pi / 1800.0, sweep == 3600};
}

void VectorWorkstation::arc(const Request& q, Reply&) {
  if (!open_) return;
  const ArcSpec a = arc_of(q);
  draw([&](Path& path) {
    arc_steps_.set(a.centre, a.radius, a.start, a.sweep, a.whole);
    if (arc_steps_.steps() == 0) stroke_point(path, a.centre);  // its chords all one pixel
    else stroke_line(path, arc_steps_);
  });
}

void VectorWorkstation::pie_slice(const Request& q, Reply&) {
  if (!open_) return;
  const ArcSpec a = arc_of(q);
  draw([&](Path& path) {
    auto slice = [&] {
      path.move_to(a.centre);
      path.arc(a.centre, static_cast<double>(a.radius), -a.start, -(a.start + a.sweep), true);
      path.close();
    };
    slice();
    fill_interior(path);
    if (attr_.interior == 0) {
      slice();
      outline(path);
    }
  });
}

// The grid of colour indices over the pixels between the two corners, the
// first row at the top. Its cells are all ink, so every writing mode paper
// has draws it alike.
void VectorWorkstation::cell_array(const Request& q, Reply&) {
  const int64_t columns = q.contrl[6], rows = q.contrl[7];
  const int64_t count = static_cast<int64_t>(q.intin.size());
  if (!open_ || columns <= 0 || rows <= 0 || count == 0) return;
  const int64_t stride = q.contrl[5] > 0 ? q.contrl[5] : columns;
  const looks::PixelPoint a = map_.pixel(q.x(0), q.y(0)), b = map_.pixel(q.x(1), q.y(1));
  // Cell (row, column) is entry row * stride + column: only the first rows
  // and columns can hold one of the count entries.
  const CellSlots xs = cell_slots(a.x, b.x, columns, map_.width, std::min(columns, count));
  const CellSlots ys = cell_slots(a.y, b.y, rows, map_.height, std::min(rows, (count - 1) / stride + 1));
  if (xs.count == 0 || ys.count == 0) return;
  draw([&](Path&) {
    cells_.resize(static_cast<size_t>(xs.count * ys.count));
    for (int64_t j = 0; j < ys.count; ++j)
      for (int64_t i = 0; i < xs.count; ++i) {
        const int64_t index = ys.cell(j) * stride + xs.cell(i);
        cells_[static_cast<size_t>(j * xs.count + i)] = static_cast<int8_t>(
            index < count ? looks::select_color(q.intin[static_cast<size_t>(index)]) : -1);
      }
    document_->cells({cells_.data(), xs.count, ys.count, {xs.origin, ys.origin}, {xs.step, ys.step}}, palette_.data());
  });
}

// ---------------------------------------------------------------- colours

// A colour applies to what is drawn after it: paper cannot change ink laid
// down. The background is colour 0 as the page ends.
void VectorWorkstation::set_color_representation(const Request& q, Reply&) {
  const int i = q.word(0);
  if (i < 0 || i >= looks::kColors) return;
  auto clamp = [](int v) { return static_cast<int16_t>(std::clamp(v, 0, 1000)); };
  palette_[static_cast<size_t>(i)] = {clamp(q.word(1)), clamp(q.word(2)), clamp(q.word(3))};
  if (open_ && i == 0) ++changes_;
}

// The file holds each colour as set, so the realized value is the value set.
void VectorWorkstation::inquire_color_representation(const Request& q, Reply& r) {
  const int i = q.word(0);
  if (i < 0 || i >= looks::kColors) {
    r.word(-1);
    return;
  }
  const looks::Rgb1000 c = open_ ? palette_[static_cast<size_t>(i)] : looks::kDefaultPalette[static_cast<size_t>(i)];
  r.word(static_cast<int16_t>(i));
  r.word(c.r);
  r.word(c.g);
  r.word(c.b);
}

}  // namespace

std::unique_ptr<Workstation> make_printer(const driver::Settings& screen, std::FILE* diagnostics,
                                          std::string stroke_font_path) {
  return std::make_unique<VectorWorkstation>(kPrinter, screen, diagnostics, std::move(stroke_font_path));
}

std::unique_ptr<Workstation> make_metafile(const driver::Settings& screen, std::FILE* diagnostics,
                                           std::string stroke_font_path) {
  return std::make_unique<VectorWorkstation>(kMetafile, screen, diagnostics, std::move(stroke_font_path));
}

}  // namespace vel::driver::vector
