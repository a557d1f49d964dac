/* The browser view's server in small, on libwebsockets: a service thread
   runs lws_service; the program's thread (main's second thread here) reads
   what pages sent, publishes the latest frame and wakes the service thread
   with lws_cancel_service, which sends the frame to every page that lacks
   it. "frame N" from a page publishes a frame of N bytes: one of the
   fixtures when one is that long. Every other request is refused with 403
   and an empty body, as the real server refuses one without the token.

   lws_server PORT DELTA KEY */
#include <libwebsockets.h>
#include <pthread.h>
#include <signal.h>
#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#define TOKEN "bench"
#define MESSAGE_MAX 128
/* More than a burst of this bench's events, so the queue never fills. */
#define QUEUE_SLOTS 2048
/* The most one send() may take: without it lws sends no more than a
   message in at once, 148 bytes a call. More than the biggest frame, which
   then goes in one call and lws buffers what the socket did not take. */
#define SEND_MAX (1 << 19)

/* A published frame, shared by the pages sending it; the last to let go
   frees it. */
typedef struct frame {
  unsigned refs;
  size_t length;
  unsigned char data[]; /* LWS_PRE bytes, where lws writes the header, then the frame */
} frame;

typedef struct bytes {
  unsigned char* data;
  size_t length;
} bytes;

/* What the two threads share; every field under lock. */
static struct {
  pthread_mutex_t lock;
  pthread_cond_t wake; /* the program waits on it for messages */
  char queue[QUEUE_SLOTS][MESSAGE_MAX];
  size_t queue_length[QUEUE_SLOTS];
  unsigned head, count;
  frame* latest;
  unsigned seq;
  int stopping;
} shared = {.lock = PTHREAD_MUTEX_INITIALIZER, .wake = PTHREAD_COND_INITIALIZER};

static struct lws_context* context;
static atomic_int stopping;
static bytes fixtures[2];

typedef struct page {
  unsigned sent; /* the seq last sent to it */
  char in[MESSAGE_MAX];
  size_t in_length;
} page;

static int on_http(struct lws* wsi, enum lws_callback_reasons reason, void* user, void* in, size_t len);
static int on_vel(struct lws* wsi, enum lws_callback_reasons reason, void* user, void* in, size_t len);

static const struct lws_protocols protocols[] = {
    {"http", on_http, 0, 0, 0, NULL, 0},
    {"vel", on_vel, sizeof(page), MESSAGE_MAX, 0, NULL, SEND_MAX},
    {NULL, NULL, 0, 0, 0, NULL, 0},
};

static int loopback_host(const char* host) {
  size_t name = host[0] == '[' ? strcspn(host, "]") + 1 : strcspn(host, ":");
  return (name == 9 && !strncmp(host, "127.0.0.1", 9)) || (name == 9 && !strncmp(host, "localhost", 9)) ||
         (name == 5 && !strncmp(host, "[::1]", 5));
}

/* The path, the token (in the query or the cookie), the Host and the Origin,
   as the real server checks them. */
static int allowed(struct lws* wsi) {
  char path[64], arg[128], cookie[128], host[128], origin[160], expected[160];
  size_t cookie_length = sizeof cookie;
  if (lws_hdr_copy(wsi, path, sizeof path, WSI_TOKEN_GET_URI) < 0 || strcmp(path, "/ws")) return 0;
  const char* token = lws_get_urlarg_by_name(wsi, "token=", arg, sizeof arg);
  int cookie_ok = !lws_http_cookie_get(wsi, "vel_token", cookie, &cookie_length) && !strcmp(cookie, TOKEN);
  if (!(token && !strcmp(token, TOKEN)) && !cookie_ok) return 0;
  if (lws_hdr_copy(wsi, host, sizeof host, WSI_TOKEN_HOST) <= 0 || !loopback_host(host)) return 0;
  if (lws_hdr_copy(wsi, origin, sizeof origin, WSI_TOKEN_ORIGIN) <= 0) return 0;
  snprintf(expected, sizeof expected, "http://%s", host);
  return !strcmp(origin, expected);
}

/* 403 and an empty body; returns what the callback returns after it. */
static int refuse(struct lws* wsi) {
  unsigned char buffer[LWS_PRE + 256];
  unsigned char *start = buffer + LWS_PRE, *p = start, *end = buffer + sizeof buffer;
  if (lws_add_http_header_status(wsi, HTTP_STATUS_FORBIDDEN, &p, end) ||
      lws_add_http_header_content_length(wsi, 0, &p, end) || lws_finalize_write_http_header(wsi, start, &p, end))
    return -1;
  return 1;
}

static int on_http(struct lws* wsi, enum lws_callback_reasons reason, void* user, void* in, size_t len) {
  switch (reason) {
    case LWS_CALLBACK_HTTP:
      if (refuse(wsi) < 0) return -1;
      return lws_http_transaction_completed(wsi) ? -1 : 0;
    case LWS_CALLBACK_HTTP_CONFIRM_UPGRADE: return allowed(wsi) ? 0 : refuse(wsi);
    default: return lws_callback_http_dummy(wsi, reason, user, in, len);
  }
}

static void queue_message(const char* text, size_t length) {
  pthread_mutex_lock(&shared.lock);
  if (shared.count < QUEUE_SLOTS) {
    unsigned slot = (shared.head + shared.count++) % QUEUE_SLOTS;
    memcpy(shared.queue[slot], text, length);
    shared.queue_length[slot] = length;
  }
  pthread_mutex_unlock(&shared.lock);
  pthread_cond_signal(&shared.wake);
}

static void release(frame* f) { /* under lock */
  if (f && !--f->refs) free(f);
}

/* Sends the latest frame if this page lacks it. lws_write sends what the
   socket takes and copies the rest, so the frame is held only meanwhile. */
static int send_latest(struct lws* wsi, page* p) {
  pthread_mutex_lock(&shared.lock);
  frame* f = shared.latest;
  if (p->sent == shared.seq || !f) {
    pthread_mutex_unlock(&shared.lock);
    return 0;
  }
  ++f->refs;
  p->sent = shared.seq;
  pthread_mutex_unlock(&shared.lock);
  /* A frame published meanwhile wakes the loop again after this returns. */
  int written = lws_write(wsi, f->data + LWS_PRE, f->length, LWS_WRITE_BINARY);
  int ok = written >= (int)f->length;
  pthread_mutex_lock(&shared.lock);
  release(f);
  pthread_mutex_unlock(&shared.lock);
  return ok ? 0 : -1;
}

static int on_vel(struct lws* wsi, enum lws_callback_reasons reason, void* user, void* in, size_t len) {
  page* p = user;
  switch (reason) {
    case LWS_CALLBACK_ESTABLISHED:
      pthread_mutex_lock(&shared.lock);
      p->sent = shared.seq; /* a new page here waits for the next frame */
      pthread_mutex_unlock(&shared.lock);
      return 0;
    case LWS_CALLBACK_RECEIVE:
      if (lws_frame_is_binary(wsi) || p->in_length + len > MESSAGE_MAX) return -1;
      memcpy(p->in + p->in_length, in, len);
      p->in_length += len;
      if (lws_is_final_fragment(wsi)) {
        queue_message(p->in, p->in_length);
        p->in_length = 0;
      }
      return 0;
    case LWS_CALLBACK_SERVER_WRITEABLE: return send_latest(wsi, p);
    case LWS_CALLBACK_EVENT_WAIT_CANCELLED: lws_callback_on_writable_all_protocol(context, &protocols[1]); return 0;
    default: return 0;
  }
}

static void publish(size_t n) {
  const bytes* source = n == fixtures[0].length ? &fixtures[0] : &fixtures[1];
  frame* f = malloc(sizeof(frame) + LWS_PRE + n);
  if (!f) return;
  f->refs = 1;
  f->length = n;
  for (size_t i = 0; i < n; i += source->length)
    memcpy(f->data + LWS_PRE + i, source->data, n - i < source->length ? n - i : source->length);
  pthread_mutex_lock(&shared.lock);
  release(shared.latest);
  shared.latest = f;
  ++shared.seq;
  pthread_mutex_unlock(&shared.lock);
  lws_cancel_service(context);
}

/* The program's thread: reads the pages' messages as the interpreter's
   would, and publishes a frame for each "frame N". */
static void* program(void* unused) {
  (void)unused;
  char text[MESSAGE_MAX + 1];
  pthread_mutex_lock(&shared.lock);
  for (;;) {
    while (!shared.count && !shared.stopping) pthread_cond_wait(&shared.wake, &shared.lock);
    if (shared.stopping) break;
    size_t length = shared.queue_length[shared.head];
    memcpy(text, shared.queue[shared.head], length);
    text[length] = 0;
    shared.head = (shared.head + 1) % QUEUE_SLOTS;
    --shared.count;
    pthread_mutex_unlock(&shared.lock);
    size_t n;
    if (sscanf(text, "frame %zu", &n) == 1 && n > 0) publish(n);
    pthread_mutex_lock(&shared.lock);
  }
  pthread_mutex_unlock(&shared.lock);
  return NULL;
}

static void* service(void* unused) {
  (void)unused;
  while (!atomic_load(&stopping) && lws_service(context, 0) >= 0) {
  }
  return NULL;
}

static int load(const char* path, bytes* b) {
  FILE* file = fopen(path, "rb");
  if (!file) return 0;
  fseek(file, 0, SEEK_END);
  b->length = (size_t)ftell(file);
  rewind(file);
  b->data = malloc(b->length);
  int ok = b->data && b->length && fread(b->data, 1, b->length, file) == b->length;
  fclose(file);
  return ok;
}

int main(int argc, char** argv) {
  if (argc != 4 || !load(argv[2], &fixtures[0]) || !load(argv[3], &fixtures[1])) {
    fprintf(stderr, "usage: lws_server PORT DELTA KEY (two readable files)\n");
    return 2;
  }
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &signals, NULL); /* the threads inherit it */

  lws_set_log_level(LLL_ERR, NULL);
  struct lws_context_creation_info info;
  memset(&info, 0, sizeof info);
  info.port = atoi(argv[1]);
  info.iface = "127.0.0.1";
  info.protocols = protocols;
  info.gid = info.uid = -1;
  context = lws_create_context(&info);
  if (!context) {
    fprintf(stderr, "lws_server: cannot listen on 127.0.0.1:%s\n", argv[1]);
    return 1;
  }
  pthread_t service_thread, program_thread;
  pthread_create(&service_thread, NULL, service, NULL);
  pthread_create(&program_thread, NULL, program, NULL);
  printf("listening\n");
  fflush(stdout);

  int signal_number;
  sigwait(&signals, &signal_number);
  pthread_mutex_lock(&shared.lock);
  shared.stopping = 1;
  pthread_mutex_unlock(&shared.lock);
  pthread_cond_signal(&shared.wake);
  atomic_store(&stopping, 1);
  lws_cancel_service(context);
  pthread_join(program_thread, NULL);
  pthread_join(service_thread, NULL);
  lws_context_destroy(context);
  release(shared.latest);
  free(fixtures[0].data);
  free(fixtures[1].data);
  return 0;
}
