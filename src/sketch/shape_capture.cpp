#include "sketch/shape_capture.hpp"

#include <cstdio>

#include "base/input_keys.hpp"
#include "core/interpreter.hpp"
#include "core/keyboard.hpp"
#include "platform/program_exit.hpp"
#include "platform/terminal.hpp"
#include "vdi/binding.hpp"

namespace vel {

namespace {

constexpr int kLocatorDevice = 1;
constexpr int kTransparentMode = 2;
constexpr int kXorMode = 3;

// The longest "%d,%d " piece of a vertex: "-32768,-32768 ".
constexpr size_t kLongestPiece = 14;
constexpr size_t kLongestRecord = sizeof(SketchState::sketch_record) - 1;

using OutputOperation = void (vdi::Binding::*)(int16_t, vdi::Points);

// Polyline and fill area. The capture stops by itself, as if Return had
// ended its last pick, once the vertex list is full or one more vertex might
// not fit in the record: the record then holds exactly the vertices drawn
// and stays a line that lin or fil reads back whole.
void capture_vertices(Interpreter& in, const char* word, LocatorEcho echo, OutputOperation draw) {
  char* record = in.sketch.sketch_record;
  int16_t vertices[2 * kMaxCaptureVertices];
  int n = 0;
  size_t length = static_cast<size_t>(std::snprintf(record, kLongestRecord + 1, "%s", word));
  for (;;) {
    int16_t x = 0, y = 0;
    const int key = pick_point(in, echo, vdi::Points(vertices, static_cast<size_t>(2 * n)), x, y);
    vertices[2 * n] = x;
    vertices[2 * n + 1] = y;
    ++n;
    length += static_cast<size_t>(std::snprintf(record + length, kLongestRecord + 1 - length, "%d,%d ", x, y));
    if (key == kKeyReturn || n == kMaxCaptureVertices || length + kLongestPiece > kLongestRecord) {
      break;
    }
  }
  for (int i = n - 1; i >= 0; --i) toggle_marker(in, vertices[2 * i], vertices[2 * i + 1]);
  (in.vdi.*draw)(static_cast<int16_t>(n), vdi::Points(vertices, static_cast<size_t>(2 * n)));
}

// Two picks, both markers removed first point first.
void pick_two(Interpreter& in, LocatorEcho echo, int16_t (&p)[4]) {
  pick_point(in, echo, {}, p[0], p[1]);
  pick_point(in, echo, vdi::Points(p, 2), p[2], p[3]);
  toggle_marker(in, p[0], p[1]);
  toggle_marker(in, p[2], p[3]);
}

}  // namespace

// ESC ends the program as it ends a command file. Turns that waited for a
// key are left alone: the keyboard poll would take typed-ahead keys from the
// request that reads them.
int16_t request_locator(Interpreter& in) {
  int16_t* cursor = in.sketch.sketch_cursor;
  int16_t key = 0;
  const int16_t words = in.vdi.input_locator(kLocatorDevice, cursor[0], cursor[1], key, cursor[0], cursor[1]);
  platform::end_if_signalled();
  if (words == 0) {
    if (read_key(in.services.keyboard) == kKeyEscape) throw ProgramExit{0};
    in.services.pauser.pause_briefly();
  }
  return key;
}

int pick_point(Interpreter& in, LocatorEcho echo, std::span<const int16_t> picked, int16_t& x, int16_t& y) {
  const int16_t* cursor = in.sketch.sketch_cursor;
  in.vdi.set_locator_echo(echo, picked);
  for (;;) {
    const int low = request_locator(in) & 0xFF;
    if (low == kKeyReturn || low == kKeySpace) {
      toggle_marker(in, cursor[0], cursor[1]);
      x = cursor[0];
      y = cursor[1];
      return low;
    }
  }
}

void toggle_marker(Interpreter& in, int16_t x, int16_t y) {
  const int16_t point[2] = {x, y};
  in.vdi.set_writing_mode(kXorMode);
  in.vdi.polymarker(1, point);
  in.vdi.set_writing_mode(kTransparentMode);
}

// The radius is the x difference alone, wrapped to 16 bits.
void capture_circle(Interpreter& in) {
  int16_t p[4];
  pick_two(in, LocatorEcho::circle, p);
  const int16_t radius = vdi::wrap16(int32_t{p[2]} - p[0]);
  std::snprintf(in.sketch.sketch_record, sizeof in.sketch.sketch_record, "circle %d,%d %d", p[0], p[1], radius);
  in.vdi.draw_circle(p[0], p[1], radius);
}

void capture_line(Interpreter& in) { capture_vertices(in, "line ", LocatorEcho::polyline, &vdi::Binding::polyline); }

void capture_fill(Interpreter& in) { capture_vertices(in, "fill ", LocatorEcho::polygon, &vdi::Binding::fill_area); }

// The corners stay in pick order, in the request and in the record.
void capture_bar(Interpreter& in) {
  int16_t p[4];
  pick_two(in, LocatorEcho::bar, p);
  std::snprintf(in.sketch.sketch_record, sizeof in.sketch.sketch_record, "bar %d,%d %d,%d", p[0], p[1], p[2], p[3]);
  in.vdi.draw_bar(p);
}

// Recorded as a polyline: the language has no rectangle command.
void capture_rectangle(Interpreter& in) {
  int16_t p[4];
  pick_two(in, LocatorEcho::rectangle, p);
  const int16_t outline[10] = {p[0], p[1], p[0], p[3], p[2], p[3], p[2], p[1], p[0], p[1]};
  std::snprintf(in.sketch.sketch_record, sizeof in.sketch.sketch_record, "line %d,%d %d,%d %d,%d %d,%d %d,%d",
                outline[0], outline[1], outline[2], outline[3], outline[4], outline[5], outline[6], outline[7],
                outline[8], outline[9]);
  in.vdi.polyline(5, outline);
}

}  // namespace vel
