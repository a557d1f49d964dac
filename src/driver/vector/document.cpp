#include "driver/vector/document.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace vel::driver::vector {
namespace {

// Where cairo's output goes, and the first error writing it. The error is
// kept from cairo, which would otherwise mark the page's recording as failed
// too and replay nothing from it ever after: the rest of the output is
// dropped instead, and the file is not used.
struct Sink {
  std::FILE* file;
  int error = 0;
};

cairo_status_t write_to(void* closure, const unsigned char* data, unsigned int length) {
  Sink* sink = static_cast<Sink*>(closure);
  if (sink->error == 0 && std::fwrite(data, 1, length, sink->file) != length) sink->error = errno != 0 ? errno : EIO;
  return CAIRO_STATUS_SUCCESS;
}

// cairo (1.16) leaves a reference behind on each recording an SVG is drawn
// from, so that the recording is never freed, and its memory is lost for good
// once another recording is drawn into an SVG. The metafile's recordings are
// therefore kept for the life of the process and reused, emptied in place (an
// unclipped clear drops what a recording holds); the printer's are freed.
struct IdleRecording {
  cairo_surface_t* surface;
  double width, height;
};
// Never destroyed, so that the recordings stay reachable to the end.
std::vector<IdleRecording>& idle_recordings() {
  static auto* const idle = new std::vector<IdleRecording>;
  return *idle;
}

void empty(cairo_surface_t* recording) {
  cairo_t* cr = cairo::create(recording);
  cairo::set_operator(cr, CAIRO_OPERATOR_CLEAR);
  cairo::paint(cr);
  cairo::destroy(cr);
}

void paint_page(cairo_surface_t* out, cairo_surface_t* recording, raster::Rgb1000 background) {
  cairo_t* cr = cairo::create(out);
  cairo::set_source_rgb(cr, background.r / 1000.0, background.g / 1000.0, background.b / 1000.0);
  cairo::paint(cr);
  cairo::set_source_surface(cr, recording, 0, 0);
  cairo::paint(cr);
  cairo::destroy(cr);
}

}  // namespace

Document::Document(Format format, PageSize size) : format_(format), size_(size) { start_page(); }

Document::~Document() { drop_pages(); }

void Document::start_page() {
  recording_ = nullptr;
  if (format_ == Format::kSvg) {
    auto& idle = idle_recordings();
    for (auto it = idle.begin(); it != idle.end(); ++it)
      if (it->width == size_.width_points && it->height == size_.height_points) {
        recording_ = it->surface;
        idle.erase(it);
        break;
      }
  }
  // In points, so that the patterns drawn on it keep their scale when the
  // recording is replayed onto the file's page.
  const cairo_rectangle_t extents{0, 0, size_.width_points, size_.height_points};
  if (recording_ == nullptr) recording_ = cairo::recording_surface_create(CAIRO_CONTENT_COLOR_ALPHA, &extents);
  start_context();
}

void Document::start_context() {
  page_ = cairo::create(recording_);
  cairo::scale(page_, size_.points_per_pixel, size_.points_per_pixel);
}

void Document::drop_pages() {
  for (Page& p : done_) cairo::surface_destroy(p.recording);
  done_.clear();
  cairo::destroy(page_);
  page_ = nullptr;
  if (format_ == Format::kSvg) {
    empty(recording_);
    idle_recordings().push_back({recording_, size_.width_points, size_.height_points});
  } else {
    cairo::surface_destroy(recording_);
  }
  recording_ = nullptr;
}

// The current page's recording is emptied in place rather than replaced
// (see idle_recordings).
void Document::restart() {
  for (Page& p : done_) cairo::surface_destroy(p.recording);
  done_.clear();
  cairo::destroy(page_);
  empty(recording_);
  start_context();
}

void Document::next_page(raster::Rgb1000 background) {
  cairo::destroy(page_);
  done_.push_back({recording_, background});
  start_page();
}

bool Document::write(const std::string& path, raster::Rgb1000 background, std::string& error) const {
  // A page cairo could not record (out of memory) would be written blank.
  for (const Page& p : done_) {
    if (cairo::surface_status(p.recording) != CAIRO_STATUS_SUCCESS) {
      error = cairo::status_to_string(cairo::surface_status(p.recording));
      return false;
    }
  }
  if (cairo::status(page_) != CAIRO_STATUS_SUCCESS) {
    error = cairo::status_to_string(cairo::status(page_));
    return false;
  }
  // A file that exists and is not a regular one (a device, a pipe) is written
  // in place: renaming over it would replace the device itself.
  struct stat st;
  const bool in_place = stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode);
  const std::string temporary = in_place ? path : path + ".tmp";
  Sink sink{std::fopen(temporary.c_str(), "wb")};
  if (sink.file == nullptr) {
    error = std::strerror(errno);
    return false;
  }
  const double w = size_.width_points, h = size_.height_points;
  cairo_surface_t* out = format_ == Format::kPdf ? cairo::pdf_surface_create_for_stream(write_to, &sink, w, h)
                                                 : cairo::svg_surface_create_for_stream(write_to, &sink, w, h);
  if (format_ == Format::kPdf) {
    for (const Page& p : done_) {
      paint_page(out, p.recording, p.background);
      cairo::surface_show_page(out);
    }
  }
  paint_page(out, recording_, background);
  cairo::surface_finish(out);
  const cairo_status_t status = cairo::surface_status(out);
  cairo::surface_destroy(out);
  const bool closed = std::fclose(sink.file) == 0;
  if (sink.error != 0 || status != CAIRO_STATUS_SUCCESS || !closed) {
    error = sink.error != 0 ? std::strerror(sink.error)
            : status != CAIRO_STATUS_SUCCESS ? cairo::status_to_string(status)
                                             : std::strerror(errno);
    if (!in_place) std::remove(temporary.c_str());
    return false;
  }
  if (!in_place && std::rename(temporary.c_str(), path.c_str()) != 0) {
    error = std::strerror(errno);
    std::remove(temporary.c_str());
    return false;
  }
  return true;
}

}  // namespace vel::driver::vector
