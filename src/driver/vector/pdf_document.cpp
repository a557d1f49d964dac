// The printer's file: a PDF document of pages (see document.hpp).
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <map>
#include <new>
#include <string>
#include <vector>

#include "driver/looks/patterns.hpp"
#include "driver/vector/document_text.hpp"
#include "driver/vector/spool.hpp"
#include "driver/vector/stages.hpp"
#include "platform/replacing_file.hpp"
#include "platform/write_all.hpp"

namespace vel::driver::vector {

namespace {

// The document's objects: 1 the catalog, 2 the page tree and 3 the one
// resource dictionary every page shares, all three written anew at the end of
// each file; then each page's object and its background's stream, numbered
// when the page starts and written when it ends (until then at the end of
// each file), and the content streams, designs, glyphs and images, written
// once into the spool as they come. A page's content is a list of streams:
// its background (which also sets up page pixels, y down), then the content
// drawn, cut into another stream where a design, glyph or image had to be
// written out between, or the file was written.
class PdfDocument final : public Document {
 public:
  PdfDocument(PageSize size, const std::string& target) : size_(size), spool_(target) {
    text_.reserve(2 * kGathered);
    // Level 3: on the benchmark's mixed page, a third of the default level's
    // time for a file an eighth larger.
    if (deflateInit(&z_, 3) != Z_OK) throw std::bad_alloc();
    start();
  }
  ~PdfDocument() override { deflateEnd(&z_); }

  void restart() override { start(); }
  void next_page(Rgb1000 background) override {
    end_segment();
    std::string& out = scratch_;
    out.clear();
    put_page(out, spool_.size(), background);
    spool_.put(out);
    kids_.push_back(page_object_);
    start_page();
  }
  size_t pages() const override { return kids_.size() + 1; }

  void fill(const Path& path, Rule rule, Rgb1000 colour) override {
    if (path.empty()) return;
    set_fill(colour);
    put_path(path);
    text_ += rule == Rule::kEvenOdd ? "f*\n" : "f\n";
    gathered();
  }
  void fill(const Path& path, Rule rule, const Design& design) override {
    if (path.empty()) return;
    const int name = design_name(design);
    text_ += "/Pattern cs /P";
    put_int(text_, static_cast<uint64_t>(name));
    text_ += " scn\n";
    fill_known_ = false;
    put_path(path);
    text_ += rule == Rule::kEvenOdd ? "f*\n" : "f\n";
    gathered();
  }
  void stroke(const Path& path, Pen pen, Rgb1000 colour) override {
    if (path.empty()) return;
    set_stroke(colour, pen.round_caps);
    set_width(pen.width);
    put_path(path);
    text_ += "S\n";
    gathered();
  }
  // Each in its frame, the dash pattern and the frame undone after it.
  void dashes(const DashedSegment* s, size_t n, uint16_t mask, Rgb1000 colour) override {
    if (n == 0) return;
    double lengths[16];
    int first = 0;
    const int count = dash_lengths(mask, lengths, first);
    set_stroke(colour, false);
    for (size_t i = 0; i < n; ++i) {
      set_width(s[i].brush);
      text_ += "q ";
      for (int k = 0; k < 4; ++k) {
        put_fine(text_, s[i].m[k]);
        text_ += ' ';
      }
      put_number(text_, s[i].m[4]);
      text_ += ' ';
      put_number(text_, s[i].m[5]);
      text_ += " cm [";
      for (int k = 0; k < count; ++k) {
        if (k > 0) text_ += ' ';
        put_number(text_, lengths[k]);
      }
      text_ += "] ";
      put_number(text_, s[i].phase);
      text_ += " d ";
      put_number(text_, s[i].u0);
      text_ += " 0 m ";
      put_number(text_, s[i].u1);
      text_ += " 0 l S Q\n";
    }
    gathered();
  }
  void glyphs(const PlacedGlyph* g, size_t n, Rgb1000 colour) override {
    if (n == 0) return;
    for (size_t i = 0; i < n; ++i) glyph_name(g[i].code);
    set_fill(colour);
    for (size_t i = 0; i < n; ++i) {
      text_ += "q ";
      put_matrix(text_, g[i].m);
      text_ += " cm /G";
      put_int(text_, static_cast<uint64_t>(g[i].code));
      text_ += " Do Q\n";
    }
    gathered();
  }
  void cells(const CellGrid& grid, const Rgb1000* palette) override;

  bool write(const std::string& path, Rgb1000 background, std::string& error) override;

 private:
  void start() {
    // A stream cut off by the restart is dropped, deflate's state with it.
    deflateReset(&z_);
    text_.clear();
    spool_.clear();
    spool_.put("%PDF-1.5\n%\xE2\xE3\xCF\xD3\n");
    offsets_.assign(4, 0);
    kids_.clear();
    designs_.clear();
    glyphs_.fill(0);
    patterns_.clear();
    xobjects_.clear();
    images_ = 0;
    segment_open_ = false;
    start_page();
  }
  void start_page() {
    page_object_ = new_object();
    background_object_ = new_object();
    segments_.clear();
    fill_known_ = stroke_known_ = false;
    width_ = -1;
    caps_ = -1;
  }
  uint32_t new_object() {
    offsets_.push_back(0);
    return static_cast<uint32_t>(offsets_.size() - 1);
  }
  // Starts object n in the spool.
  void begin_object(uint32_t n) {
    offsets_[n] = spool_.size();
    scratch_.clear();
    put_int(scratch_, n);
    scratch_ += " 0 obj\n";
    spool_.put(scratch_);
  }

  void set_stroke(Rgb1000 colour, bool round_caps) {
    if (!stroke_known_ || !same(stroke_, colour)) {
      put_colour(text_, colour);
      text_ += "RG\n";
      stroke_ = colour;
      stroke_known_ = true;
    }
    if (static_cast<int>(round_caps) != caps_) {
      text_ += round_caps ? "1 J\n" : "0 J\n";
      caps_ = round_caps;
    }
  }
  void set_width(double width) {
    if (width == width_) return;
    put_number(text_, width);
    text_ += " w\n";
    width_ = width;
  }
  void set_fill(Rgb1000 colour) {
    if (fill_known_ && same(fill_, colour)) return;
    put_colour(text_, colour);
    text_ += "rg\n";
    fill_ = colour;
    fill_known_ = true;
  }
  // The screen's levels exactly: a viewer turns r / 255 back into r.
  static void put_colour(std::string& out, Rgb1000 c) {
    for (int v : {c.r, c.g, c.b}) {
      const int level = looks::level_from_thousandths(v);
      // Four decimals: 1 / 255 is 0.0039.
      const int64_t tenk = (static_cast<int64_t>(level) * 10000 + 127) / 255;
      put_int(out, static_cast<uint64_t>(tenk / 10000));
      if (tenk % 10000 != 0) {
        char digits[6] = {'.',
                          static_cast<char>('0' + tenk / 1000 % 10),
                          static_cast<char>('0' + tenk / 100 % 10),
                          static_cast<char>('0' + tenk / 10 % 10),
                          static_cast<char>('0' + tenk % 10),
                          0};
        int n = 5;
        while (digits[n - 1] == '0') --n;
        out.append(digits, static_cast<size_t>(n));
      }
      out += ' ';
    }
  }
  static void put_matrix(std::string& out, const double m[6]) {
    for (int i = 0; i < 6; ++i) {
      if (i > 0) out += ' ';
      put_number(out, m[i]);
    }
  }
  void put_path(const Path& path) { put_path_to(text_, path); }
  void put_path_to(std::string& out, const Path& path) {
    for (const Path::Element& e : path.elements()) {
      switch (e.op) {
        case Path::Op::kMove:
          put_xy(out, e.p[0]);
          out += "m\n";
          break;
        case Path::Op::kLine:
          put_xy(out, e.p[0]);
          out += "l\n";
          break;
        case Path::Op::kCurve:
          put_xy(out, e.p[0]);
          put_xy(out, e.p[1]);
          put_xy(out, e.p[2]);
          out += "c\n";
          break;
        case Path::Op::kClose: out += "h\n"; break;
        case Path::Op::kRectangle:
          put_xy(out, e.p[0]);
          put_xy(out, e.p[1]);
          out += "re\n";
          break;
        case Path::Op::kArc:
          Path::arc_curves(e, [&](Point c1, Point c2, Point end) {
            put_xy(out, c1);
            put_xy(out, c2);
            put_xy(out, end);
            out += "c\n";
          });
          break;
      }
    }
  }
  static void put_xy(std::string& out, Point p) {
    put_number(out, p.x);
    out += ' ';
    put_number(out, p.y);
    out += ' ';
  }

  // Content gathered so far goes to deflate, and on to the spool, in pieces.
  void gathered() {
    if (text_.size() >= kGathered) deflate_text(Z_NO_FLUSH);
  }
  void deflate_text(int flush) {
    if (!segment_open_) begin_segment();
    pump(flush);
  }
  void begin_segment() {
    {
      segment_object_ = new_object();
      length_object_ = new_object();
      begin_object(segment_object_);
      scratch_.clear();
      scratch_ += "<< /Length ";
      put_int(scratch_, length_object_);
      scratch_ += " 0 R /Filter /FlateDecode >>\nstream\n";
      spool_.put(scratch_);
      segment_start_ = spool_.size();
      segments_.push_back(segment_object_);
      segment_open_ = true;
    }
  }
  // Deflates the text gathered into the stream begun in the spool.
  void pump(int flush) {
    z_.next_in = reinterpret_cast<Bytef*>(text_.data());
    z_.avail_in = static_cast<uInt>(text_.size());
    unsigned char out[16 * 1024];
    int r;
    do {
      z_.next_out = out;
      z_.avail_out = sizeof out;
      r = ::deflate(&z_, flush);
      if (r == Z_STREAM_ERROR) throw std::bad_alloc();
      spool_.put({reinterpret_cast<const char*>(out), sizeof out - z_.avail_out});
    } while (z_.avail_out == 0 || (flush == Z_FINISH && r != Z_STREAM_END));
    text_.clear();
  }
  // Ends the content stream being written, if there is one.
  void end_segment() {
    if (!segment_open_ && text_.empty()) return;
    deflate_text(Z_FINISH);
    deflateReset(&z_);
    const uint64_t length = spool_.size() - segment_start_;
    spool_.put("\nendstream\nendobj\n");
    begin_object(length_object_);
    scratch_.clear();
    put_int(scratch_, length);
    scratch_ += "\nendobj\n";
    spool_.put(scratch_);
    segment_open_ = false;
  }
  // A stream object of a few lines of text, as they are.
  // One entry of a resource list: the name kind+number for object n.
  static void put_resource(std::string& list, char kind, uint64_t number, uint32_t n) {
    list += '/';
    list += kind;
    put_int(list, number);
    list += ' ';
    put_int(list, n);
    list += " 0 R ";
  }
  void put_stream_object(uint32_t n, const std::string& dictionary, const std::string& body) {
    begin_object(n);
    scratch_.clear();
    scratch_ += "<< ";
    scratch_ += dictionary;
    scratch_ += " /Length ";
    put_int(scratch_, body.size());
    scratch_ += " >>\nstream\n";
    spool_.put(scratch_);
    spool_.put(body);
    spool_.put("\nendstream\nendobj\n");
  }

  int design_name(const Design& d);
  void glyph_name(int code);
  // The page object and its background stream, into out as if out started
  // at offset at.
  void put_page(std::string& out, uint64_t at, Rgb1000 background);
  void put_object_start(std::string& out, uint64_t at, uint32_t n) {
    offsets_[n] = at + out.size();
    put_int(out, n);
    out += " 0 obj\n";
  }

  PageSize size_;
  Spool spool_;
  z_stream z_{};
  std::string text_, scratch_, body_;
  std::vector<uint64_t> offsets_;  // of object n in the file; 0 until written
  std::vector<uint32_t> kids_;     // the finished pages' objects
  uint32_t page_object_ = 0, background_object_ = 0;
  std::vector<uint32_t> segments_;  // the current page's content streams
  bool segment_open_ = false;
  uint32_t segment_object_ = 0, length_object_ = 0;
  uint64_t segment_start_ = 0;
  std::map<DesignKey, int> designs_;
  std::array<uint32_t, 256> glyphs_{};  // the glyph's form object, 0 until written
  std::string patterns_, xobjects_;     // the resource dictionary's entries
  int images_ = 0;
  // What the content has set on its page so far.
  bool fill_known_ = false, stroke_known_ = false;
  Rgb1000 fill_{}, stroke_{};
  double width_ = -1;
  int caps_ = -1;
  Path scratch_path_;
};

int PdfDocument::design_name(const Design& d) {
  const DesignKey key = key_of(d);
  if (auto it = designs_.find(key); it != designs_.end()) return it->second;
  end_segment();
  const int name = static_cast<int>(designs_.size()) + 1;
  const uint32_t n = new_object();
  // Pattern space is the page's own, in points from its bottom left: the
  // matrix makes it page pixels, y down, so that tiles line up with the
  // screen's.
  std::string dictionary =
      "/Type /Pattern /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 16 16] "
      "/XStep 16 /YStep 16 /Resources << >> /Matrix [";
  const double m[6] = {size_.points_per_pixel, 0, 0, -size_.points_per_pixel, 0, size_.height_points};
  put_matrix(dictionary, m);
  dictionary += "]";
  body_.clear();
  if (d.with_gap) {
    put_colour(body_, d.gap);
    body_ += "rg 0 0 16 16 re f\n";
  }
  if (d.hatch) {
    put_colour(body_, d.ink);
    body_ += "RG 0 J\n";
    for (int f = 0; f < looks::hatch_lines(d.style).families; ++f) {
      scratch_path_.clear();
      const double width = add_design_tile(scratch_path_, true, d.style, f);
      put_number(body_, width);
      body_ += " w\n";
      put_path_to(body_, scratch_path_);
      body_ += "S\n";
    }
  } else {
    put_colour(body_, d.ink);
    body_ += "rg\n";
    scratch_path_.clear();
    add_design_tile(scratch_path_, false, d.style, 0);
    put_path_to(body_, scratch_path_);
    body_ += "f\n";
  }
  put_stream_object(n, dictionary, body_);
  put_resource(patterns_, 'P', static_cast<uint64_t>(name), n);
  designs_.emplace(key, name);
  return name;
}

void PdfDocument::glyph_name(int code) {
  if (glyphs_[static_cast<size_t>(code)] != 0) return;
  end_segment();
  const uint32_t n = new_object();
  std::string dictionary = "/Type /XObject /Subtype /Form /BBox [";
  const double box[4] = {kGlyphFrame.x0, kGlyphFrame.y0, kGlyphFrame.x1, kGlyphFrame.y1};
  for (int i = 0; i < 4; ++i) {
    if (i > 0) dictionary += ' ';
    put_number(dictionary, box[i]);
  }
  dictionary += "] /Resources << >>";
  body_.clear();
  scratch_path_.clear();
  add_glyph(scratch_path_, code);
  put_path_to(body_, scratch_path_);
  body_ += "f\n";
  put_stream_object(n, dictionary, body_);
  put_resource(xobjects_, 'G', static_cast<uint64_t>(code), n);
  glyphs_[static_cast<size_t>(code)] = n;
}

// One image sample per slot, shown without smoothing; slots past the list
// are clear, through a soft mask.
void PdfDocument::cells(const CellGrid& g, const Rgb1000* palette) {
  end_segment();
  const size_t count = static_cast<size_t>(g.columns * g.rows);
  bool any_clear = false;
  for (size_t i = 0; i < count; ++i) any_clear = any_clear || g.cells[i] < 0;
  auto image = [&](uint32_t n, bool mask, uint32_t smask) {
    const uint32_t length = new_object();
    begin_object(n);
    scratch_.clear();
    scratch_ += "<< /Type /XObject /Subtype /Image /Width ";
    put_int(scratch_, static_cast<uint64_t>(g.columns));
    scratch_ += " /Height ";
    put_int(scratch_, static_cast<uint64_t>(g.rows));
    scratch_ += mask ? " /ColorSpace /DeviceGray" : " /ColorSpace /DeviceRGB";
    scratch_ += " /BitsPerComponent 8 /Interpolate false /Filter /FlateDecode /Length ";
    put_int(scratch_, length);
    scratch_ += " 0 R";
    if (smask != 0) {
      scratch_ += " /SMask ";
      put_int(scratch_, smask);
      scratch_ += " 0 R";
    }
    scratch_ += " >>\nstream\n";
    spool_.put(scratch_);
    const uint64_t start = spool_.size();
    // A row at a time through deflate.
    for (int64_t j = 0; j < g.rows; ++j) {
      for (int64_t i = 0; i < g.columns; ++i) {
        const int c = g.cells[j * g.columns + i];
        if (mask) {
          text_ += static_cast<char>(c < 0 ? 0 : 255);
        } else {
          const Rgb1000 v = palette[c < 0 ? 0 : c];
          text_ += static_cast<char>(looks::level_from_thousandths(v.r));
          text_ += static_cast<char>(looks::level_from_thousandths(v.g));
          text_ += static_cast<char>(looks::level_from_thousandths(v.b));
        }
      }
      if (text_.size() >= kGathered) pump(Z_NO_FLUSH);
    }
    pump(Z_FINISH);
    deflateReset(&z_);
    const uint64_t bytes = spool_.size() - start;
    spool_.put("\nendstream\nendobj\n");
    begin_object(length);
    scratch_.clear();
    put_int(scratch_, bytes);
    scratch_ += "\nendobj\n";
    spool_.put(scratch_);
  };
  const uint32_t smask = any_clear ? new_object() : 0;
  if (any_clear) image(smask, true, 0);
  const uint32_t n = new_object();
  image(n, false, smask);
  const int name = ++images_;
  put_resource(xobjects_, 'I', static_cast<uint64_t>(name), n);
  // The image's unit square, its first row at the top.
  const double w = g.step.x * static_cast<double>(g.columns), h = g.step.y * static_cast<double>(g.rows);
  const double m[6] = {w, 0, 0, -h, g.origin.x, g.origin.y + h};
  text_ += "q ";
  put_matrix(text_, m);
  text_ += " cm /I";
  put_int(text_, static_cast<uint64_t>(name));
  text_ += " Do Q\n";
  gathered();
}

void PdfDocument::put_page(std::string& out, uint64_t at, Rgb1000 background) {
  // The background in points, then page pixels for all that follows, and
  // the joins every line has.
  body_.clear();
  body_ += "q ";
  put_colour(body_, background);
  body_ += "rg 0 0 ";
  put_number(body_, size_.width_points);
  body_ += ' ';
  put_number(body_, size_.height_points);
  body_ += " re f Q\n";
  const double m[6] = {size_.points_per_pixel, 0, 0, -size_.points_per_pixel, 0, size_.height_points};
  put_matrix(body_, m);
  body_ += " cm 1 j\n";
  put_object_start(out, at, background_object_);
  out += "<< /Length ";
  put_int(out, body_.size());
  out += " >>\nstream\n";
  out += body_;
  out += "\nendstream\nendobj\n";
  put_object_start(out, at, page_object_);
  out += "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 ";
  put_number(out, size_.width_points);
  out += ' ';
  put_number(out, size_.height_points);
  out += "] /Resources 3 0 R /Contents [";
  put_int(out, background_object_);
  out += " 0 R";
  for (uint32_t s : segments_) {
    out += ' ';
    put_int(out, s);
    out += " 0 R";
  }
  out += "] >>\nendobj\n";
}

bool PdfDocument::write(const std::string& path, Rgb1000 background, std::string& error) {
  end_segment();
  std::string tail;
  const uint64_t at = spool_.size();
  put_page(tail, at, background);
  put_object_start(tail, at, 3);
  tail += "<< /Pattern << ";
  tail += patterns_;
  tail += ">> /XObject << ";
  tail += xobjects_;
  tail += ">> >>\nendobj\n";
  put_object_start(tail, at, 2);
  tail += "<< /Type /Pages /Kids [";
  for (uint32_t k : kids_) {
    put_int(tail, k);
    tail += " 0 R ";
  }
  put_int(tail, page_object_);
  tail += " 0 R] /Count ";
  put_int(tail, kids_.size() + 1);
  tail += " >>\nendobj\n";
  put_object_start(tail, at, 1);
  tail += "<< /Type /Catalog /Pages 2 0 R >>\nendobj\n";
  const uint64_t xref = at + tail.size();
  tail += "xref\n0 ";
  put_int(tail, offsets_.size());
  tail += "\n0000000000 65535 f \n";
  for (size_t n = 1; n < offsets_.size(); ++n) {
    char entry[21];
    std::snprintf(entry, sizeof entry, "%010llu 00000 n \n", static_cast<unsigned long long>(offsets_[n]));
    tail.append(entry, 20);
  }
  tail += "trailer\n<< /Size ";
  put_int(tail, offsets_.size());
  tail += " /Root 1 0 R >>\nstartxref\n";
  put_int(tail, xref);
  tail += "\n%%EOF\n";

  platform::ReplacingFile file;
  if (!file.open(path, error)) return false;
  size_t written = 0;
  if (!spool_.copy_to(file.fd()) || !platform::write_all(file.fd(), tail.data(), tail.size(), written)) {
    error = std::strerror(errno);
    return false;
  }
  return file.commit(error);
}

}  // namespace

std::unique_ptr<Document> make_pdf_document(PageSize size, const std::string& target) {
  return std::make_unique<PdfDocument>(size, target);
}

}  // namespace vel::driver::vector
