#pragma once
// The shape captures of sketch mode and the point picking they share. Each
// capture picks its points, removes every marker it drew, draws the shape
// with one output request and leaves in sketch_record the command line that
// draws the same shape. Before each pick it tells the locator what the point
// is for and which points came before (set_locator_echo), so that a view can
// show the shape on its way; none of that reaches the raster.

#include <cstdint>
#include <span>

#include "base/vdi_functions.hpp"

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

// Sets the locator echo to echo with the points picked so far (x, y pairs),
// then asks for the locator from sketch_cursor until a request ends with
// Return or space, marks that point and hands it back; returns the key
// (kKeyReturn or kKeySpace).
int pick_point(Interpreter&, LocatorEcho echo, std::span<const int16_t> picked, int16_t& x, int16_t& y);

// One point marker in XOR mode. Leaves the transparent writing mode in force.
void toggle_marker(Interpreter&, int16_t x, int16_t y);

void capture_circle(Interpreter&);
void capture_line(Interpreter&);
void capture_fill(Interpreter&);
void capture_bar(Interpreter&);
void capture_rectangle(Interpreter&);

}  // namespace vel
