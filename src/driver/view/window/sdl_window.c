/* The window on SDL2: shows the colour indices it is given, as large as the
   window holds with the picture's shape: crisp pixels when enlarged, and
   shrunk so that thin lines stay (window_shrink.h) when the window is
   smaller than the picture. Reports keys, pointer moves, clicks and the
   close. Written in C so that the module brings no C++ runtime of its own. */
#include <SDL.h>
#include <SDL_syswm.h>

#include <errno.h>
#include <stdlib.h>
#include <string.h>

#if defined(SDL_VIDEO_DRIVER_X11)
#include <X11/Xlibint.h> /* LockDisplay, for the exit handler */
#include <dlfcn.h>
#endif

#include "driver/view/window/window_module.h"
#include "driver/view/window/window_shrink.h"

/* Text events may carry several characters; they wait here, one per key. */
#define PENDING_KEYS 32

struct vel_window {
  FILE* err;
  int failed; /* said once, then no more windows */
  int video;  /* the video subsystem is up */
  SDL_Window* window;
  SDL_Renderer* renderer;
  SDL_Texture* texture;
  int width, height;
  Uint32* argb;          /* the picture as last presented, crosshairs and overlay inverted */
  unsigned char* marked; /* what the overlay and the crosshairs invert, each pixel once */
  Uint32 background;     /* colour index 0 as last presented */
  /* The picture shrunk for a window smaller than it, and whether argb has
     changed since it was made. */
  SDL_Texture* small;
  Uint32* small_argb;
  int small_width, small_height;
  int small_stale;
  int pending[PENDING_KEYS];
  int pending_head, pending_count;
  unsigned long x_window; /* the X window behind it, 0 when not on X */
};

/* A window lost to its display: destroyed by another client, an X error that
   SDL does not catch, or the connection gone. Xlib's own handlers would end
   the program there and then (status 1, no picture). Instead the window is
   given up: the handlers note the loss and return, Xlib carries the call
   under way to its end (on a broken connection every Xlib call after the
   break returns at once), and from then on every call does nothing but
   report the close, touching neither SDL nor X again. Xlib's handlers are
   per process, so this state is too; there is one window. */
static int lost;
static int lost_said;
static char lost_reason[160];

static void lose(const char* reason) {
  if (!lost) snprintf(lost_reason, sizeof lost_reason, "%s", reason);
  lost = 1;
}

/* Runs step(w, data) unless the window is lost; returns 0 when it is lost,
   before or during the step. */
static int guarded(struct vel_window* w, void (*step)(struct vel_window*, void*), void* data) {
  if (!lost) step(w, data);
  if (!lost) return 1;
  if (!lost_said) {
    fprintf(w->err, "vel: lost the window: %s; ending as if it were closed\n", lost_reason);
    fflush(w->err);
  }
  lost_said = 1;
  return 0;
}

#if defined(SDL_VIDEO_DRIVER_X11)
static int (*x_error_text)(Display*, int, char*, int);
static int (*x_sync)(Display*, Bool);
static int (*x_unlock_display)(Display*);
static Display* x_display; /* the connection the window is on, once watched */

/* Only the errors SDL does not expect come here: SDL puts its own handler in
   place around the requests that may fail. Xlib goes on normally after it
   returns. */
static int on_x_error(Display* display, XErrorEvent* e) {
  char name[80] = "";
  /* Looked up in Xlib's own tables: no request is made. */
  if (x_error_text != NULL) x_error_text(display, e->error_code, name, (int)sizeof name);
  char reason[140];
  if (name[0] != '\0') {
    snprintf(reason, sizeof reason, "the display refused request %d: %s", e->request_code, name);
  } else {
    snprintf(reason, sizeof reason, "the display refused request %d with error %d", e->request_code, e->error_code);
  }
  lose(reason);
  return 0;
}

static int on_x_io_error(Display* display) {
  (void)display;
  const int error = errno;
  char reason[120];
  if (error != 0 && error != EAGAIN) {
    snprintf(reason, sizeof reason, "the connection to the display broke: %s", strerror(error));
  } else {
    snprintf(reason, sizeof reason, "the connection to the display broke");
  }
  lose(reason);
  /* Returning is safe with the exit handler below in place: Xlib calls it
     next, instead of ending the program. */
  return 0;
}

/* In place of Xlib's, which ends the program: returning from here returns
   to the Xlib call that found the break, which unwinds as after any failed
   call. The loss is noted already; the module's call under way sees it once
   SDL's call is over. (libX11 1.7 and later; Debian 12 has 1.8. Where it is
   missing, Xlib's own handlers stay and end the program on a broken
   connection, status 1.)
   Before the handlers Xlib lets go of the display's lock, which the call
   that found the break holds, and takes the lock that keeps other threads
   off the display while the program ends; it takes back neither, since it
   expects no return. The call then lets go of the display's lock a second
   time on its way out. So, as Xlib does itself after calling the handler
   of a refused request, the first is let go here and the display's lock
   taken back for the call to let go. */
static void on_x_io_exit(Display* display, void* data) {
  (void)data;
  if (x_unlock_display != NULL) x_unlock_display(display);
  LockDisplay(display);
}

/* Whether the display still answers, asked with a round trip before the SDL
   calls that wait for the server's answer to a request: showing a window
   waits for it to be mapped and hiding it (before it is destroyed) for it
   to be unmapped, each for ever, on a connection that has broken. A break
   since the last request is found here instead, the window lost, and the
   call not made. (The server going away between this answer and its next
   one is not caught.) */
static int display_answers(void) {
  if (!lost && x_sync != NULL && x_display != NULL) x_sync(x_display, False);
  return !lost;
}

/* Puts the handlers in place of Xlib's (and of SDL's, which ends in Xlib's),
   and remembers the X window so that its destruction is seen as an event.
   Each start of SDL's video puts SDL's handler back, so this follows each
   window made. Without libX11's entry points the window is not watched. */
static void watch_x11(struct vel_window* w) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(w->window, &info) || info.subsystem != SDL_SYSWM_X11) return;
  void* x11 = dlopen("libX11.so.6", RTLD_NOW | RTLD_NOLOAD);
  if (x11 == NULL) return;
  typedef int (*ErrorHandler)(Display*, XErrorEvent*);
  typedef int (*IOErrorHandler)(Display*);
  typedef void (*IOErrorExitHandler)(Display*, void*);
  ErrorHandler (*set_error)(ErrorHandler) = (ErrorHandler(*)(ErrorHandler))dlsym(x11, "XSetErrorHandler");
  IOErrorHandler (*set_io_error)(IOErrorHandler) = (IOErrorHandler(*)(IOErrorHandler))dlsym(x11, "XSetIOErrorHandler");
  /* libX11 1.7 and later */
  void (*set_io_exit)(Display*, IOErrorExitHandler,
                      void*) = (void (*)(Display*, IOErrorExitHandler, void*))dlsym(x11, "XSetIOErrorExitHandler");
  if (set_error == NULL || set_io_error == NULL) return;
  x_error_text = (int (*)(Display*, int, char*, int))dlsym(x11, "XGetErrorText");
  x_sync = (int (*)(Display*, Bool))dlsym(x11, "XSync");
  x_unlock_display = (int (*)(Display*))dlsym(x11, "XUnlockDisplay");
  set_error(on_x_error);
  /* Without the exit handler Xlib ends the program after any I/O error
     handler: Xlib's own stays, which says why. */
  if (set_io_exit != NULL && x_sync != NULL) {
    set_io_error(on_x_io_error);
    set_io_exit(info.info.x11.display, on_x_io_exit, NULL);
    x_display = info.info.x11.display;
  }
  w->x_window = (unsigned long)info.info.x11.window;
  SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
}

static int destroyed_from_outside(const struct vel_window* w, const SDL_Event* e) {
  const XEvent* x = &e->syswm.msg->msg.x11.event;
  return e->syswm.msg->subsystem == SDL_SYSWM_X11 && x->type == DestroyNotify && w->x_window != 0 &&
         x->xdestroywindow.window == (Window)w->x_window;
}
#else
static void watch_x11(struct vel_window* w) { (void)w; }
static int display_answers(void) { return !lost; }
static int destroyed_from_outside(const struct vel_window* w, const SDL_Event* e) {
  (void)w;
  (void)e;
  return 0;
}
#endif

static void drop_small(struct vel_window* w) {
  if (w->small != NULL) SDL_DestroyTexture(w->small);
  w->small = NULL;
  free(w->small_argb);
  w->small_argb = NULL;
  w->small_width = w->small_height = 0;
}

/* On a display lost meanwhile SDL is not called: destroying the window
   would wait for its unmap. What SDL holds is left to the end of the
   program. */
static void release(struct vel_window* w) {
  if (w->window != NULL && display_answers()) {
    drop_small(w);
    if (w->texture != NULL) SDL_DestroyTexture(w->texture);
    if (w->renderer != NULL) SDL_DestroyRenderer(w->renderer);
    if (display_answers()) SDL_DestroyWindow(w->window);
  }
  free(w->small_argb);
  w->small = NULL;
  w->small_argb = NULL;
  w->small_width = w->small_height = 0;
  w->texture = NULL;
  w->renderer = NULL;
  w->window = NULL;
  w->x_window = 0;
  free(w->argb);
  w->argb = NULL;
  free(w->marked);
  w->marked = NULL;
}

static int fail(struct vel_window* w, const char* what) {
  if (!w->failed) fprintf(w->err, "vel: no window: %s: %s; carrying on without a display\n", what, SDL_GetError());
  w->failed = 1;
  release(w);
  return 0;
}

static vel_window* create(FILE* err) {
  struct vel_window* w = calloc(1, sizeof *w);
  if (w != NULL) w->err = err;
  return w;
}

static void close_sdl(struct vel_window* w) {
  release(w);
  /* Not on a display lost meanwhile: SDL would destroy the window itself. */
  if (w->video && !lost) SDL_QuitSubSystem(SDL_INIT_VIDEO);
  w->video = 0;
}

static int open_sdl(struct vel_window* w, int width, int height, const char* video) {
  if (w->failed) return 0;
  if (!w->video) {
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (video != NULL) SDL_SetHint(SDL_HINT_VIDEODRIVER, video);
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "0");
    /* SDL drops a click that comes within 10 ms of the window's taking the
       focus, as the click that only gave it the focus. Here every click is
       an answer: the user who clicks into the window to answer a request,
       or clicks as soon as the title asks, is not to lose it. Without a
       window manager SDL gives the window the focus itself when it shows
       it, and that focus is read with the first events the program reads,
       a quick click among them. */
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return fail(w, "cannot reach the display");
    w->video = 1;
  }
  if (w->window != NULL && width == w->width && height == w->height) {
    if (display_answers()) SDL_ShowWindow(w->window);
    return 1;
  }
  if (w->texture != NULL) SDL_DestroyTexture(w->texture);
  w->texture = NULL;
  drop_small(w);
  w->width = width;
  w->height = height;
  if (w->window == NULL) {
    /* Hidden until the renderer is made: an OpenGL renderer makes the
       window anew, and the first one is never shown, so that one window
       appears, once. */
    w->window = SDL_CreateWindow("vel", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                                 SDL_WINDOW_RESIZABLE | SDL_WINDOW_HIDDEN);
    if (w->window == NULL) return fail(w, "cannot create a window");
    w->renderer = SDL_CreateRenderer(w->window, -1, 0);
    if (w->renderer == NULL) w->renderer = SDL_CreateRenderer(w->window, -1, SDL_RENDERER_SOFTWARE);
    if (w->renderer == NULL) return fail(w, "cannot draw in the window");
    /* After the renderer, which may have made the X window anew. */
    watch_x11(w);
    if (!display_answers()) return 1;
    SDL_ShowWindow(w->window);
  } else {
    if (!display_answers()) return 1;
    SDL_SetWindowSize(w->window, width, height);
    SDL_ShowWindow(w->window);
  }
  w->texture = SDL_CreateTexture(w->renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, width, height);
  if (w->texture == NULL) return fail(w, "cannot make the window's picture");
  free(w->argb);
  free(w->marked);
  w->argb = malloc((size_t)width * (size_t)height * sizeof *w->argb);
  w->marked = malloc((size_t)width * (size_t)height);
  if (w->argb == NULL || w->marked == NULL) return fail(w, "out of memory");
  for (size_t i = 0; i < (size_t)width * (size_t)height; ++i) w->argb[i] = 0xFFFFFFFFu;
  w->background = 0xFFFFFFFFu;
  w->small_stale = 1;
  SDL_StartTextInput();
  return 1;
}

/* Where the picture goes in the window's output: the largest rectangle of
   the picture's shape it holds, centred, black around it. */
static SDL_Rect fit(const struct vel_window* w) {
  SDL_Rect r = {0, 0, w->width, w->height};
  int ow = 0, oh = 0;
  if (SDL_GetRendererOutputSize(w->renderer, &ow, &oh) != 0 || ow <= 0 || oh <= 0) return r;
  if ((long long)ow * w->height <= (long long)oh * w->width) {
    r.w = ow;
    r.h = (int)((long long)w->height * ow / w->width);
  } else {
    r.h = oh;
    r.w = (int)((long long)w->width * oh / w->height);
  }
  if (r.w < 1) r.w = 1;
  if (r.h < 1) r.h = 1;
  r.x = (ow - r.w) / 2;
  r.y = (oh - r.h) / 2;
  return r;
}

/* The picture shrunk to size x by y, made again only when it changed. */
static SDL_Texture* shrunk(struct vel_window* w, int x, int y) {
  if (w->small == NULL || w->small_width != x || w->small_height != y) {
    drop_small(w);
    w->small = SDL_CreateTexture(w->renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, x, y);
    w->small_argb = malloc((size_t)x * (size_t)y * sizeof *w->small_argb);
    if (w->small == NULL || w->small_argb == NULL) {
      drop_small(w);
      return NULL;
    }
    w->small_width = x;
    w->small_height = y;
    w->small_stale = 1;
  }
  if (w->small_stale) {
    vel_shrink(w->argb, w->width, w->height, w->background, w->small_argb, x, y);
    SDL_UpdateTexture(w->small, NULL, w->small_argb, x * 4);
    w->small_stale = 0;
  }
  return w->small;
}

/* Enlarged, each pixel is copied to the nearest (crisp at every whole
   multiple); shrunk, the picture is made at the window's size first. Should
   that fail, nearest scaling shows it all the same. */
static void redraw(struct vel_window* w) {
  if (w->texture == NULL) return;
  const SDL_Rect to = fit(w);
  SDL_Texture* t = w->texture;
  if (to.w < w->width || to.h < w->height) {
    SDL_Texture* small = shrunk(w, to.w, to.h);
    if (small != NULL) t = small;
  }
  SDL_SetRenderDrawColor(w->renderer, 0, 0, 0, 255);
  SDL_RenderClear(w->renderer);
  SDL_RenderCopy(w->renderer, t, NULL, &to);
  SDL_RenderPresent(w->renderer);
}

/* A pixel of the window as a pixel of the picture, held within it. */
static void picture_point(const struct vel_window* w, int x, int y, int* px, int* py) {
  const SDL_Rect to = fit(w);
  int ww = 0, wh = 0, ow = 0, oh = 0;
  SDL_GetWindowSize(w->window, &ww, &wh);
  /* Window coordinates may count points rather than pixels. */
  if (ww > 0 && wh > 0 && SDL_GetRendererOutputSize(w->renderer, &ow, &oh) == 0) {
    x = (int)((long long)x * ow / ww);
    y = (int)((long long)y * oh / wh);
  }
  long long cx = ((long long)x - to.x) * w->width / to.w;
  long long cy = ((long long)y - to.y) * w->height / to.h;
  *px = cx < 0 ? 0 : cx >= w->width ? w->width - 1 : (int)cx;
  *py = cy < 0 ? 0 : cy >= w->height ? w->height - 1 : (int)cy;
}

static void mark(struct vel_window* w, long long x, long long y) {
  if (x >= 0 && x < w->width && y >= 0 && y < w->height) w->marked[y * w->width + x] = 1;
}

/* Coordinates farther out than this are not drawn: the program's never are,
   and a line from them would take long to step. */
#define OVERLAY_REACH 65536

static int within_reach(int v) { return v > -OVERLAY_REACH && v < OVERLAY_REACH; }

static void mark_line(struct vel_window* w, int x0, int y0, int x1, int y1) {
  if (!within_reach(x0) || !within_reach(y0) || !within_reach(x1) || !within_reach(y1)) return;
  const int dx = abs(x1 - x0), dy = -abs(y1 - y0);
  const int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
  int err = dx + dy;
  for (;;) {
    mark(w, x0, y0);
    if (x0 == x1 && y0 == y1) return;
    const int e2 = 2 * err;
    if (e2 >= dy) {
      err += dy;
      x0 += sx;
    }
    if (e2 <= dx) {
      err += dx;
      y0 += sy;
    }
  }
}

static void mark_circle(struct vel_window* w, int cx, int cy, int r) {
  if (!within_reach(cx) || !within_reach(cy) || r < 0 || r >= OVERLAY_REACH) return;
  int x = r, y = 0, err = 1 - r;
  while (x >= y) {
    const int px[8] = {x, y, -y, -x, -x, -y, y, x};
    const int py[8] = {y, x, x, y, -y, -x, -x, -y};
    for (int i = 0; i < 8; ++i) mark(w, (long long)cx + px[i], (long long)cy + py[i]);
    ++y;
    if (err < 0) {
      err += 2 * y + 1;
    } else {
      --x;
      err += 2 * (y - x) + 1;
    }
  }
}

/* Every pixel of the overlay and the crosshairs is marked first and inverted
   once, so that where lines meet or cross (an outline's sides through the
   crosshair) nothing is inverted back. */
static void invert_overlay(struct vel_window* w, const vel_window_overlay* o, const int* cross_xy, int cross_count) {
  const size_t n = (size_t)w->width * (size_t)w->height;
  memset(w->marked, 0, n);
  for (int c = 0; c < cross_count; ++c) {
    for (int x = 0; x < w->width; ++x) mark(w, x, cross_xy[2 * c + 1]);
    for (int y = 0; y < w->height; ++y) mark(w, cross_xy[2 * c], y);
  }
  const int* p = o->path_xy;
  for (int i = 0; p != NULL && i + 1 < o->path_count; ++i) {
    mark_line(w, p[2 * i], p[2 * i + 1], p[2 * i + 2], p[2 * i + 3]);
  }
  if (p != NULL && o->closed && o->path_count > 2) {
    mark_line(w, p[2 * (o->path_count - 1)], p[2 * (o->path_count - 1) + 1], p[0], p[1]);
  }
  if (o->radius >= 0) mark_circle(w, o->circle_x, o->circle_y, o->radius);
  for (size_t i = 0; i < n; ++i) {
    if (w->marked[i]) w->argb[i] ^= 0x00FFFFFFu;
  }
}

/* The crosshairs and the overlay invert what is under them. */
static void present_sdl(struct vel_window* w, const unsigned char* indices, const unsigned int* colors, int width,
                        int height, const int* cross_xy, int cross_count, const vel_window_overlay* overlay) {
  if (w->texture == NULL || width != w->width || height != w->height) return;
  Uint32 lut[16];
  for (int i = 0; i < 16; ++i) lut[i] = 0xFF000000u | (colors[i] & 0x00FFFFFFu);
  w->background = lut[0];
  const size_t n = (size_t)width * (size_t)height;
  for (size_t i = 0; i < n; ++i) w->argb[i] = lut[indices[i] & 0x0F];
  if (overlay != NULL) {
    invert_overlay(w, overlay, cross_xy, cross_count);
    cross_count = 0;
  }
  for (int c = 0; c < cross_count; ++c) {
    const int cx = cross_xy[2 * c], cy = cross_xy[2 * c + 1];
    if (cy >= 0 && cy < height) {
      for (int x = 0; x < width; ++x) w->argb[(size_t)cy * width + x] ^= 0x00FFFFFFu;
    }
    if (cx >= 0 && cx < width) {
      for (int y = 0; y < height; ++y) {
        if (y != cy) w->argb[(size_t)y * width + cx] ^= 0x00FFFFFFu;
      }
    }
  }
  SDL_UpdateTexture(w->texture, NULL, w->argb, width * 4);
  w->small_stale = 1;
  redraw(w);
}

/* The VEL_WINDOW_KEY_ name of a key that has no text of its own, a control
   character, or 0 for the keys whose text comes as a text event. */
static int key_code(const SDL_Keysym* k) {
  switch (k->sym) {
    case SDLK_RETURN:
    case SDLK_KP_ENTER: return VEL_WINDOW_KEY_RETURN;
    case SDLK_ESCAPE: return VEL_WINDOW_KEY_ESCAPE;
    case SDLK_BACKSPACE: return VEL_WINDOW_KEY_BACKSPACE;
    case SDLK_TAB: return VEL_WINDOW_KEY_TAB;
    case SDLK_DELETE: return VEL_WINDOW_KEY_DELETE;
    case SDLK_LEFT: return VEL_WINDOW_KEY_LEFT;
    case SDLK_RIGHT: return VEL_WINDOW_KEY_RIGHT;
    case SDLK_UP: return VEL_WINDOW_KEY_UP;
    case SDLK_DOWN: return VEL_WINDOW_KEY_DOWN;
    default: break;
  }
  if (k->sym >= SDLK_F1 && k->sym <= SDLK_F10) return VEL_WINDOW_KEY_F1 + (int)(k->sym - SDLK_F1);
  if ((k->mod & KMOD_CTRL) != 0 && k->sym >= SDLK_a && k->sym <= SDLK_z) return (int)(k->sym - SDLK_a) + 1;
  return 0;
}

static int modifiers(Uint16 mod) {
  return ((mod & KMOD_SHIFT) != 0 ? VEL_WINDOW_SHIFT : 0) | ((mod & KMOD_CTRL) != 0 ? VEL_WINDOW_CTRL : 0);
}

/* 1 when e became an event for the program. */
static int translate(struct vel_window* w, const SDL_Event* e, vel_window_event* out) {
  memset(out, 0, sizeof *out);
  switch (e->type) {
    case SDL_QUIT: out->kind = VEL_WINDOW_EVENT_CLOSE; return 1;
    case SDL_WINDOWEVENT:
      if (e->window.event == SDL_WINDOWEVENT_CLOSE) {
        out->kind = VEL_WINDOW_EVENT_CLOSE;
        return 1;
      }
      if (e->window.event == SDL_WINDOWEVENT_EXPOSED || e->window.event == SDL_WINDOWEVENT_SIZE_CHANGED ||
          e->window.event == SDL_WINDOWEVENT_RESTORED) {
        redraw(w);
      }
      return 0;
    case SDL_MOUSEMOTION:
      out->kind = VEL_WINDOW_EVENT_MOVE;
      picture_point(w, e->motion.x, e->motion.y, &out->x, &out->y);
      return 1;
    case SDL_MOUSEBUTTONDOWN:
      out->kind = VEL_WINDOW_EVENT_PRESS;
      out->button = e->button.button == SDL_BUTTON_LEFT     ? 1
                    : e->button.button == SDL_BUTTON_MIDDLE ? 2
                    : e->button.button == SDL_BUTTON_RIGHT  ? 3
                                                            : 0;
      out->modifiers = modifiers((Uint16)SDL_GetModState());
      picture_point(w, e->button.x, e->button.y, &out->x, &out->y);
      return out->button != 0;
    case SDL_KEYDOWN:
      out->kind = VEL_WINDOW_EVENT_KEY;
      out->key = key_code(&e->key.keysym);
      out->modifiers = modifiers(e->key.keysym.mod);
      return out->key != 0;
    case SDL_TEXTINPUT:
      /* One byte per key; other letters arrive as UTF-8 and are left out. */
      for (const char* t = e->text.text; *t != '\0'; ++t) {
        const unsigned char c = (unsigned char)*t;
        if (c < 0x80 && w->pending_count < PENDING_KEYS) {
          w->pending[(w->pending_head + w->pending_count++) % PENDING_KEYS] = c;
        }
      }
      return 0;
    case SDL_SYSWMEVENT:
      if (destroyed_from_outside(w, e)) lose("it was destroyed from outside");
      return 0;
    default: return 0;
  }
}

static int next_event_sdl(struct vel_window* w, vel_window_event* event, int timeout_ms) {
  for (;;) {
    if (w->pending_count > 0) {
      memset(event, 0, sizeof *event);
      event->kind = VEL_WINDOW_EVENT_KEY;
      event->key = w->pending[w->pending_head];
      w->pending_head = (w->pending_head + 1) % PENDING_KEYS;
      --w->pending_count;
      return 1;
    }
    if (w->window == NULL || lost) return 0;
    SDL_Event e;
    if (timeout_ms > 0 ? SDL_WaitEventTimeout(&e, timeout_ms) == 0 : SDL_PollEvent(&e) == 0) return 0;
    if (translate(w, &e, event)) return 1;
    /* Something the program does not see: wait no longer than once more. */
    timeout_ms = 0;
  }
}

/* The entry points: each SDL call is made through guarded, and a lost window
   reads as a closed one. */

static void close_step(struct vel_window* w, void* data) {
  (void)data;
  close_sdl(w);
}

static void close_window(vel_window* w) { guarded(w, close_step, NULL); }

static void destroy(vel_window* w) {
  close_window(w);
  free(w);
}

struct open_call {
  int width, height;
  const char* video;
  int opened;
};

static void open_step(struct vel_window* w, void* data) {
  struct open_call* c = data;
  c->opened = open_sdl(w, c->width, c->height, c->video);
}

/* A lost window is still called open, so that the program reads its close. */
static int open_window(vel_window* w, int width, int height, const char* video) {
  struct open_call c = {width, height, video, 0};
  return guarded(w, open_step, &c) ? c.opened : 1;
}

struct present_call {
  const unsigned char* indices;
  const unsigned int* colors;
  int width, height;
  const int* cross_xy;
  int cross_count;
  const vel_window_overlay* overlay;
};

static void present_step(struct vel_window* w, void* data) {
  const struct present_call* c = data;
  present_sdl(w, c->indices, c->colors, c->width, c->height, c->cross_xy, c->cross_count, c->overlay);
}

static void present(vel_window* w, const unsigned char* indices, const unsigned int* colors, int width, int height,
                    const int* cross_xy, int cross_count, const vel_window_overlay* overlay) {
  struct present_call c = {indices, colors, width, height, cross_xy, cross_count, overlay};
  guarded(w, present_step, &c);
}

struct event_call {
  vel_window_event* event;
  int timeout_ms;
  int got;
};

static void event_step(struct vel_window* w, void* data) {
  struct event_call* c = data;
  c->got = next_event_sdl(w, c->event, c->timeout_ms);
}

/* The close of a lost window comes once, like the user's. */
static int next_event(vel_window* w, vel_window_event* event, int timeout_ms) {
  static int close_reported;
  struct event_call c = {event, timeout_ms, 0};
  if (guarded(w, event_step, &c)) return c.got;
  if (close_reported) return 0;
  close_reported = 1;
  memset(event, 0, sizeof *event);
  event->kind = VEL_WINDOW_EVENT_CLOSE;
  return 1;
}

static void title_step(struct vel_window* w, void* data) {
  if (w->window != NULL) SDL_SetWindowTitle(w->window, data);
}

static void set_title(vel_window* w, const char* title) { guarded(w, title_step, (void*)title); }

static const vel_window_api api = {
    VEL_WINDOW_ABI, create, destroy, open_window, close_window, present, next_event, set_title,
};

const vel_window_api* vel_window_module(void) { return &api; }
