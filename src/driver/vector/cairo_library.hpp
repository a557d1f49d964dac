#pragma once
// The cairo functions the printer and the metafile call, looked up in
// libcairo when the first of them opens rather than linked into the program:
// a run that never opens one never loads cairo and the score of libraries it
// brings, which would double the program's start-up. Only cairo's own C
// types cross. Call them as cairo::fill(cr), once load_cairo has succeeded.

#include <cairo-pdf.h>
#include <cairo-svg.h>
#include <cairo.h>

#include <string>

namespace vel::driver::vector {

#define VEL_CAIRO_FUNCTIONS(X)                                                                        \
  X(arc) X(arc_negative) X(clip) X(clip_extents) X(close_path) X(create) X(destroy) X(fill)           \
  X(fill_preserve) X(get_source) X(image_surface_create) X(image_surface_get_data)                    \
  X(image_surface_get_stride) X(line_to) X(move_to) X(new_path) X(new_sub_path) X(paint)              \
  X(pattern_create_for_surface) X(pattern_destroy) X(pattern_reference) X(pattern_set_extend)         \
  X(pattern_set_filter) X(pdf_surface_create_for_stream) X(recording_surface_create) X(rectangle)     \
  X(restore) X(save) X(scale) X(set_fill_rule) X(set_line_cap) X(set_line_join) X(set_line_width)     \
  X(set_operator) X(set_source) X(set_source_rgb) X(set_source_surface) X(status) X(status_to_string) \
  X(stroke) X(surface_destroy) X(surface_finish) X(surface_flush) X(surface_mark_dirty)               \
  X(surface_show_page) X(surface_status) X(svg_surface_create_for_stream) X(translate)

struct CairoLibrary {
#define VEL_CAIRO_POINTER(name) decltype(&::cairo_##name) name;
  VEL_CAIRO_FUNCTIONS(VEL_CAIRO_POINTER)
#undef VEL_CAIRO_POINTER
};

// Loads libcairo once; false, with the reason in error, when it cannot.
bool load_cairo(std::string& error);

// The functions after a successful load_cairo.
const CairoLibrary& cairo_library();

namespace cairo {
#define VEL_CAIRO_CALL(name)                         \
  template <typename... Arguments>                   \
  inline auto name(Arguments... arguments) {         \
    return cairo_library().name(arguments...);       \
  }
VEL_CAIRO_FUNCTIONS(VEL_CAIRO_CALL)
#undef VEL_CAIRO_CALL
}  // namespace cairo

}  // namespace vel::driver::vector
