// lin, tex, fil, esc, mar, bar, cir, arc and dca.
#include <algorithm>
#include <cstring>

#include "commands/arguments.hpp"
#include "commands/commands.hpp"
#include "core/interpreter.hpp"

namespace vel {

void lin_command(Interpreter& in) {
  const int n = parse_points(in);
  in.vdi.polyline(static_cast<int16_t>(n), in.args.point_buffer);
}

void fil_command(Interpreter& in) {
  const int n = parse_points(in);
  in.vdi.fill_area(static_cast<int16_t>(n), in.args.point_buffer);
}

void mar_command(Interpreter& in) {
  const int n = parse_points(in);
  in.vdi.polymarker(static_cast<int16_t>(n), in.args.point_buffer);
}

// The text is everything after the first "/" of the line, command word
// included in the search.
void tex_command(Interpreter& in) {
  int16_t x = 0, y = 0;
  scan_numbers(in.main.line_buffer, sizeof in.main.line_buffer, "%s %d,%d", {&x, &y});
  const char* slash = std::strchr(in.main.line_buffer, '/');
  if (slash == nullptr) {
    report_failure(in, "Text must begin with a '/' \n");
    return;
  }
  in.vdi.text(x, y, slash + 1);
}

void esc_command(Interpreter& in) {
  int16_t id = 0;
  scan_numbers(in.main.line_buffer, sizeof in.main.line_buffer, "%s %d", {&id});
  in.vdi.escape(id);
}

void bar_command(Interpreter& in) {
  int16_t* p = in.args.point_buffer;
  scan_numbers(in.main.line_buffer, sizeof in.main.line_buffer, "%s %d,%d %d,%d", {&p[0], &p[1], &p[2], &p[3]});
  in.vdi.draw_bar(std::span<const int16_t>(p, 4));
}

void cir_command(Interpreter& in) {
  int16_t x = 0, y = 0, radius = 0;
  scan_numbers(in.main.line_buffer, sizeof in.main.line_buffer, "%s %d,%d %d", {&x, &y, &radius});
  in.vdi.draw_circle(x, y, radius);
}

// The seven words after the angles go straight into point_buffer; word 7
// keeps whatever the buffer held.
void arc_command(Interpreter& in) {
  int16_t start = 0, end = 0;
  int16_t* p = in.args.point_buffer;
  scan_numbers(in.main.line_buffer, sizeof in.main.line_buffer, "%s %d,%d %d,%d %d,%d %d,%d %d",
               {&start, &end, &p[0], &p[1], &p[2], &p[3], &p[4], &p[5], &p[6]});
  in.vdi.draw_arc(start, end, std::span<const int16_t>(p, 8));
}

// Nine questions, then one line per colour index. The entries are read into
// a buffer of the command's own, so line_buffer still holds the dca line for
// the recorder, and at most 10 entries are asked for and passed.
void dca_command(Interpreter& in) {
  constexpr int kMaxEntries = 10;
  int16_t length = prompt_int(in, "Lenght of color index array");
  const int16_t row_length = prompt_int(in, "Length of each row");
  const int16_t elements_per_row = prompt_int(in, "No. of elements per row");
  const int16_t rows = prompt_int(in, "Number of rows in CIA");
  const int16_t pixel_operation = prompt_int(in, "Pixel Operation");
  int16_t* corners = in.args.point_buffer;
  corners[0] = prompt_int(in, "Lower left X");
  corners[1] = prompt_int(in, "Lower left Y");
  corners[2] = prompt_int(in, "Upper right X");
  corners[3] = prompt_int(in, "Upper right Y");
  length = std::min<int16_t>(length, kMaxEntries);
  int16_t color_indices[kMaxEntries] = {};
  char entry[kLineBufferSize];
  for (int i = 0; i < length; ++i) {
    in.console.write("Enter color index array : ");
    if (!in.console.read_line(entry, sizeof entry)) break;
    color_indices[i] = answer_value(entry);
  }
  in.vdi.cell_array(length, row_length, elements_per_row, rows, pixel_operation, std::span<const int16_t>(corners, 4),
                    color_indices);
}

}  // namespace vel
