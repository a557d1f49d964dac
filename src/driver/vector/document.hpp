#pragma once
// The pages drawn so far and their file: a PDF document of pages or one SVG
// picture. Each primitive is written out as it is drawn, in the file's own
// operators, into a spool that holds the finished pages and the current one
// as the bytes of the file; each write of the file copies those bytes into a
// new file beside the target, adds what ends it (the current page's
// background, the PDF's page tree and cross-reference table, the SVG's
// closing tags) and renames it over the target, so that after any write the
// file on disk is complete and valid. Memory holds only the designs, glyphs
// and offsets already stated, not the pages.

#include <cstdint>
#include <memory>
#include <string>

#include "driver/looks/palette.hpp"
#include "driver/vector/page.hpp"
#include "driver/vector/path.hpp"

namespace vel::driver::vector {


using looks::Rgb1000;

enum class Format { kPdf, kSvg };
enum class Rule : uint8_t { kNonzero, kEvenOdd };

// A repeating design of the screen's tables anchored to the page: a fill
// pattern or a hatch style, in the ink colour over the gap colour or, without
// one, over what is underneath.
struct Design {
  bool hatch;
  int style;
  Rgb1000 ink;
  bool with_gap;
  Rgb1000 gap;
};

// The stroke's width in pixels and its caps (round or butt); joins are round.
struct Pen {
  double width;
  bool round_caps;
};

// A bitmap glyph placed on the page: the matrix (a b c d e f, as PDF and SVG
// state it) from its glyph frame (add_glyph) to page pixels.
struct PlacedGlyph {
  int code;
  double m[6];
};

// A straight stretch of a line type as one dashed stroke in a frame of its
// own: u along the segment in the screen's steps, v across it along its
// minor axis in pixels, so that a butt end is the screen's cut along that
// axis and the width is the brush's. The pattern is the line type's dash and
// gap lengths in steps (dash_lengths in stages.hpp).
struct DashedSegment {
  double m[6];    // the frame to page pixels (a b c d e f)
  double u0, u1;  // the ink's reach along u
  double brush;   // across, in pixels
  double phase;   // how far into the pattern u0 lies
};

// A grid of colour indices (-1: clear) shown over cells of step pixels from
// origin, the first row at the top.
struct CellGrid {
  const int8_t* cells;
  int64_t columns, rows;
  Point origin, step;
};

class Document {
 public:
  // target: where the file will be, so that the spool is kept beside it.
  static std::unique_ptr<Document> make(Format format, PageSize size, const std::string& target);
  virtual ~Document() = default;

  // Drops every page and starts the first, blank.
  virtual void restart() = 0;
  // Ends the current page with the background it has now and starts the next.
  virtual void next_page(Rgb1000 background) = 0;
  // The pages, the current one among them.
  virtual size_t pages() const = 0;

  virtual void fill(const Path& path, Rule rule, Rgb1000 colour) = 0;
  virtual void fill(const Path& path, Rule rule, const Design& design) = 0;
  virtual void stroke(const Path& path, Pen pen, Rgb1000 colour) = 0;
  // Segments of a line of type mask, each a dashed stroke with butt ends.
  virtual void dashes(const DashedSegment* segments, size_t n, uint16_t mask, Rgb1000 colour) = 0;
  virtual void glyphs(const PlacedGlyph* glyphs, size_t n, Rgb1000 colour) = 0;
  virtual void cells(const CellGrid& grid, const Rgb1000* palette) = 0;

  // Writes the file, the current page on the given background. false with
  // the reason in error when it could not; the target is then as it was.
  virtual bool write(const std::string& path, Rgb1000 background, std::string& error) = 0;
};

}  // namespace vel::driver::vector
