#include "driver/opcode_table.hpp"

#include <array>

#include "driver/alpha_screen.hpp"

namespace vel::driver {
namespace {

constexpr int kC3 = kWordsFromContrl3;

#define SCREEN(fn) [](Devices& d, const Request& q, Reply& r) { d.screen.fn(q, r); }
#define ALPHA(fn) [](Devices& d, const Request& q, Reply& r) { d.alpha.fn(q, r); }
#define INPUT(fn) [](Devices& d, const Request& q, Reply& r) { d.input.fn(q, r); }

void nothing(Devices&, const Request&, Reply&) {}

// ORDER: by opcode.
const FunctionRow kOpcodes[] = {
    {1, "open workstation", kC3, SCREEN(open_workstation)},
    {2, "close workstation", 0, SCREEN(close_workstation)},
    {3, "clear workstation", 0, SCREEN(clear_workstation)},
    {4, "update workstation", 0, SCREEN(update_workstation)},
    {5, "escape", 0, nothing},  // resolved through kEscapes
    {6, "polyline", 0, SCREEN(polyline)},
    {7, "polymarker", 0, SCREEN(polymarker)},
    {8, "text", kC3, SCREEN(text)},
    {9, "fill area", 0, SCREEN(fill_area)},
    {10, "cell array", kC3, SCREEN(cell_array)},
    {11, "generalized drawing primitive", 0, nothing},  // resolved through kGdps
    {12, "set character height", 0, SCREEN(set_character_height)},
    {13, "set character direction", 3, SCREEN(set_character_direction)},
    {14, "set color representation", 4, SCREEN(set_color_representation)},
    {15, "set line type", 1, SCREEN(set_line_type)},
    {16, "set line width", 0, SCREEN(set_line_width)},
    {17, "set line color", 1, SCREEN(set_line_color)},
    {18, "set marker type", 1, SCREEN(set_marker_type)},
    {19, "set marker scale", 0, SCREEN(set_marker_scale)},
    {20, "set marker color", 1, SCREEN(set_marker_color)},
    {21, "set text font", 1, SCREEN(set_text_font)},
    {22, "set text color", 1, SCREEN(set_text_color)},
    {23, "set fill interior", 1, SCREEN(set_fill_interior)},
    {24, "set fill style", 1, SCREEN(set_fill_style)},
    {25, "set fill color", 1, SCREEN(set_fill_color)},
    {26, "inquire color representation", 2, SCREEN(inquire_color_representation)},
    {28, "input locator", 1, INPUT(locator)},
    {29, "input valuator", 2, INPUT(valuator)},
    {30, "input choice", 2, INPUT(choice)},
    {31, "input string", 3, INPUT(string)},
    {32, "set writing mode", 1, SCREEN(set_writing_mode)},
    {33, "set input mode", 2, INPUT(set_input_mode)},
};

// ORDER: by escape id.
const FunctionRow kEscapes[] = {
    {1, "inquire character cells", 0, ALPHA(inquire_character_cells)},
    {2, "exit alpha mode", 0, ALPHA(exit_alpha_mode)},
    {3, "enter alpha mode", 0, ALPHA(enter_alpha_mode)},
    {4, "cursor up", 0, ALPHA(cursor_up)},
    {5, "cursor down", 0, ALPHA(cursor_down)},
    {6, "cursor right", 0, ALPHA(cursor_right)},
    {7, "cursor left", 0, ALPHA(cursor_left)},
    {8, "cursor home", 0, ALPHA(cursor_home)},
    {9, "erase to end of screen", 0, ALPHA(erase_to_end_of_screen)},
    {10, "erase to end of line", 0, ALPHA(erase_to_end_of_line)},
    {11, "set cursor address", 2, ALPHA(set_cursor_address)},
    {12, "cursor text", kC3, ALPHA(cursor_text)},
    {13, "reverse video on", 0, ALPHA(reverse_video_on)},
    {14, "reverse video off", 0, ALPHA(reverse_video_off)},
    {15, "inquire cursor address", 0, ALPHA(inquire_cursor_address)},
    {16, "inquire tablet status", 0, ALPHA(inquire_tablet_status)},
    {17, "hard copy", 0, SCREEN(hard_copy)},
    {18, "place graphic cursor", 0, SCREEN(place_graphic_cursor)},
    {19, "remove graphic cursor", 0, SCREEN(remove_graphic_cursor)},
};

// ORDER: by GDP id.
const FunctionRow kGdps[] = {
    {1, "bar", 0, SCREEN(bar)},
    {2, "arc", 2, SCREEN(arc)},
    {3, "pie slice", 2, SCREEN(pie_slice)},
    {4, "circle", 0, SCREEN(circle)},
    {5, "graphic characters", kC3, SCREEN(graphic_characters)},
};

#undef SCREEN
#undef ALPHA
#undef INPUT

const FunctionRow kUnknown = {0, "unknown", 0, nothing};

// Every request looks its opcode up: an index straight into the rows.
struct Index {
  std::array<const FunctionRow*, 64> rows;
  template <size_t N>
  explicit Index(const FunctionRow (&table)[N]) {
    rows.fill(&kUnknown);
    for (const FunctionRow& r : table) rows[static_cast<size_t>(r.id)] = &r;
  }
  const FunctionRow& operator[](int16_t id) const {
    return id >= 0 && static_cast<size_t>(id) < rows.size() ? *rows[static_cast<size_t>(id)] : kUnknown;
  }
};

}  // namespace

const FunctionRow& find_function(int16_t opcode, int16_t sub) {
  static const Index opcodes(kOpcodes);
  static const Index escapes(kEscapes);
  static const Index gdps(kGdps);
  if (opcode == 5) return escapes[sub];
  if (opcode == 11) return gdps[sub];
  return opcodes[opcode];
}

}  // namespace vel::driver
