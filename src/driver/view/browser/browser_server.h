/* What the browser module's files share: the server, its pages and what
   they wait to be sent. Everything a page is sent lives here once, not per
   page: each page keeps only how far it has got. */
#ifndef VEL_BROWSER_SERVER_H
#define VEL_BROWSER_SERVER_H

#include <libwebsockets.h>
#include <pthread.h>
#include <stdint.h>
#include <stdio.h>

#include "driver/view/browser/browser_module.h"
#include "driver/view/browser/page_protocol.h"

/* The console output kept for new pages and pages that fell behind. */
#define VEL_CONSOLE_TAIL (64 * 1024)
/* The most console output sent in one message to a page that keeps up. */
#define VEL_CONSOLE_CHUNK (16 * 1024)
/* Messages from the pages not yet read by the program. */
#define VEL_QUEUE_MAX 512
/* A page that has something to be sent and does not read for this long is
   closed. */
#define VEL_STUCK_MS 5000
/* The longest token: longer ones are refused at the start. */
#define VEL_TOKEN_ROOM 256

/* Something published, shared by every page that is sent it: refs counts
   the server's hold and each send under way, under the server's lock. The
   message starts LWS_PRE bytes into bytes, where lws wants room for its
   framing. */
struct vel_blob {
  int refs;
  size_t length;
  unsigned char bytes[];
};

struct vel_message {
  unsigned page;
  unsigned length;
  char text[VEL_PAGE_MESSAGE_MAX];
};

/* One page's connection. The list and what the program's calls read are
   changed under the server's lock, on the server's thread. */
struct vel_page {
  struct vel_page* next;
  struct lws* wsi;
  unsigned id;
  int drop_asked;           /* drop() was called for it */
  int closing;              /* no more is sent to it */
  uint32_t frame_seq;       /* the frame it was sent last, 0 none */
  unsigned long state_sent; /* the state version it was sent last */
  uint64_t console_at;      /* how much of the console output it was sent */
  int console_fresh;        /* it is to be sent the tail afresh */
  int64_t waiting_since;    /* ms: since when it has not been writable with something to send; 0 */
  uint64_t acked;           /* the bytes its side had acknowledged at the last look */
  int64_t unacked_since;    /* ms: since when that stayed while more waited in its socket; 0 */
  /* A message coming in, in pieces; held: it is whole but the queue was
     full, and the page is not read until it is queued. */
  size_t in_length;
  int held;
  int64_t tokens; /* the rate's bucket, in thousandths of a message */
  int64_t refilled_at;
  uint64_t last_queued; /* the queue's index of its last message, when queued_any */
  int queued_any;
  unsigned char in[VEL_PAGE_MESSAGE_MAX];
};

enum { VEL_SAID_OVERSIZE = 1, VEL_SAID_FLOOD = 2, VEL_SAID_STUCK = 4 };

struct vel_browser {
  struct vel_browser* live_next; /* the servers not yet stopped */
  pthread_mutex_t lock;
  pthread_t thread;
  struct lws_context* context;
  struct lws_vhost* vhost;
  lws_sorted_usec_list_t tick;
  int tick_ms;

  /* Fixed at the start. */
  unsigned char token[VEL_TOKEN_ROOM]; /* padded with zeros for the constant-time compare */
  size_t token_length;
  char* page_dir;
  char* xterm_dir;
  int loopback;
  void (*wake)(void* context);
  void* wake_context;
  FILE* err;
  int stuck_ms;

  /* Under the lock from here on. */
  struct vel_page* pages;
  int page_count;
  unsigned next_id;

  uint32_t seq;
  struct vel_blob* delta; /* for seq, or NULL */
  struct vel_blob* key;   /* for seq, or NULL */
  uint32_t asked_seq;     /* the seq a key was last asked for with a wake */
  struct vel_blob* state;
  unsigned long state_version;

  unsigned char console[VEL_CONSOLE_TAIL]; /* a ring: byte i of the output at i % VEL_CONSOLE_TAIL */
  uint64_t console_total;

  struct vel_message* queue; /* a ring of VEL_QUEUE_MAX */
  uint64_t queue_head;       /* the index of the next to read */
  unsigned queue_count;
  int held_pages; /* pages waiting for room in the queue */

  char* offer_name[VEL_BROWSER_DOWNLOADS];
  char* offer_path[VEL_BROWSER_DOWNLOADS];

  int serving; /* the server's thread services the context */
  int stopping;
  int64_t stop_deadline;
  int finished;
  int said;

  /* The server's thread's own: a console message being sent. */
  unsigned char* scratch;
};

int64_t vel_now_ms(void);
void vel_say_once(struct vel_browser* b, int kind, const char* text);

void vel_blob_unref(struct vel_blob* blob);
struct vel_blob* vel_blob_make(const void* bytes, size_t length);

/* browser_server_http.c */
int vel_http_request(struct vel_browser* b, struct lws* wsi, const char* uri);
int vel_http_confirm_upgrade(struct vel_browser* b, struct lws* wsi);

/* browser_server_pages.c: what the server's thread does for its pages. */
/* Which frame a page is to be sent next, under the lock. */
enum vel_frame_choice { VEL_FRAME_NONE, VEL_FRAME_DELTA, VEL_FRAME_KEY, VEL_FRAME_WANTED };
enum vel_frame_choice vel_frame_for(const struct vel_browser* b, const struct vel_page* p);
int vel_page_established(struct vel_browser* b, struct lws* wsi, struct vel_page** slot);
void vel_page_closed(struct vel_browser* b, struct vel_page* p);
int vel_page_writable(struct vel_browser* b, struct vel_page* p);
int vel_page_receive(struct vel_browser* b, struct vel_page* p, const void* in, size_t length);
void vel_pages_pass(struct vel_browser* b);
void vel_pages_tick(struct vel_browser* b);
int vel_queue_take(struct vel_browser* b, unsigned* page, char* buffer, size_t capacity);

#endif
