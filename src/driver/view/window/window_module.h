/* The window module's entry: one table of plain C functions, so that nothing
   of either side's C++ runtime crosses the boundary of the loaded module. The
   module draws what it is given and reports what the user does; everything
   the input devices make of it is the program's. A window lost to its display
   (destroyed by another client, the connection gone) is said once on err and
   reported as a close; every call after that does nothing. */
#ifndef VEL_WINDOW_MODULE_H
#define VEL_WINDOW_MODULE_H

#include <stdio.h>

#ifdef __cplusplus
extern "C" {
#endif

#define VEL_WINDOW_ABI 2

enum {
  VEL_WINDOW_EVENT_KEY = 1,   /* key: a character or a VEL_WINDOW_KEY_ name */
  VEL_WINDOW_EVENT_MOVE = 2,  /* x, y */
  VEL_WINDOW_EVENT_PRESS = 3, /* button, x, y */
  VEL_WINDOW_EVENT_CLOSE = 4  /* the user closed the window, or it was lost */
};

/* Keys that do not come as text; F1 to F10 are VEL_WINDOW_KEY_F1 + 0 to 9.
   Text comes as its character, and Ctrl with a letter as its control
   character (1 to 26). */
enum {
  VEL_WINDOW_KEY_RETURN = 0x0F0,
  VEL_WINDOW_KEY_ESCAPE = 0x0F1,
  VEL_WINDOW_KEY_BACKSPACE = 0x0F2,
  VEL_WINDOW_KEY_TAB = 0x0F3,
  VEL_WINDOW_KEY_DELETE = 0x0F4,
  VEL_WINDOW_KEY_LEFT = 0x100,
  VEL_WINDOW_KEY_RIGHT = 0x101,
  VEL_WINDOW_KEY_UP = 0x102,
  VEL_WINDOW_KEY_DOWN = 0x103,
  VEL_WINDOW_KEY_F1 = 0x110
};

enum { VEL_WINDOW_SHIFT = 1, VEL_WINDOW_CTRL = 2 };

/* Positions are pixels of the picture, row 0 at the top, whatever size the
   window has been given; the black margins around it count as its edges. */
typedef struct vel_window_event {
  int kind;
  int key;
  int modifiers;
  int button; /* 1 left, 2 middle, 3 right */
  int x, y;
} vel_window_event;

/* Lines laid over the picture and inverted like the crosshairs: a path
   through path_count vertices (path_xy[2i], path_xy[2i+1]), closed back to
   the first when closed is 1, and a circle round circle_x, circle_y when
   radius is 0 or more. Pixels of the picture, which may lie beyond it. */
typedef struct vel_window_overlay {
  const int* path_xy;
  int path_count;
  int closed;
  int circle_x, circle_y, radius;
} vel_window_overlay;

typedef struct vel_window vel_window;

typedef struct vel_window_api {
  int abi; /* VEL_WINDOW_ABI */
  /* A window not yet shown; messages go to err. NULL when none can be had. */
  vel_window* (*create)(FILE* err);
  void (*destroy)(vel_window* w);
  /* Shows (or resizes) the window for a picture of width x height. video names
     the video system to use, or is NULL for the one the environment names.
     Returns 1, or 0 after saying on err why there is no window; 1 for a lost
     window, whose close next_event reports. */
  int (*open)(vel_window* w, int width, int height, const char* video);
  void (*close)(vel_window* w);
  /* Shows width x height colour indices through colors (16 entries, 0xRRGGBB),
     with cross_count crosshairs at the pixels cross_xy[2i], cross_xy[2i+1]
     and the overlay (NULL for none) over them. A window smaller than the
     picture shows each box of pixels as the box's colour farthest from
     colour index 0's; a larger one shows each pixel as a block. */
  void (*present)(vel_window* w, const unsigned char* indices, const unsigned int* colors, int width, int height,
                  const int* cross_xy, int cross_count, const vel_window_overlay* overlay);
  /* Stores the next event and returns 1, waiting at most timeout_ms for it
     (0: not at all); returns 0 when none came. A window uncovered or resized
     is redrawn here from what was last presented. */
  int (*next_event)(vel_window* w, vel_window_event* event, int timeout_ms);
  void (*set_title)(vel_window* w, const char* title);
} vel_window_api;

/* The module's one exported symbol. */
const vel_window_api* vel_window_module(void);

#ifdef __cplusplus
}
#endif

#endif
