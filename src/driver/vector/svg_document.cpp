// The metafile's file: one SVG picture (see document.hpp).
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

// The picture's elements in page pixels (the view box), written to the
// spool as they are drawn; designs and glyphs are defined where first used.
// Each file is the head, the background, the spool and the closing tag.
class SvgDocument final : public Document {
 public:
  SvgDocument(PageSize size, const std::string& target) : size_(size), spool_(target) {
    text_.reserve(2 * kGathered);
    restart();
  }

  void restart() override {
    spool_.clear();
    text_.clear();
    designs_.clear();
    glyphs_.fill(false);
  }
  void next_page(Rgb1000) override { restart(); }
  size_t pages() const override { return 1; }

  void fill(const Path& path, Rule rule, Rgb1000 colour) override {
    if (path.empty()) return;
    text_ += "<path d=\"";
    put_path(text_, path, true);
    text_ += "\" fill=\"";
    put_colour(text_, colour);
    text_ += even_odd(path, rule) ? "\" fill-rule=\"evenodd\"/>\n" : "\"/>\n";
    gathered();
  }
  void fill(const Path& path, Rule rule, const Design& design) override {
    if (path.empty()) return;
    const int name = design_name(design);
    text_ += "<path d=\"";
    put_path(text_, path, true);
    text_ += "\" fill=\"url(#p";
    put_int(text_, static_cast<uint64_t>(name));
    text_ += even_odd(path, rule) ? ")\" fill-rule=\"evenodd\"/>\n" : ")\"/>\n";
    gathered();
  }
  // Round caps and a width of one are what the picture gives a stroke unless
  // it says otherwise.
  void stroke(const Path& path, Pen pen, Rgb1000 colour) override {
    if (path.empty()) return;
    text_ += "<path d=\"";
    put_path(text_, path);
    text_ += pen.round_caps ? "\" stroke=\"" : "\" class=\"b\" stroke=\"";
    put_colour(text_, colour);
    if (thousandths(pen.width) != 1000) {
      text_ += "\" stroke-width=\"";
      put_number(text_, pen.width);
    }
    text_ += "\"/>\n";
    gathered();
  }
  // A group for the colour and the pattern, a path in its frame for each.
  void dashes(const DashedSegment* s, size_t n, uint16_t mask, Rgb1000 colour) override {
    if (n == 0) return;
    double lengths[16];
    int first = 0;
    const int count = dash_lengths(mask, lengths, first);
    text_ += "<g class=\"b\" stroke=\"";
    put_colour(text_, colour);
    text_ += "\" stroke-dasharray=\"";
    for (int k = 0; k < count; ++k) {
      if (k > 0) text_ += ' ';
      put_number(text_, lengths[k]);
    }
    text_ += "\">\n";
    for (size_t i = 0; i < n; ++i) {
      text_ += "<path transform=\"matrix(";
      for (int k = 0; k < 4; ++k) {
        put_fine(text_, s[i].m[k]);
        text_ += ' ';
      }
      put_number(text_, s[i].m[4]);
      text_ += ' ';
      put_number(text_, s[i].m[5]);
      text_ += ")\" d=\"M";
      put_pair(text_, hundredths(s[i].u0), 0);
      text_ += 'H';
      put_hundredths(text_, hundredths(s[i].u1));
      if (thousandths(s[i].brush) != 1000) {
        text_ += "\" stroke-width=\"";
        put_number(text_, s[i].brush);
      }
      if (thousandths(s[i].phase) != 0) {
        text_ += "\" stroke-dashoffset=\"";
        put_number(text_, s[i].phase);
      }
      text_ += "\"/>\n";
    }
    text_ += "</g>\n";
    gathered();
  }
  void glyphs(const PlacedGlyph* g, size_t n, Rgb1000 colour) override {
    if (n == 0) return;
    for (size_t i = 0; i < n; ++i) {
      const size_t code = static_cast<size_t>(g[i].code);
      if (glyphs_[code]) continue;
      glyphs_[code] = true;
      scratch_path_.clear();
      add_glyph(scratch_path_, g[i].code);
      flipped_path_.clear();
      for (const Path::Element& e : scratch_path_.elements())  // rectangles, each of them
        flipped_path_.rectangle(e.p[0].x, -e.p[0].y - e.p[1].y, e.p[1].x, e.p[1].y);
      text_ += "<defs><path id=\"g";
      put_int(text_, code);
      text_ += "\" d=\"";
      put_path(text_, flipped_path_, true);
      text_ += "\"/></defs>\n";
    }
    text_ += "<g fill=\"";
    put_colour(text_, colour);
    text_ += "\">\n";
    for (size_t i = 0; i < n; ++i) {
      text_ += "<use xlink:href=\"#g";
      put_int(text_, static_cast<uint64_t>(g[i].code));
      // The glyph is defined upside down (its v down the page), so that
      // text upright at the font's size is only moved.
      const double* m = g[i].m;
      const double flipped[6] = {m[0], m[1], -m[2], -m[3], m[4], m[5]};
      if (flipped[0] == 1 && flipped[1] == 0 && flipped[2] == 0 && flipped[3] == 1) {
        text_ += "\" x=\"";
        put_number(text_, m[4]);
        text_ += "\" y=\"";
        put_number(text_, m[5]);
        text_ += "\"/>\n";
        continue;
      }
      text_ += "\" transform=\"matrix(";
      for (int k = 0; k < 6; ++k) {
        if (k > 0) text_ += ' ';
        put_number(text_, flipped[k]);
      }
      text_ += ")\"/>\n";
    }
    text_ += "</g>\n";
    gathered();
  }
  // Viewers smooth images: the cells are rectangles instead, a path per
  // colour with a rectangle per run of it along a row.
  void cells(const CellGrid& g, const Rgb1000* palette) override {
    for (int colour = 0; colour < looks::kColors; ++colour) {
      scratch_path_.clear();
      for (int64_t j = 0; j < g.rows; ++j) {
        const int8_t* row = g.cells + j * g.columns;
        for (int64_t i = 0; i < g.columns;) {
          if (row[i] != colour) {
            ++i;
            continue;
          }
          int64_t end = i;
          while (end < g.columns && row[end] == colour) ++end;
          scratch_path_.rectangle(g.origin.x + static_cast<double>(i) * g.step.x,
                                  g.origin.y + static_cast<double>(j) * g.step.y,
                                  static_cast<double>(end - i) * g.step.x, g.step.y);
          i = end;
        }
      }
      fill(scratch_path_, Rule::kNonzero, palette[colour]);
    }
  }

  bool write(const std::string& path, Rgb1000 background, std::string& error) override {
    spool_.put(text_);
    text_.clear();
    std::string head =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" "
        "xmlns:xlink=\"http://www.w3.org/1999/xlink\" width=\"";
    put_number(head, size_.width_points);
    head += "pt\" height=\"";
    put_number(head, size_.height_points);
    head += "pt\" viewBox=\"0 0 ";
    const double w = size_.width_points / size_.points_per_pixel, h = size_.height_points / size_.points_per_pixel;
    put_number(head, w);
    head += ' ';
    put_number(head, h);
    // Every element says how it is filled; a stroke has round joins and round
    // caps, or butt caps where it says so.
    head +=
        "\" fill=\"none\" stroke-linejoin=\"round\" stroke-linecap=\"round\">\n"
        "<style>.b{stroke-linecap:butt}</style>\n<rect width=\"";
    put_number(head, w);
    head += "\" height=\"";
    put_number(head, h);
    head += "\" fill=\"";
    put_colour(head, background);
    head += "\"/>\n";
    static constexpr char kEnd[] = "</svg>\n";
    platform::ReplacingFile file;
    if (!file.open(path, error)) return false;
    size_t written = 0;
    if (!platform::write_all(file.fd(), head.data(), head.size(), written) || !spool_.copy_to(file.fd()) ||
        !platform::write_all(file.fd(), kEnd, sizeof kEnd - 1, written)) {
      error = std::strerror(errno);
      return false;
    }
    return file.commit(error);
  }

 private:
  // The rule matters only where the path can cross itself or overlap: one
  // rectangle, a triangle, a pie slice or a disc cannot.
  static bool even_odd(const Path& path, Rule rule) {
    if (rule != Rule::kEvenOdd) return false;
    int starts = 0, lines = 0, arcs = 0;
    for (const Path::Element& e : path.elements()) {
      switch (e.op) {
        case Path::Op::kMove: ++starts; break;
        case Path::Op::kRectangle:
          starts += 2;  // a subpath that is not the lines' and arcs' kind
          break;
        case Path::Op::kLine: ++lines; break;
        case Path::Op::kArc: ++arcs; break;
        case Path::Op::kCurve: return true;
        case Path::Op::kClose: break;
      }
    }
    if (starts == 2 && lines == 0 && arcs == 0 && path.elements().size() == 1) return false;  // one rectangle
    return !(starts == 1 && lines + arcs <= 2 && arcs <= 1);
  }
  void gathered() {
    if (text_.size() < kGathered) return;
    spool_.put(text_);
    text_.clear();
  }
  static void put_colour(std::string& out, Rgb1000 c) {
    static constexpr char kHex[] = "0123456789abcdef";
    const int levels[3] = {looks::level_from_thousandths(c.r), looks::level_from_thousandths(c.g),
                           looks::level_from_thousandths(c.b)};
    out += '#';
    // #ff0 for #ffff00 where every level is a digit twice.
    const bool doubled = std::all_of(levels, levels + 3, [](int l) { return l >> 4 == (l & 15); });
    for (int level : levels) {
      out += kHex[level >> 4];
      if (!doubled) out += kHex[level & 15];
    }
  }
  // Path numbers in hundredths of a pixel, far finer than a viewer places an
  // edge, each after the first move relative to the point before as the file
  // rounds it, so that no rounding adds up along a path.
  static void put_pair(std::string& out, int64_t x, int64_t y) {
    put_hundredths(out, x);
    separate(out, x, y);
    put_hundredths(out, y);
  }
  // What keeps next apart from the number before it: nothing before a minus
  // sign, nor before a leading point after a number that has one (".5.25").
  static void separate(std::string& out, int64_t before, int64_t next) {
    if (next < 0 || (next < 100 && next > 0 && before % 100 != 0)) return;
    out += ' ';
  }
  // Writes a path's elements one at a time, each from the current point and
  // the subpath's start before it, as the file has rounded them. A fill
  // closes every subpath itself: filled, the closings are left out.
  class PathWriter {
   public:
    PathWriter(std::string& out, bool filled) : out_(out), filled_(filled) {}

    void move(const Path::Element& e, bool first) {
      const int64_t x = hundredths(e.p[0].x), y = hundredths(e.p[0].y);
      start(x, y, first);
      cx_ = sx_ = x;
      cy_ = sy_ = y;
    }
    void line(const Path::Element& e) {
      const int64_t x = hundredths(e.p[0].x), y = hundredths(e.p[0].y);
      if (x == cx_) {
        out_ += 'v';
        put_hundredths(out_, y - cy_);
      } else if (y == cy_) {
        out_ += 'h';
        put_hundredths(out_, x - cx_);
      } else {
        out_ += 'l';
        put_pair(out_, x - cx_, y - cy_);
      }
      cx_ = x;
      cy_ = y;
    }
    void curve(const Path::Element& e) {
      out_ += 'c';
      for (int k = 0; k < 3; ++k) {
        if (k > 0) separate(out_, hundredths(e.p[k - 1].y) - cy_, hundredths(e.p[k].x) - cx_);
        put_pair(out_, hundredths(e.p[k].x) - cx_, hundredths(e.p[k].y) - cy_);
      }
      cx_ = hundredths(e.p[2].x);
      cy_ = hundredths(e.p[2].y);
    }
    void close() {
      if (filled_) return;
      out_ += 'z';
      cx_ = sx_;
      cy_ = sy_;
    }
    void rectangle(const Path::Element& e, bool first) {
      const int64_t x0 = hundredths(e.p[0].x), y0 = hundredths(e.p[0].y);
      const int64_t x1 = hundredths(e.p[0].x + e.p[1].x), y1 = hundredths(e.p[0].y + e.p[1].y);
      start(x0, y0, first);
      out_ += 'h';
      put_hundredths(out_, x1 - x0);
      out_ += 'v';
      put_hundredths(out_, y1 - y0);
      out_ += 'h';
      put_hundredths(out_, x0 - x1);
      if (filled_) {
        cx_ = x0;
        cy_ = y1;
        return;
      }
      out_ += 'z';
      cx_ = sx_ = x0;
      cy_ = sy_ = y0;
    }
    // In halves, each less than a half turn, so neither flag is in doubt.
    void arc(const Path::Element& e) {
      const double a0 = e.p[2].x, a1 = e.p[2].y;
      const int64_t r = hundredths(e.p[1].x);
      for (double to : {a0 + (a1 - a0) / 2, a1}) {
        const Point end = Path::arc_point(e, to);
        const int64_t x = hundredths(end.x), y = hundredths(end.y);
        out_ += 'a';
        put_hundredths(out_, r);
        out_ += ' ';
        put_hundredths(out_, r);
        out_ += a1 > a0 ? " 0 0 1 " : " 0 0 0 ";
        put_pair(out_, x - cx_, y - cy_);
        cx_ = x;
        cy_ = y;
      }
    }

   private:
    // A subpath's first point: the path's first absolute, every later one
    // relative.
    void start(int64_t x, int64_t y, bool first) {
      if (first) {
        out_ += 'M';
        put_pair(out_, x, y);
      } else {
        out_ += 'm';
        put_pair(out_, x - cx_, y - cy_);
      }
    }

    std::string& out_;
    const bool filled_;
    int64_t cx_ = 0, cy_ = 0, sx_ = 0, sy_ = 0;  // the current point and the subpath's start, rounded
  };
  static void put_path(std::string& out, const Path& path, bool filled = false) {
    PathWriter writer(out, filled);
    for (const Path::Element& e : path.elements()) {
      const bool first = &e == path.elements().data();
      switch (e.op) {
        case Path::Op::kMove: writer.move(e, first); break;
        case Path::Op::kLine: writer.line(e); break;
        case Path::Op::kCurve: writer.curve(e); break;
        case Path::Op::kClose: writer.close(); break;
        case Path::Op::kRectangle: writer.rectangle(e, first); break;
        case Path::Op::kArc: writer.arc(e); break;
      }
    }
  }

  int design_name(const Design& d) {
    const DesignKey key = key_of(d);
    if (auto it = designs_.find(key); it != designs_.end()) return it->second;
    const int name = static_cast<int>(designs_.size()) + 1;
    text_ += "<defs><pattern id=\"p";
    put_int(text_, static_cast<uint64_t>(name));
    text_ += "\" patternUnits=\"userSpaceOnUse\" width=\"16\" height=\"16\">\n";
    if (d.with_gap) {
      text_ += "<rect width=\"16\" height=\"16\" fill=\"";
      put_colour(text_, d.gap);
      text_ += "\"/>\n";
    }
    if (d.hatch) {
      for (int f = 0; f < looks::hatch_lines(d.style).families; ++f) {
        scratch_path_.clear();
        const double width = add_design_tile(scratch_path_, true, d.style, f);
        text_ += "<path d=\"";
        put_path(text_, scratch_path_);
        text_ += "\" fill=\"none\" stroke=\"";
        put_colour(text_, d.ink);
        text_ += "\" stroke-width=\"";
        put_number(text_, width);
        text_ += "\"/>\n";
      }
    } else {
      scratch_path_.clear();
      add_design_tile(scratch_path_, false, d.style, 0);
      text_ += "<path d=\"";
      put_path(text_, scratch_path_, true);
      text_ += "\" fill=\"";
      put_colour(text_, d.ink);
      text_ += "\"/>\n";
    }
    text_ += "</pattern></defs>\n";
    designs_.emplace(key, name);
    return name;
  }

  PageSize size_;
  Spool spool_;
  std::string text_;
  std::map<DesignKey, int> designs_;
  std::array<bool, 256> glyphs_{};
  Path scratch_path_, flipped_path_;
};

}  // namespace

std::unique_ptr<Document> make_svg_document(PageSize size, const std::string& target) {
  return std::make_unique<SvgDocument>(size, target);
}

}  // namespace vel::driver::vector
