#pragma once
// One name per VDI function, shared by the binding that makes the requests
// and the driver's table that answers them. Each name's value is the word it
// travels as. Each list below makes both its enum and the array of all its
// names, so the driver can check that every name has its row.

#include <cstdint>

namespace vel {

// ORDER: by opcode; the driver's kOpcodes rows follow it.
// clang-format off
#define VEL_VDI_FUNCTIONS(X)             \
  X(open_workstation, 1)                 \
  X(close_workstation, 2)                \
  X(clear_workstation, 3)                \
  X(update_workstation, 4)               \
  X(escape, 5)                           \
  X(polyline, 6)                         \
  X(polymarker, 7)                       \
  X(text, 8)                             \
  X(fill_area, 9)                        \
  X(cell_array, 10)                      \
  X(generalized_drawing_primitive, 11)   \
  X(set_character_height, 12)            \
  X(set_character_direction, 13)         \
  X(set_color_representation, 14)        \
  X(set_line_type, 15)                   \
  X(set_line_width, 16)                  \
  X(set_line_color, 17)                  \
  X(set_marker_type, 18)                 \
  X(set_marker_scale, 19)                \
  X(set_marker_color, 20)                \
  X(set_text_font, 21)                   \
  X(set_text_color, 22)                  \
  X(set_fill_interior, 23)               \
  X(set_fill_style, 24)                  \
  X(set_fill_color, 25)                  \
  X(inquire_color_representation, 26)    \
  X(input_locator, 28)                   \
  X(input_valuator, 29)                  \
  X(input_choice, 30)                    \
  X(input_string, 31)                    \
  X(set_writing_mode, 32)                \
  X(set_input_mode, 33)

// ORDER: by escape id; the driver's kEscapes rows follow it.
#define VEL_VDI_ESCAPES(X)         \
  X(inquire_character_cells, 1)    \
  X(exit_alpha_mode, 2)            \
  X(enter_alpha_mode, 3)           \
  X(cursor_up, 4)                  \
  X(cursor_down, 5)                \
  X(cursor_right, 6)               \
  X(cursor_left, 7)                \
  X(cursor_home, 8)                \
  X(erase_to_end_of_screen, 9)     \
  X(erase_to_end_of_line, 10)      \
  X(set_cursor_address, 11)        \
  X(cursor_text, 12)               \
  X(reverse_video_on, 13)          \
  X(reverse_video_off, 14)         \
  X(inquire_cursor_address, 15)    \
  X(inquire_tablet_status, 16)     \
  X(hard_copy, 17)                 \
  X(place_graphic_cursor, 18)      \
  X(remove_graphic_cursor, 19)     \
  X(set_locator_echo, 100)

// ORDER: by GDP id; the driver's kGdps rows follow it.
#define VEL_VDI_GDPS(X)     \
  X(bar, 1)                 \
  X(arc, 2)                 \
  X(pie_slice, 3)           \
  X(circle, 4)              \
  X(graphic_characters, 5)
// clang-format on

#define VEL_VDI_ENUMERATOR(name, value) name = value,

// CONTRL word 0: the function a request asks for.
enum class Function : int16_t { VEL_VDI_FUNCTIONS(VEL_VDI_ENUMERATOR) };

// CONTRL word 5 of an escape request: which escape.
enum class Escape : int16_t { VEL_VDI_ESCAPES(VEL_VDI_ENUMERATOR) };

// CONTRL word 5 of a generalized drawing primitive request: which primitive.
enum class Gdp : int16_t { VEL_VDI_GDPS(VEL_VDI_ENUMERATOR) };

// Every name of each enum, in its list's order.
inline constexpr Function kAllFunctions[] = {
#define VEL_VDI_NAME(name, value) Function::name,
    VEL_VDI_FUNCTIONS(VEL_VDI_NAME)
#undef VEL_VDI_NAME
};
inline constexpr Escape kAllEscapes[] = {
#define VEL_VDI_NAME(name, value) Escape::name,
    VEL_VDI_ESCAPES(VEL_VDI_NAME)
#undef VEL_VDI_NAME
};
inline constexpr Gdp kAllGdps[] = {
#define VEL_VDI_NAME(name, value) Gdp::name,
    VEL_VDI_GDPS(VEL_VDI_NAME)
#undef VEL_VDI_NAME
};

#undef VEL_VDI_ENUMERATOR
#undef VEL_VDI_GDPS
#undef VEL_VDI_ESCAPES
#undef VEL_VDI_FUNCTIONS

// INTIN word 0 of set_locator_echo, this program's own escape: what the
// locator is wanted for from its next request on, with PTSIN the points
// picked so far. A view draws the shape those points and the locator make
// over the picture, never into it, and says in its title what is awaited.
// Any other word is a plain crosshair.
enum class LocatorEcho : int16_t {
  crosshair = 0,     // a plain locator request
  shape_choice = 1,  // sketch mode waits for the key of a shape
  polyline = 2,      // the points so far and on to the locator
  polygon = 3,       // the same, closed back to the first point
  circle = 4,        // the centre; the radius is the x distance to the locator
  bar = 5,           // one corner; the locator is the opposite one
  rectangle = 6,     // the same, drawn as an outline
};

// The word a name travels as.
constexpr int16_t word(Function f) { return static_cast<int16_t>(f); }
constexpr int16_t word(Escape e) { return static_cast<int16_t>(e); }
constexpr int16_t word(Gdp g) { return static_cast<int16_t>(g); }
constexpr int16_t word(LocatorEcho e) { return static_cast<int16_t>(e); }

}  // namespace vel
