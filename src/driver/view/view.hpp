#pragma once
// What shows the screen workstation's picture to a person and hands back what
// they do: a window or the terminal itself. The workstation draws and the view
// shows; they meet only here, through plain pictures and events.

#include <cstddef>
#include <cstdint>

#include "base/session_link.hpp"
#include "driver/picture_display.hpp"

namespace vel::driver {

// Keys that have no character code of their own.
enum class NamedKey : uint8_t { none, left, right, up, down, f1, f2, f3, f4, f5, f6, f7, f8, f9, f10 };

struct ViewEvent {
  enum class Kind : uint8_t { key, move, press, close };
  Kind kind = Kind::key;
  uint16_t code = 0;  // key: the character code, 0 for a named key
  NamedKey named = NamedKey::none;
  bool shift = false;
  bool ctrl = false;
  int button = 0;   // press: 1 left, 2 middle, 3 right
  PicturePoint at;  // move, press: the pixel under the pointer
};

// Lines laid over the picture like the crosshairs while the locator waits:
// the shape a sketch is capturing, shown by the view and never drawn into the
// raster. Picture pixels, which may lie beyond the picture.
struct Overlay {
  static constexpr int kMaxVertices = 64;
  PicturePoint path[kMaxVertices];
  int vertices = 0;     // a path through these; fewer than 2 draw no line
  bool closed = false;  // with a last line back to the first vertex
  bool circle = false;  // and a circle round centre
  PicturePoint centre;
  int radius = 0;
};

class View : public PictureDisplay {
 public:
  // The size it was last opened at.
  virtual PictureSize size() const = 0;

  // Presents what show left pending and takes in waiting events; never waits.
  virtual void flush() = 0;
  // The same while the program waits for something else (the console's next
  // line), from inside the line editor: never throws. False once the view was
  // closed, when the program is to end (status 0) at its next safe point.
  virtual bool idle() = 0;
  // While set, shown in place of the workstation's picture (typed text echoed
  // over it); nullptr goes back to the picture.
  virtual void show_echo(const Picture* echo) = 0;
  // The overlay as given (copied), or none for nullptr; shown with the next
  // present (a crosshair's, a flush, a wait).
  virtual void set_overlay(const Overlay* overlay) = 0;
  virtual void set_title(const char* title) = 0;

  // The next event that came, without waiting; false when none is waiting.
  virtual bool poll_event(ViewEvent& event) = 0;
  // Waits for the next event, keeping the picture shown meanwhile.
  virtual void wait_event(ViewEvent& event) = 0;
  // Takes out the first waiting event that wanted accepts, leaving the others
  // in their order; false when none does. Never waits and reads nothing new.
  virtual bool take_event(bool (*wanted)(const ViewEvent&), ViewEvent& event) = 0;
  // Forgets the events that came before an input request began.
  virtual void discard_events() = 0;
  // Where the pointer last was over the picture; false before it was seen.
  virtual bool pointer(PicturePoint& at) const = 0;
  // The console the view carries beside the picture, or nullptr for none.
  virtual SessionLink* session_link() { return nullptr; }
};

}  // namespace vel::driver
