#pragma once
// The pages drawn so far, each kept as a cairo recording in page points, and
// their writing as a PDF document or an SVG picture. The whole file is
// written anew each time, beside its target and renamed over it, so that
// after any write the file on disk is complete and valid.

#include <string>
#include <vector>

#include "driver/raster/palette.hpp"
#include "driver/vector/cairo_library.hpp"
#include "driver/vector/page.hpp"

namespace vel::driver::vector {

enum class Format { kPdf, kSvg };

class Document {
 public:
  Document(Format format, PageSize size);
  ~Document();
  Document(const Document&) = delete;
  Document& operator=(const Document&) = delete;

  // Drops every page and starts the first, blank.
  void restart();
  // Ends the current page with the background it has now and starts the next.
  void next_page(raster::Rgb1000 background);

  // Where the current page is drawn, in screen pixels: x right and y down
  // from the page's top left corner.
  cairo_t* page() const { return page_; }
  // The pages, the current one among them.
  size_t pages() const { return done_.size() + 1; }

  // Writes the file: every page (a PDF) or the current one (an SVG), each on
  // its background, the current page's given here. false with the reason in
  // error when it could not.
  bool write(const std::string& path, raster::Rgb1000 background, std::string& error) const;

 private:
  struct Page {
    cairo_surface_t* recording;
    raster::Rgb1000 background;
  };
  void start_page();
  void start_context();
  void drop_pages();

  Format format_;
  PageSize size_;
  std::vector<Page> done_;
  cairo_surface_t* recording_ = nullptr;
  cairo_t* page_ = nullptr;
};

}  // namespace vel::driver::vector
