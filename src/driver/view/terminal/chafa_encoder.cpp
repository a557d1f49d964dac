/*
 * Resolves libchafa's functions at run time into one table, through which all calls go, and
 * encodes pictures with them. load_chafa() has to succeed before anything else here runs, since
 * the table holds null pointers until then. An encoder keeps its canvas from call to call and
 * builds a new one only when the cell layout changes; each call draws the pixels, prints the
 * canvas and copies the result into the encoder's own string.
 */
#include "driver/view/terminal/chafa_encoder.hpp"

#include <chafa.h>
#include <dlfcn.h>

namespace vel::driver::terminal {
namespace {

// ORDER: any; every function of the library the encoder calls.
// clang-format off
#define VEL_CHAFA_FUNCTIONS(X)                                                                          \
  X(chafa_set_n_threads) X(chafa_canvas_config_new) X(chafa_canvas_config_unref)                       \
  X(chafa_canvas_config_set_geometry) X(chafa_canvas_config_set_cell_geometry)                         \
  X(chafa_canvas_config_set_pixel_mode) X(chafa_canvas_config_set_canvas_mode)                         \
  X(chafa_canvas_config_set_dither_mode) X(chafa_canvas_config_set_preprocessing_enabled)              \
  X(chafa_canvas_config_set_color_extractor) X(chafa_canvas_config_set_work_factor)                    \
  X(chafa_canvas_config_set_optimizations) X(chafa_canvas_config_set_symbol_map)                       \
  X(chafa_symbol_map_new) X(chafa_symbol_map_unref) X(chafa_symbol_map_add_by_tags) X(chafa_canvas_new) \
  X(chafa_canvas_unref) X(chafa_canvas_draw_all_pixels) X(chafa_canvas_print)                          \
  X(chafa_term_db_get_default) X(chafa_term_db_get_fallback_info) X(chafa_term_db_detect)              \
  X(chafa_term_info_have_seq) X(chafa_term_info_unref) X(g_string_free)
// clang-format on

struct Library {
// Each member takes its function's exact type from the header. decltype does not evaluate its
// operand, so the program needs no link to the library.
#define VEL_CHAFA_POINTER(name) decltype(&::name) name = nullptr;
  VEL_CHAFA_FUNCTIONS(VEL_CHAFA_POINTER)
#undef VEL_CHAFA_POINTER
};

// The library's ABI has been version 0 throughout.
constexpr const char* kLibraryName = "libchafa.so.0";

Library library;
bool loaded = false;

ChafaPixelMode pixel_mode(Format f) {
  switch (f) {
    case Format::sixel: return CHAFA_PIXEL_MODE_SIXELS;
    case Format::kitty: return CHAFA_PIXEL_MODE_KITTY;
    case Format::iterm: return CHAFA_PIXEL_MODE_ITERM2;
    case Format::symbols: break;
  }
  return CHAFA_PIXEL_MODE_SYMBOLS;
}

// The sequences every terminal of these formats understands: the standard
// SGR colours and the images' own introducers.
ChafaTermInfo* standard_sequences() {
  // Made on the first call, which encode() makes after loading; at namespace scope it would run at
  // startup and call through null pointers.
  static ChafaTermInfo* const info = library.chafa_term_db_get_fallback_info(library.chafa_term_db_get_default());
  return info;
}

}  // namespace

bool load_chafa(std::string& why) {
  if (loaded) return true;
  // The library stays loaded for the rest of the run.
  void* handle = dlopen(kLibraryName, RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    why = dlerror();
    return false;
  }
  // Filled aside and copied only when complete, so a library lacking one function leaves the
  // shared table untouched and a later call tries again.
  Library l;
  bool all = true;
// Once a name is missing, all is false and why is no longer overwritten, so it names the first
// missing function in list order.
#define VEL_CHAFA_LOOKUP(name)                                        \
  l.name = reinterpret_cast<decltype(&::name)>(dlsym(handle, #name)); \
  if (l.name == nullptr && all) {                                     \
    why = std::string(kLibraryName) + " has no " #name;               \
    all = false;                                                      \
  }
  // g_string_free belongs to glib, yet dlsym finds it through this handle, because it also
  // searches the libraries that libchafa depends on.
  VEL_CHAFA_FUNCTIONS(VEL_CHAFA_LOOKUP)
#undef VEL_CHAFA_LOOKUP
  if (!all) return false;
  library = l;
  // Worker threads would take the program's signals from the thread that
  // waits for them.
  library.chafa_set_n_threads(1);
  loaded = true;
  return true;
}

void known_formats(char** environment, FormatClues& clues) {
  // The detected info is a reference of our own, released once the three questions are answered.
  ChafaTermInfo* known = library.chafa_term_db_detect(library.chafa_term_db_get_default(), environment);
  clues.known_kitty = library.chafa_term_info_have_seq(known, CHAFA_TERM_SEQ_BEGIN_KITTY_IMMEDIATE_IMAGE_V1);
  clues.known_iterm = library.chafa_term_info_have_seq(known, CHAFA_TERM_SEQ_BEGIN_ITERM2_IMAGE);
  clues.known_sixel = library.chafa_term_info_have_seq(known, CHAFA_TERM_SEQ_BEGIN_SIXELS);
  library.chafa_term_info_unref(known);
}

// Owns one reference to each object. The null tests let a canvas that was only partly built be
// destroyed too.
struct ChafaEncoder::Canvas {
  ChafaSymbolMap* symbols = nullptr;
  ChafaCanvasConfig* config = nullptr;
  ChafaCanvas* canvas = nullptr;
  Canvas() = default;
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;
  ~Canvas() {
    if (canvas != nullptr) library.chafa_canvas_unref(canvas);
    if (config != nullptr) library.chafa_canvas_config_unref(config);
    if (symbols != nullptr) library.chafa_symbol_map_unref(symbols);
  }
};

ChafaEncoder::ChafaEncoder(Format format, bool basic_blocks) : format_(format), basic_blocks_(basic_blocks) {}

// Defined here, where Canvas is complete; unique_ptr could not delete it from the header, which
// only declares it.
ChafaEncoder::~ChafaEncoder() = default;

const std::string& ChafaEncoder::encode(const uint8_t* rgba, int width, int height, int columns, int rows,
                                        int cell_width, int cell_height) {
  const Library& c = library;
  // The pixel size is not compared, since width and height are passed with every draw. Format and
  // block choice are set in the constructor.
  if (canvas_ == nullptr || columns != columns_ || rows != rows_ || cell_width != cell_width_ ||
      cell_height != cell_height_) {
    canvas_ = std::make_unique<Canvas>();
    columns_ = columns;
    rows_ = rows;
    cell_width_ = cell_width;
    cell_height_ = cell_height;
    ChafaCanvasConfig* config = canvas_->config = c.chafa_canvas_config_new();
    c.chafa_canvas_config_set_geometry(config, columns, rows);
    c.chafa_canvas_config_set_cell_geometry(config, cell_width, cell_height);
    c.chafa_canvas_config_set_pixel_mode(config, pixel_mode(format_));
    // Images carry the picture's own colours; symbols take the palette's 16.
    c.chafa_canvas_config_set_canvas_mode(config, format_ == Format::symbols ? CHAFA_CANVAS_MODE_INDEXED_16
                                                                             : CHAFA_CANVAS_MODE_TRUECOLOR);
    c.chafa_canvas_config_set_dither_mode(config, CHAFA_DITHER_MODE_NONE);
    // Preprocessing would boost contrast and saturation for a small palette, and so could change
    // which of the 16 colours is picked.
    c.chafa_canvas_config_set_preprocessing_enabled(config, FALSE);
    // The median keeps to colours found in the cell, where an average of blue and white would be a
    // light blue that neither pixel has.
    c.chafa_canvas_config_set_color_extractor(config, CHAFA_COLOR_EXTRACTOR_MEDIAN);
    // Half the library's full search: symbols as good to the eye at twice the
    // speed, which a crosshair that follows the keys needs on a large terminal.
    c.chafa_canvas_config_set_work_factor(config, 0.5f);
    // Repeats (CSI b) are not understood everywhere; reused attributes are.
    c.chafa_canvas_config_set_optimizations(config, CHAFA_OPTIMIZATION_REUSE_ATTRIBUTES);
    canvas_->symbols = c.chafa_symbol_map_new();
    // Combining the tags gives an int, which C++ does not turn back into the enum without the cast
    // below.
    const int tags = basic_blocks_ ? CHAFA_SYMBOL_TAG_HALF | CHAFA_SYMBOL_TAG_SOLID | CHAFA_SYMBOL_TAG_SPACE
                                   : CHAFA_SYMBOL_TAG_BLOCK | CHAFA_SYMBOL_TAG_SPACE;
    c.chafa_symbol_map_add_by_tags(canvas_->symbols, static_cast<ChafaSymbolTags>(tags));
    c.chafa_canvas_config_set_symbol_map(config, canvas_->symbols);
    // Comes last because the canvas takes a private copy of the configuration; settings made
    // afterwards would not reach it.
    canvas_->canvas = c.chafa_canvas_new(config);
  }
  // The last argument is the bytes from one row to the next: rows follow each other without
  // padding, so 640 pixels make 2560 bytes.
  c.chafa_canvas_draw_all_pixels(canvas_->canvas, CHAFA_PIXEL_RGBA8_UNASSOCIATED, rgba, width, height, width * 4);
  GString* s = c.chafa_canvas_print(canvas_->canvas, standard_sequences());
  // Copied by length before the library's string is freed; TRUE below frees its characters along
  // with the GString.
  bytes_.assign(s->str, s->len);
  c.g_string_free(s, TRUE);
  return bytes_;
}

}  // namespace vel::driver::terminal
