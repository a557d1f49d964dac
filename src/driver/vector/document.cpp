/*
 * Chooses the writer behind the Document interface from the format asked for.
 */
#include "driver/vector/document.hpp"

#include "driver/vector/document_text.hpp"

namespace vel::driver::vector {

// Any format but kPdf gets the SVG writer, a newly added one included.
std::unique_ptr<Document> Document::make(Format format, PageSize size, const std::string& target) {
  if (format == Format::kPdf) return make_pdf_document(size, target);
  return make_svg_document(size, target);
}

}  // namespace vel::driver::vector
