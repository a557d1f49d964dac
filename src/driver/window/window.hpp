#pragma once
// The screen workstation's window: shows the raster as it is drawn and is the
// first source of input while it is open. Without a display (or without SDL)
// there is no window and everything runs headless.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <span>

#include "driver/raster/surface.hpp"

namespace vel::driver::window {

// Draws the string being typed onto a copy of the raster, in the text
// attributes of the moment, at a point in device coordinates.
using EchoPainter =
    std::function<void(raster::Surface& copy, std::span<const unsigned char> text, int16_t x, int16_t y)>;

class Window {
 public:
  virtual ~Window() = default;

  // Opens (or resizes) the window for a raster of this size; false when no
  // window could be had (said on the error stream once).
  virtual bool open(int width, int height) = 0;
  virtual void close() = 0;
  virtual bool is_open() const = 0;

  // Shows surface: at once when now is set, otherwise when a frame's time has
  // passed since the last present, else at the next flush. Also handles
  // waiting window events.
  virtual void show(const raster::Surface& surface, bool now) = 0;
  // Presents what show left pending and handles waiting events; never waits.
  virtual void flush() = 0;

  // The next key typed in the window (character codes, ESC 27), 0 for none.
  virtual int take_key() = 0;

  // Input in request mode: wait in the window until the user ends it.
  virtual void request_locator(int16_t& x, int16_t& y, int16_t& key) = 0;
  virtual void request_valuator(int16_t& value) = 0;
  virtual void request_choice(int16_t& choice) = 0;
  virtual size_t request_string(std::span<unsigned char> text, bool echo) = 0;
  // Input in sample mode: the pointer's position, and a waiting key if any.
  virtual bool sample_locator(int16_t& x, int16_t& y, int16_t& key) = 0;

  // The graphic cursor (escapes 18 and 19): a crosshair shown until removed.
  virtual void place_cursor(int16_t x, int16_t y) = 0;
  virtual void remove_cursor() = 0;

  // Set once the user has closed the window; every wait then returns at once.
  virtual bool close_requested() const = 0;
  // A flag that, once non-zero, ends every wait as a close does (a signal
  // asking the program to end).
  virtual void set_stop_flag(const std::atomic<int>* flag) = 0;

  virtual void set_echo_painter(EchoPainter painter) = 0;
  // The raster the window shows; input requests redraw from it.
  virtual void set_surface(const raster::Surface* surface) = 0;
};

// How VEL_DISPLAY and the display variables decide.
enum class DisplayChoice { none, automatic, insist };
DisplayChoice display_choice(const char* vel_display, const char* display, const char* wayland);

// A window when the choice and the machine allow one; nullptr otherwise, with
// a message on err when the window was insisted on. Closing it ends the
// program (ProgramExit, status 0) from whichever call noticed.
std::unique_ptr<Window> make_window(DisplayChoice choice, std::FILE* err);

}  // namespace vel::driver::window
