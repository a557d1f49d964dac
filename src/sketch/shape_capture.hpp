#pragma once
// The shape captures of sketch mode and the point picking they share. Each
// capture picks its points, removes every marker it drew, draws the shape
// with one output request and leaves in sketch_record the command line that
// draws the same shape.

#include <cstdint>

namespace vel {

struct Interpreter;

// Vertices a polyline or fill capture takes at most: what lin and fil read
// back into point_buffer.
inline constexpr int kMaxCaptureVertices = 50;

// One locator request from sketch_cursor, which moves to the position that
// came back; returns the key word. A reply without a key word came at once
// (the locator is in sample mode): the loop asking again would spin, so ESC
// and the signals are looked at, as between the lines of a command file, and
// the processor is given away for a moment.
int16_t request_locator(Interpreter&);

// Asks for the locator from sketch_cursor until a request ends with Return
// or space, marks that point and hands it back; returns the key (kKeyReturn
// or kKeySpace).
int pick_point(Interpreter&, int16_t& x, int16_t& y);

// One point marker in XOR mode. Leaves the transparent writing mode in force.
void toggle_marker(Interpreter&, int16_t x, int16_t y);

void capture_circle(Interpreter&);
void capture_line(Interpreter&);
void capture_fill(Interpreter&);
void capture_bar(Interpreter&);
void capture_rectangle(Interpreter&);

}  // namespace vel
