/* The browser module's entry: an HTTP and WebSocket server on its own thread,
   loaded only when a browser view is made, behind one table of plain C
   functions (as the window module is). It is transport only: it serves the
   page, lets in what holds the token, hands each page the latest frame, state
   and console output the program published, and queues what the pages send
   for the program to read. What the messages mean is the program's
   (page_protocol.h). Every function is safe to call from the program's
   thread while the server's thread runs. */
#ifndef VEL_BROWSER_MODULE_H
#define VEL_BROWSER_MODULE_H

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#ifdef __cplusplus
extern "C" {
#endif

#define VEL_BROWSER_ABI 1

/* Files a page may download; slot 0 to VEL_BROWSER_DOWNLOADS - 1. */
#define VEL_BROWSER_DOWNLOADS 8

typedef struct vel_browser_config {
  const char* address;   /* the address to listen on, "127.0.0.1" for loopback */
  int port;              /* 0: a free port */
  const char* token;     /* what a request must carry, in its query or cookie */
  const char* page_dir;  /* the folder of index.html, page.js and page.css */
  const char* xterm_dir; /* the folder of xterm.js and xterm.css, or NULL */
  /* Called on the server's thread, never under the server's own lock, when a
     message came in or a page wants the whole picture (a new page, or one
     that missed a frame); the program wakes its own threads from it. */
  void (*wake)(void* context);
  void* context;
  FILE* err; /* where the server says what went wrong */
  /* How long (ms) a page that has something to be sent may go without
     reading before it is closed; 0: five seconds. */
  int stuck_ms;
} vel_browser_config;

typedef struct vel_browser vel_browser;

typedef struct vel_browser_api {
  int abi; /* VEL_BROWSER_ABI */
  /* Listens and starts the server's thread. NULL after saying why on err (the
     port in use, an address that is not this machine's). *port: the port
     listened on. */
  vel_browser* (*start)(const vel_browser_config* config, int* port);
  /* Sends what each page still lacks (waiting at most wait_ms for pages that
     read), closes every connection, stops the thread and frees. NULL, or a
     server stopped already, does nothing. */
  void (*stop)(vel_browser* b, int wait_ms);

  /* The latest frame (page_protocol.h), copied: delta takes a page that was
     sent frame seq - 1 to seq; key, when not NULL, is the whole picture at
     seq, for every other page. A NULL delta keeps the last one (a key
     published for the same seq). A page is never sent an older frame than
     the latest, and never a queue of them. */
  void (*publish_frame)(vel_browser* b, uint32_t seq, const unsigned char* delta, size_t delta_length,
                        const unsigned char* key, size_t key_length);
  /* 1 while some page waits for a key for the latest seq; a publish with a
     key for that seq answers it. */
  int (*wants_key)(vel_browser* b);
  /* The state message (JSON text), copied: the latest replaces one not yet
     sent, and each new page is sent the latest first. */
  void (*publish_state)(vel_browser* b, const char* json, size_t length);
  /* Console output, appended to a bounded tail that every page is sent in
     order; a new page, or one that fell further behind than the tail holds,
     is sent the tail afresh. */
  void (*console_output)(vel_browser* b, const char* bytes, size_t length);

  /* The next message a page sent: its text into buffer (at most capacity
     bytes, no NUL added), its connection in *page. Returns its length (cut
     to capacity), or -1 when none is waiting. Never waits. */
  int (*next_message)(vel_browser* b, unsigned* page, char* buffer, size_t capacity);
  /* Closes one page's connection (it sent what it may not). */
  void (*drop)(vel_browser* b, unsigned page);
  /* The pages connected now. */
  int (*pages)(vel_browser* b);
  /* A file a page may download at /download/SLOT, named name when saved, or
     none for a NULL path. The file is read when it is asked for. */
  void (*offer)(vel_browser* b, int slot, const char* name, const char* path);
} vel_browser_api;

/* The module's one exported symbol. */
const vel_browser_api* vel_browser_module(void);

#ifdef __cplusplus
}
#endif

#endif
