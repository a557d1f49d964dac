/* The window on SDL2: shows the colour indices it is given with crisp pixels,
   scaled to the window's size, and reports keys, pointer moves, clicks and the
   close. Written in C so that the module brings no C++ runtime of its own. */
#include <SDL.h>

#include <stdlib.h>
#include <string.h>

#include "driver/window/window_module.h"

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
  Uint32* argb;
  int pending[PENDING_KEYS];
  int pending_head, pending_count;
};

static void release(struct vel_window* w) {
  if (w->texture != NULL) SDL_DestroyTexture(w->texture);
  if (w->renderer != NULL) SDL_DestroyRenderer(w->renderer);
  if (w->window != NULL) SDL_DestroyWindow(w->window);
  w->texture = NULL;
  w->renderer = NULL;
  w->window = NULL;
  free(w->argb);
  w->argb = NULL;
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

static void close_window(vel_window* w) {
  release(w);
  if (w->video) SDL_QuitSubSystem(SDL_INIT_VIDEO);
  w->video = 0;
}

static void destroy(vel_window* w) {
  close_window(w);
  free(w);
}

static int open_window(vel_window* w, int width, int height, const char* video) {
  if (w->failed) return 0;
  if (!w->video) {
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (video != NULL) SDL_SetHint(SDL_HINT_VIDEODRIVER, video);
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "0");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return fail(w, "cannot reach the display");
    w->video = 1;
  }
  if (w->window != NULL && width == w->width && height == w->height) {
    SDL_ShowWindow(w->window);
    return 1;
  }
  if (w->texture != NULL) SDL_DestroyTexture(w->texture);
  w->texture = NULL;
  w->width = width;
  w->height = height;
  if (w->window == NULL) {
    w->window = SDL_CreateWindow("vel", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                                 SDL_WINDOW_RESIZABLE);
    if (w->window == NULL) return fail(w, "cannot create a window");
    w->renderer = SDL_CreateRenderer(w->window, -1, 0);
    if (w->renderer == NULL) w->renderer = SDL_CreateRenderer(w->window, -1, SDL_RENDERER_SOFTWARE);
    if (w->renderer == NULL) return fail(w, "cannot draw in the window");
  } else {
    SDL_SetWindowSize(w->window, width, height);
    SDL_ShowWindow(w->window);
  }
  SDL_RenderSetLogicalSize(w->renderer, width, height);
  w->texture = SDL_CreateTexture(w->renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, width, height);
  if (w->texture == NULL) return fail(w, "cannot make the window's picture");
  free(w->argb);
  w->argb = malloc((size_t)width * (size_t)height * sizeof *w->argb);
  if (w->argb == NULL) return fail(w, "out of memory");
  for (size_t i = 0; i < (size_t)width * (size_t)height; ++i) w->argb[i] = 0xFFFFFFFFu;
  SDL_StartTextInput();
  return 1;
}

static void redraw(struct vel_window* w) {
  if (w->texture == NULL) return;
  SDL_SetRenderDrawColor(w->renderer, 0, 0, 0, 255);
  SDL_RenderClear(w->renderer);
  SDL_RenderCopy(w->renderer, w->texture, NULL, NULL);
  SDL_RenderPresent(w->renderer);
}

/* The crosshairs invert what is under them. */
static void present(vel_window* w, const unsigned char* indices, const unsigned int* colors, int width, int height,
                    const int* cross_xy, int cross_count) {
  if (w->texture == NULL || width != w->width || height != w->height) return;
  Uint32 lut[16];
  for (int i = 0; i < 16; ++i) lut[i] = 0xFF000000u | (colors[i] & 0x00FFFFFFu);
  const size_t n = (size_t)width * (size_t)height;
  for (size_t i = 0; i < n; ++i) w->argb[i] = lut[indices[i] & 0x0F];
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
    case SDL_QUIT:
      out->kind = VEL_WINDOW_EVENT_CLOSE;
      return 1;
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
      out->x = e->motion.x;
      out->y = e->motion.y;
      return 1;
    case SDL_MOUSEBUTTONDOWN:
      out->kind = VEL_WINDOW_EVENT_PRESS;
      out->button = e->button.button == SDL_BUTTON_LEFT ? 1 : e->button.button == SDL_BUTTON_MIDDLE ? 2
                    : e->button.button == SDL_BUTTON_RIGHT ? 3 : 0;
      out->modifiers = modifiers((Uint16)SDL_GetModState());
      out->x = e->button.x;
      out->y = e->button.y;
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
    default:
      return 0;
  }
}

static int next_event(vel_window* w, vel_window_event* event, int timeout_ms) {
  for (;;) {
    if (w->pending_count > 0) {
      memset(event, 0, sizeof *event);
      event->kind = VEL_WINDOW_EVENT_KEY;
      event->key = w->pending[w->pending_head];
      w->pending_head = (w->pending_head + 1) % PENDING_KEYS;
      --w->pending_count;
      return 1;
    }
    if (w->window == NULL) return 0;
    SDL_Event e;
    if (timeout_ms > 0 ? SDL_WaitEventTimeout(&e, timeout_ms) == 0 : SDL_PollEvent(&e) == 0) return 0;
    if (translate(w, &e, event)) return 1;
    /* Something the program does not see: wait no longer than once more. */
    timeout_ms = 0;
  }
}

static void set_title(vel_window* w, const char* title) {
  if (w->window != NULL) SDL_SetWindowTitle(w->window, title);
}

static const vel_window_api api = {
    VEL_WINDOW_ABI, create, destroy, open_window, close_window, present, next_event, set_title,
};

const vel_window_api* vel_window_module(void) { return &api; }
