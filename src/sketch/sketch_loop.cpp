#include <cstdio>
#include <cstring>

#include "core/interpreter.hpp"
#include "sketch/shape_capture.hpp"
#include "sketch/sketch.hpp"
#include "vdi/binding.hpp"

namespace vel {

namespace {

constexpr int kStringDevice = 1;
constexpr int kStringLength = 80;
constexpr int kEcho = 1;
constexpr int kPointMarker = 3;
constexpr int kMarkerHeight = 1000;

// "text -32768,-32768 /" and the longest string the binding hands back.
static_assert(20 + sizeof(vdi::Binding::string_input_buffer) - 1 <= sizeof(SketchState::sketch_record) - 1,
              "a text record always fits");

// The string is drawn as it came back; the record keeps it up to a line
// end, should the driver return one, so that the record stays one line.
void sketch_text(Interpreter& in) {
  const int16_t* cursor = in.sketch.sketch_cursor;
  const char* string = in.vdi.input_string(kStringDevice, kStringLength, kEcho);
  in.vdi.text(cursor[0], cursor[1], string);
  std::snprintf(in.sketch.sketch_record, sizeof in.sketch.sketch_record, "text %d,%d /%.*s", cursor[0], cursor[1],
                static_cast<int>(std::strcspn(string, "\n")), string);
}

using KeyAction = void (*)(Interpreter&, bool& leave);

struct SketchKey {
  char key;  // after folding
  KeyAction action;
};

constexpr SketchKey kSketchKeys[] = {
    {'c', [](Interpreter& in, bool&) { capture_circle(in); }},
    {'l', [](Interpreter& in, bool&) { capture_line(in); }},
    {'f', [](Interpreter& in, bool&) { capture_fill(in); }},
    {'b', [](Interpreter& in, bool&) { capture_bar(in); }},
    {'r', [](Interpreter& in, bool&) { capture_rectangle(in); }},
    {'t', [](Interpreter& in, bool&) { sketch_text(in); }},
    {'x', [](Interpreter&, bool& leave) { leave = true; }},
};

KeyAction action_for(char key) {
  for (const SketchKey& k : kSketchKeys) {
    if (k.key == key) return k.action;
  }
  return nullptr;
}

}  // namespace

char fold_key(int16_t key_word) {
  const int16_t c = vdi::widen_low_byte(key_word);
  return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
}

// The locator echo says "choose a shape" again once an action has changed
// it, not before every request: a locator in sample mode answers at once,
// and the loop asks again and again.
void run_sketch(Interpreter& in) {
  SketchState& s = in.sketch;
  bool leave = false;
  bool choosing = false;
  in.vdi.set_marker_type(kPointMarker);
  in.vdi.set_marker_scale(kMarkerHeight);
  while (!leave) {
    if (!choosing) in.vdi.set_locator_echo(LocatorEcho::shape_choice, {});
    choosing = true;
    if (const KeyAction action = action_for(fold_key(request_locator(in)))) {
      action(in, leave);
      choosing = false;
    }
    if (s.sketch_record[0] != '\0') keep_line(in, s.sketch_record);
    s.sketch_record[0] = '\0';
  }
  in.vdi.set_locator_echo(LocatorEcho::crosshair, {});
}

void scr_command(Interpreter& in) {
  run_sketch(in);
  in.main.line_buffer[0] = '\0';
}

}  // namespace vel
