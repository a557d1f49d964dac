/*
 * Turns an opcode, with a sub id for escapes and drawing primitives, into the row that says how to
 * run it. Three constexpr tables pair ids with handlers, each handler a small function that passes
 * the request and reply on to the screen, alpha or input device it is given. Compile-time checks
 * hold the tables to the enums' name lists, and lookup goes through arrays indexed by id, built on
 * first use. An id without a row yields a row whose handler does nothing.
 */
#include "driver/opcode_table.hpp"

#include <array>
#include <cstddef>

#include "driver/alpha_screen.hpp"
#include "driver/looks/attribute_answers.hpp"

namespace vel::driver {
namespace {

constexpr int kC3 = kWordsFromContrl3;

// The lambdas capture nothing and take the devices at call time, so the rows can be constexpr and
// hold no state.
#define SCREEN(fn) [](Devices& d, const Request& q, Reply& r) { d.screen.fn(q, r); }
// The setter travels as a member pointer instead of being called here, so a mirrored screen can
// apply the same setting to itself and then to each of its mirrors.
#define ATTRIBUTES(fn) \
  [](Devices& d, const Request& q, Reply& r) { d.screen.set_attribute(&looks::AttributeAnswers::fn, q, r); }
#define ALPHA(fn) [](Devices& d, const Request& q, Reply& r) { d.alpha.fn(q, r); }
#define INPUT(fn) [](Devices& d, const Request& q, Reply& r) { d.input.fn(q, r); }

// Leaves the reply as it came. Rows without work of their own point here, so a found row has a
// handler to call.
void nothing(Devices&, const Request&, Reply&) {}

// ORDER: by opcode, as Function.
constexpr FunctionRow kOpcodes[] = {
    {Function::open_workstation, kC3, SCREEN(open_workstation)},
    {Function::close_workstation, 0, SCREEN(close_workstation)},
    {Function::clear_workstation, 0, SCREEN(clear_workstation)},
    {Function::update_workstation, 0, SCREEN(update_workstation)},
    {Function::escape, 0, nothing},  // resolved through kEscapes
    {Function::polyline, 0, SCREEN(polyline)},
    {Function::polymarker, 0, SCREEN(polymarker)},
    {Function::text, kC3, SCREEN(text)},
    {Function::fill_area, 0, SCREEN(fill_area)},
    {Function::cell_array, kC3, SCREEN(cell_array)},
    {Function::generalized_drawing_primitive, 0, nothing},  // resolved through kGdps
    {Function::set_character_height, 0, ATTRIBUTES(set_character_height)},
    {Function::set_character_direction, 3, ATTRIBUTES(set_character_direction)},
    {Function::set_color_representation, 4, SCREEN(set_color_representation)},
    {Function::set_line_type, 1, ATTRIBUTES(set_line_type)},
    {Function::set_line_width, 0, ATTRIBUTES(set_line_width)},
    {Function::set_line_color, 1, ATTRIBUTES(set_line_color)},
    {Function::set_marker_type, 1, ATTRIBUTES(set_marker_type)},
    {Function::set_marker_scale, 0, ATTRIBUTES(set_marker_scale)},
    {Function::set_marker_color, 1, ATTRIBUTES(set_marker_color)},
    {Function::set_text_font, 1, ATTRIBUTES(set_text_font)},
    {Function::set_text_color, 1, ATTRIBUTES(set_text_color)},
    {Function::set_fill_interior, 1, ATTRIBUTES(set_fill_interior)},
    {Function::set_fill_style, 1, ATTRIBUTES(set_fill_style)},
    {Function::set_fill_color, 1, ATTRIBUTES(set_fill_color)},
    {Function::inquire_color_representation, 2, SCREEN(inquire_color_representation)},
    {Function::input_locator, 1, INPUT(locator)},
    {Function::input_valuator, 2, INPUT(valuator)},
    {Function::input_choice, 2, INPUT(choice)},
    {Function::input_string, 3, INPUT(string)},
    {Function::set_writing_mode, 1, ATTRIBUTES(set_writing_mode)},
    {Function::set_input_mode, 2, INPUT(set_input_mode)},
};

// ORDER: by escape id, as Escape.
constexpr FunctionRow kEscapes[] = {
    {Escape::inquire_character_cells, 0, ALPHA(inquire_character_cells)},
    {Escape::exit_alpha_mode, 0, ALPHA(exit_alpha_mode)},
    {Escape::enter_alpha_mode, 0, ALPHA(enter_alpha_mode)},
    {Escape::cursor_up, 0, ALPHA(cursor_up)},
    {Escape::cursor_down, 0, ALPHA(cursor_down)},
    {Escape::cursor_right, 0, ALPHA(cursor_right)},
    {Escape::cursor_left, 0, ALPHA(cursor_left)},
    {Escape::cursor_home, 0, ALPHA(cursor_home)},
    {Escape::erase_to_end_of_screen, 0, ALPHA(erase_to_end_of_screen)},
    {Escape::erase_to_end_of_line, 0, ALPHA(erase_to_end_of_line)},
    {Escape::set_cursor_address, 2, ALPHA(set_cursor_address)},
    {Escape::cursor_text, kC3, ALPHA(cursor_text)},
    {Escape::reverse_video_on, 0, ALPHA(reverse_video_on)},
    {Escape::reverse_video_off, 0, ALPHA(reverse_video_off)},
    {Escape::inquire_cursor_address, 0, ALPHA(inquire_cursor_address)},
    {Escape::inquire_tablet_status, 0, ALPHA(inquire_tablet_status)},
    {Escape::hard_copy, 0, SCREEN(hard_copy)},
    {Escape::place_graphic_cursor, 0, SCREEN(place_graphic_cursor)},
    {Escape::remove_graphic_cursor, 0, SCREEN(remove_graphic_cursor)},
    {Escape::set_locator_echo, 1, INPUT(set_locator_echo)},
};

// ORDER: by GDP id, as Gdp.
constexpr FunctionRow kGdps[] = {
    {Gdp::bar, 0, SCREEN(bar)},
    {Gdp::arc, 2, SCREEN(arc)},
    {Gdp::pie_slice, 2, SCREEN(pie_slice)},
    {Gdp::circle, 0, SCREEN(circle)},
    {Gdp::graphic_characters, kC3, SCREEN(graphic_characters)},
};

#undef SCREEN
#undef ATTRIBUTES
#undef ALPHA
#undef INPUT

// Each table has exactly one row per name of its enum, in the enum's order,
// so no name the binding sends can miss its row.
template <typename Name, size_t Rows, size_t Names>
constexpr bool one_row_per_name(const FunctionRow (&rows)[Rows], const Name (&names)[Names]) {
  // Comes before the loop: with more rows than names the loop would read past names, and with
  // fewer it would pass although the last names have no row.
  if (Rows != Names) return false;
  for (size_t i = 0; i < Rows; ++i) {
    // Compares position by position, so two swapped rows fail even when no name is absent.
    if (rows[i].id != word(names[i])) return false;
  }
  return true;
}
// A new function needs its name in the list and its row at the same position, or the build stops
// here.
static_assert(one_row_per_name(kOpcodes, kAllFunctions), "kOpcodes and Function disagree");
static_assert(one_row_per_name(kEscapes, kAllEscapes), "kEscapes and Escape disagree");
static_assert(one_row_per_name(kGdps, kAllGdps), "kGdps and Gdp disagree");

constexpr FunctionRow kUnknown = {Function{0}, 0, nothing};

// Every request looks its opcode up: an index straight into the rows, which
// reaches the program's own escapes from 100 on.
struct Index {
  std::array<const FunctionRow*, 128> rows;
  template <size_t N>
  explicit Index(const FunctionRow (&table)[N]) {
    // Must precede the loop: ids that no row claims keep this pointer, so a lookup never meets a
    // null.
    rows.fill(&kUnknown);
    // Placed by id, not by position in the table. Ids must lie within 0..127; a larger one needs a
    // larger array first.
    for (const FunctionRow& r : table) rows[static_cast<size_t>(r.id)] = &r;
  }
  const FunctionRow& operator[](int16_t id) const {
    // Ids -1 and 128 fall outside the array and give kUnknown; 127 is the last slot.
    return id >= 0 && static_cast<size_t>(id) < rows.size() ? *rows[static_cast<size_t>(id)] : kUnknown;
  }
};

}  // namespace

// The sub id counts only for the two opcodes that have tables of their own; otherwise it is
// ignored. The row returned has static storage, so the reference stays valid.
const FunctionRow& find_function(int16_t opcode, int16_t sub) {
  static const Index opcodes(kOpcodes);
  static const Index escapes(kEscapes);
  static const Index gdps(kGdps);
  // Tested before the opcode index, so an unknown escape gives kUnknown and the placeholder row
  // for escape in kOpcodes is never returned.
  if (opcode == word(Function::escape)) return escapes[sub];
  if (opcode == word(Function::generalized_drawing_primitive)) return gdps[sub];
  return opcodes[opcode];
}

}  // namespace vel::driver
