/* The browser module: the HTTP and WebSocket server (browser_module.h) on a
   thread of its own. The program's calls change what is published under
   the server's lock and wake the server's thread with lws_cancel_service();
   only that thread touches lws's connections. */
#define _GNU_SOURCE /* pthread's and the sockets' declarations in C11 */
#include "driver/view/browser/browser_server.h"

#include <arpa/inet.h>
#include <errno.h>
#include <netdb.h>
#include <netinet/in.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

/* Milliseconds on the monotonic clock, which setting the system's time does not move, so deadlines
   and ticks hold. Only differences between two readings mean anything: 12 s and 345678901 ns give
   12345. */
int64_t vel_now_ms(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (int64_t)t.tv_sec * 1000 + t.tv_nsec / 1000000;
}

/* kind is a bit, and said gathers the bits already reported, so each kind of trouble is printed
   once per server however often it recurs: with said at 1, kind 2 prints and leaves 3. */
void vel_say_once(struct vel_browser* b, int kind, const char* text) {
  if (b->said & kind) return;
  b->said |= kind;
  fprintf(b->err, "vel: %s\n", text);
  fflush(b->err);
}

/* One allocation holds the header, LWS_PRE bytes and then the payload, because lws_write() writes
   its own framing into the bytes just before what it sends. The caller owns the single reference;
   NULL means no memory. */
struct vel_blob* vel_blob_make(const void* bytes, size_t length) {
  struct vel_blob* blob = malloc(sizeof *blob + LWS_PRE + length);
  if (blob == NULL) return NULL;
  blob->refs = 1;
  blob->length = length;
  if (length > 0) memcpy(blob->bytes + LWS_PRE, bytes, length);
  return blob;
}

/* The last holder to let go frees. A publish call can therefore replace a blob that is still
   counted elsewhere, and the old bytes stay until that reference goes too. NULL is accepted, so
   empty slots need no test. */
void vel_blob_unref(struct vel_blob* blob) {
  if (blob != NULL && --blob->refs == 0) free(blob);
}

/* lws logs through one function for the whole process: its errors go to
   the err of the server started last, the rest nowhere. */
static pthread_mutex_t log_lock = PTHREAD_MUTEX_INITIALIZER;
static FILE* log_err;

static void log_line(int level, const char* line) {
  (void)level;
  /* The format below adds its own newline, so lws's trailing ones are cut by length; the line
     itself is const and stays untouched. */
  size_t n = strlen(line);
  while (n > 0 && (line[n - 1] == '\n' || line[n - 1] == '\r' || line[n - 1] == ' ')) --n;
  /* Held across the print, so that forget_live() cannot switch log_err away, and its owner close
     it, while a line is being written to it. */
  pthread_mutex_lock(&log_lock);
  if (log_err != NULL) {
    fprintf(log_err, "vel: the browser view's server: %.*s\n", (int)n, line);
    fflush(log_err);
  }
  pthread_mutex_unlock(&log_lock);
}

/* The servers not yet stopped, so that a second stop does nothing. */
static pthread_mutex_t live_lock = PTHREAD_MUTEX_INITIALIZER;
static struct vel_browser* live;

/* Returns 1 for the call that takes b off the list and 0 afterwards. Until it is found, b is only
   compared as an address and never read, which is why a pointer to a server already freed can be
   passed. */
static int forget_live(struct vel_browser* b) {
  int found = 0;
  pthread_mutex_lock(&live_lock);
  for (struct vel_browser** at = &live; *at != NULL; at = &(*at)->live_next) {
    if (*at == b) {
      *at = b->live_next;
      found = 1;
      break;
    }
  }
  /* Its err may be closed once it is stopped: lws's errors go to another's. */
  pthread_mutex_lock(&log_lock);
  /* found is tested first because b may be read only if it was on the list. The head of the list
     is the newest server left, so its err takes over. Locks nest here as live_lock, then log_lock;
     keep that order anywhere both are needed. */
  if (found && log_err == b->err) log_err = live != NULL ? live->err : NULL;
  pthread_mutex_unlock(&log_lock);
  pthread_mutex_unlock(&live_lock);
  return found;
}

/* Added at the head, which keeps live pointing at the newest server, as forget_live() relies on
   when it picks the next err. */
static void remember_live(struct vel_browser* b) {
  pthread_mutex_lock(&live_lock);
  b->live_next = live;
  live = b;
  pthread_mutex_unlock(&live_lock);
}

/* Every lws event arrives here on the thread that services the context. user is the per-connection
   memory lws sets aside, sized in protocols for one vel_page pointer, so slot leads from a
   connection to its page. A nonzero return tells lws to close the connection, hence -1 for data
   that has no page. */
static int on_event(struct lws* wsi, enum lws_callback_reasons reason, void* user, void* in, size_t length) {
  struct lws_context* context = lws_get_context(wsi);
  struct vel_browser* b = context != NULL ? lws_context_user(context) : NULL;
  struct vel_page** slot = user;
  if (b == NULL) return lws_callback_http_dummy(wsi, reason, user, in, length);
  switch (reason) {
    case LWS_CALLBACK_HTTP: return vel_http_request(b, wsi, in);
    case LWS_CALLBACK_HTTP_CONFIRM_UPGRADE: return vel_http_confirm_upgrade(b, wsi);
    case LWS_CALLBACK_ESTABLISHED: return vel_page_established(b, wsi, slot);
    case LWS_CALLBACK_CLOSED:
      if (*slot != NULL) vel_page_closed(b, *slot);
      *slot = NULL;
      return 0;
    case LWS_CALLBACK_SERVER_WRITEABLE: return *slot != NULL ? vel_page_writable(b, *slot) : 0;
    case LWS_CALLBACK_RECEIVE: return *slot != NULL ? vel_page_receive(b, *slot, in, length) : -1;
    /* This is what lws_cancel_service() raises on the server's thread: the point where a change
       made by a publish call, drop() or stop() reaches the pages. */
    case LWS_CALLBACK_EVENT_WAIT_CANCELLED: vel_pages_pass(b); return 0;
    default: return lws_callback_http_dummy(wsi, reason, user, in, length);
  }
}

static const struct lws_protocols protocols[] = {
    /* The page's socket asks for "vel"; plain HTTP comes to the first protocol too. */
    {"vel", on_event, sizeof(struct vel_page*), 4096, 0, NULL, 0},
    {NULL, NULL, 0, 0, 0, NULL, 0},
};

/* Only ends lws_service(), which then returns to serve(). */
static void on_tick(lws_sorted_usec_list_t* sul) { (void)sul; }

/* Each time round, the pages are looked at every tick_ms, woken by lws's
   timer: the closing of pages that stopped reading, the end of the stop. */
static void* serve(void* data) {
  struct vel_browser* b = data;
  int64_t next_tick = vel_now_ms() + b->tick_ms;
  while (!b->finished) {
    const int64_t now = vel_now_ms();
    /* The next tick is counted from now, not from the one missed, so a long service call is
       followed by one tick and not by a burst of them. */
    if (now >= next_tick) {
      vel_pages_tick(b);
      next_tick = now + b->tick_ms;
      /* The tick may have ended the stop; leaving at once avoids one more wait in lws_service(). */
      if (b->finished) break;
    }
    /* next_tick is later than now at this point, so the delay is positive; it goes from ms to the
       microseconds lws counts in, 200 becoming 200000. This timer, not the 0 given to
       lws_service(), bounds the wait. */
    lws_sul_schedule(b->context, 0, &b->tick, on_tick, (lws_usec_t)(next_tick - now) * 1000);
    if (lws_service(b->context, 0) < 0) break;
  }
  lws_sul_cancel(&b->tick);
  /* Cleared under the lock before the context is destroyed: wake_server() tests serving under the
     same lock, so it can't call into a context that is gone. */
  pthread_mutex_lock(&b->lock);
  b->serving = 0;
  pthread_mutex_unlock(&b->lock);
  /* Here, on this thread, so that the pages' closes are seen where every
     other event of theirs is. */
  lws_context_destroy(b->context);
  return NULL;
}

/* Has the server's thread look at what changed. */
static void wake_server(struct vel_browser* b) {
  /* Takes the server's lock itself, so callers must have released it first; calling this with the
     lock held would deadlock. */
  pthread_mutex_lock(&b->lock);
  if (b->serving) lws_cancel_service(b->context);
  pthread_mutex_unlock(&b->lock);
}

/* The address to listen on, checked by binding it once here: lws says
   only that it could not, and a user wants to know why. numeric: the
   address as lws is to be given it. */
struct listen_place {
  char numeric[NI_MAXHOST];
  /* AF_INET here makes make_vhost() turn IPv6 off for the listener. */
  int family;
  int loopback;
};

static void say_cannot_listen(FILE* err, const vel_browser_config* config, const char* why) {
  const char* address = config->address;
  /* A colon marks an IPv6 address, bracketed to keep it apart from the port: ::1 with port 8080 is
     shown as [::1]:8080. With port 0 no port was asked for, so none is shown. */
  const int bracket = strchr(address, ':') != NULL;
  if (config->port != 0) {
    fprintf(err, "vel: cannot listen on %s%s%s:%d: %s\n", bracket ? "[" : "", address, bracket ? "]" : "", config->port,
            why);
  } else {
    fprintf(err, "vel: cannot listen on %s: %s\n", address, why);
  }
  fflush(err);
}

static int is_loopback(const struct sockaddr* a) {
  if (a->sa_family == AF_INET) {
    return (ntohl(((const struct sockaddr_in*)a)->sin_addr.s_addr) >> 24) == 127;
  }
  const struct in6_addr* six = &((const struct sockaddr_in6*)a)->sin6_addr;
  if (IN6_IS_ADDR_LOOPBACK(six)) return 1;
  return IN6_IS_ADDR_V4MAPPED(six) && six->s6_addr[12] == 127;
}

static const char* bind_failure(int error) {
  switch (error) {
    case EADDRINUSE: return "the port is in use";
    case EADDRNOTAVAIL: return "the address is not this machine's";
    case EACCES: return "not allowed (a port below 1024 needs privileges)";
    default: return strerror(error);
  }
}

static int find_place(const vel_browser_config* config, FILE* err, struct listen_place* place) {
  struct addrinfo hints;
  memset(&hints, 0, sizeof hints);
  hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
  hints.ai_socktype = SOCK_STREAM;
  char port[16];
  snprintf(port, sizeof port, "%d", config->port);
  struct addrinfo* found = NULL;
  /* Checked before anything is allocated, so this return has nothing to release. */
  if (config->port < 0 || config->port > 65535) {
    say_cannot_listen(err, config, "no such port");
    return 0;
  }
  /* Only the first address found is used: a host name with several is listened to on one of them. */
  if (getaddrinfo(config->address, port, &hints, &found) != 0 || found == NULL) {
    say_cannot_listen(err, config, "no such address");
    return 0;
  }
  int ok = getnameinfo(found->ai_addr, found->ai_addrlen, place->numeric, sizeof place->numeric, NULL, 0,
                       NI_NUMERICHOST) == 0;
  place->family = found->ai_family;
  place->loopback = is_loopback(found->ai_addr);
  const int s = ok ? socket(found->ai_family, SOCK_STREAM | SOCK_CLOEXEC, 0) : -1;
  const int one = 1;
  /* Without it the trial bind would fail for a while after a restart, when connections of the
     earlier run linger in TIME_WAIT. */
  if (s >= 0) setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  if (s < 0 || bind(s, found->ai_addr, found->ai_addrlen) != 0) {
    /* errno is read before close() and freeaddrinfo() below could change it. */
    say_cannot_listen(err, config, bind_failure(errno));
    ok = 0;
  }
  /* The trial socket does not reserve the port. Another program can take it before lws binds,
     which launch() reports, and with port 0 lws gets a free port of its own. */
  if (s >= 0) close(s);
  freeaddrinfo(found);
  return ok;
}

static struct lws_context* make_context(struct vel_browser* b) {
  struct lws_context_creation_info info;
  memset(&info, 0, sizeof info);
  /* The context is made without a listener; make_vhost() adds that, so the two failures can be
     told apart. */
  info.options = LWS_SERVER_OPTION_EXPLICIT_VHOSTS;
  /* What on_event() gets back from lws_context_user(). */
  info.user = b;
  /* -1 for both ids: lws leaves the process's user and group as they are. */
  info.uid = -1;
  info.gid = -1;
  /* A browser sends long headers (every cookie the host holds). */
  info.max_http_header_data = 8192;
  /* lws ignores SIGPIPE for the whole process; its own sends never raise
     it, and the program keeps the disposition it had. */
  struct sigaction pipe_action;
  sigaction(SIGPIPE, NULL, &pipe_action);
  struct lws_context* context = lws_create_context(&info);
  sigaction(SIGPIPE, &pipe_action, NULL);
  return context;
}

static struct lws_vhost* make_vhost(struct vel_browser* b, const vel_browser_config* config,
                                    const struct listen_place* place) {
  struct lws_context_creation_info info;
  memset(&info, 0, sizeof info);
  info.vhost_name = "vel";
  info.port = config->port;
  info.iface = place->numeric;
  info.protocols = protocols;
  /* Makes a failed bind fail the vhost's creation, which is the NULL that launch() tests for. */
  info.options = LWS_SERVER_OPTION_FAIL_UPON_UNABLE_TO_BIND;
  if (place->family == AF_INET) info.options |= LWS_SERVER_OPTION_DISABLE_IPV6;
  info.keepalive_timeout = 5;
  info.timeout_secs = 5;
  return lws_create_vhost(b->context, &info);
}

/* NULL comes back both for a NULL text and for lack of memory; a caller to whom the difference
   matters must look at its own argument, as make_server() does for xterm_dir. */
static char* copy_text(const char* s) {
  if (s == NULL) return NULL;
  const size_t n = strlen(s) + 1;
  char* copy = malloc(n);
  if (copy != NULL) memcpy(copy, s, n);
  return copy;
}

/* Takes no lock, so the server's thread must have ended or never started. It also clears up a
   half-made server, since calloc() left the unset pointers NULL. The lws context is not its
   concern: serve() or launch() has destroyed it. */
static void free_server(struct vel_browser* b) {
  while (b->pages != NULL) {
    struct vel_page* p = b->pages;
    b->pages = p->next;
    free(p);
  }
  vel_blob_unref(b->delta);
  vel_blob_unref(b->key);
  vel_blob_unref(b->state);
  for (int i = 0; i < VEL_BROWSER_DOWNLOADS; ++i) {
    free(b->offer_name[i]);
    free(b->offer_path[i]);
  }
  free(b->queue);
  free(b->scratch);
  free(b->page_dir);
  free(b->xterm_dir);
  pthread_mutex_destroy(&b->lock);
  free(b);
}

static struct vel_browser* make_server(const vel_browser_config* config, FILE* err, int loopback) {
  struct vel_browser* b = calloc(1, sizeof *b);
  if (b == NULL) return NULL;
  pthread_mutex_init(&b->lock, NULL);
  b->token_length = strlen(config->token);
  /* start() has checked that the length is below VEL_TOKEN_ROOM. The NUL is not copied; the memory
     is zeroed already. */
  memcpy(b->token, config->token, b->token_length);
  b->page_dir = copy_text(config->page_dir != NULL ? config->page_dir : ".");
  b->xterm_dir = copy_text(config->xterm_dir);
  b->loopback = loopback;
  b->wake = config->wake;
  b->wake_context = config->context;
  b->err = err;
  b->stuck_ms = config->stuck_ms > 0 ? config->stuck_ms : VEL_STUCK_MS;
  /* A tenth of the stuck time, kept within 10 to 200 ms: 5000 gives 500 and so 200, 1000 gives
     100, 50 gives 5 and so 10. */
  b->tick_ms = b->stuck_ms / 10 < 10 ? 10 : b->stuck_ms / 10 > 200 ? 200 : b->stuck_ms / 10;
  b->next_id = 1;
  b->queue = calloc(VEL_QUEUE_MAX, sizeof *b->queue);
  b->scratch = malloc(LWS_PRE + 1 + VEL_CONSOLE_TAIL);
  if (b->page_dir == NULL || (config->xterm_dir != NULL && b->xterm_dir == NULL) || b->queue == NULL ||
      b->scratch == NULL) {
    free_server(b);
    return NULL;
  }
  return b;
}

/* The context, the listening vhost and the server's thread; 0 after saying
   why not. */
static int launch(struct vel_browser* b, const vel_browser_config* config, const struct listen_place* place,
                  int* port) {
  b->context = make_context(b);
  b->vhost = b->context != NULL ? make_vhost(b, config, place) : NULL;
  if (b->vhost == NULL) {
    /* Taken since the look before, or refused by lws. */
    say_cannot_listen(b->err, config, b->context == NULL ? "the server could not be made" : "the port is in use");
    if (b->context != NULL) lws_context_destroy(b->context);
    return 0;
  }
  /* Read back from lws, because with port 0 the system chose it. */
  if (port != NULL) *port = lws_get_vhost_listen_port(b->vhost);
  /* Set before the thread exists, so it needs no lock and cannot overwrite the 0 that serve()
     writes when it ends. */
  b->serving = 1;
  if (pthread_create(&b->thread, NULL, serve, b) != 0) {
    fprintf(b->err, "vel: cannot start the browser view's server: no thread for it\n");
    fflush(b->err);
    /* serve() would have destroyed the context, but it never ran. b itself is left to start(),
       which frees it after any failure here. */
    lws_context_destroy(b->context);
    return 0;
  }
  return 1;
}

static vel_browser* start(const vel_browser_config* config, int* port) {
  FILE* err = config->err != NULL ? config->err : stderr;
  const size_t token_length = config->token != NULL ? strlen(config->token) : 0;
  if (token_length == 0 || token_length >= VEL_TOKEN_ROOM || config->address == NULL) {
    fprintf(err, "vel: cannot start the browser view's server: %s\n",
            config->address == NULL ? "no address to listen on" : "its token is empty or too long");
    fflush(err);
    return NULL;
  }
  struct listen_place place;
  if (!find_place(config, err, &place)) return NULL;
  struct vel_browser* b = make_server(config, err, place.loopback);
  if (b == NULL) {
    fprintf(err, "vel: cannot start the browser view's server: out of memory\n");
    fflush(err);
    return NULL;
  }
  /* Switched before launch(), so that what lws says while the context and listener are made
     reaches this err; a failed launch puts the former one back. */
  pthread_mutex_lock(&log_lock);
  FILE* const log_before = log_err;
  log_err = err;
  pthread_mutex_unlock(&log_lock);
  lws_set_log_level(LLL_ERR, log_line);
  if (!launch(b, config, &place, port)) {
    pthread_mutex_lock(&log_lock);
    log_err = log_before;
    pthread_mutex_unlock(&log_lock);
    free_server(b);
    return NULL;
  }
  remember_live(b);
  return b;
}

static void stop(vel_browser* b, int wait_ms) {
  /* Going through the list first makes a second stop return before b is read. */
  if (b == NULL || !forget_live(b)) return;
  pthread_mutex_lock(&b->lock);
  b->stopping = 1;
  /* On the clock of vel_now_ms(): at 1000 with wait_ms 300 the deadline is 1300, and a negative
     wait counts as 0. It is set under the same lock as stopping, so the server's thread sees both
     together. */
  b->stop_deadline = vel_now_ms() + (wait_ms > 0 ? wait_ms : 0);
  pthread_mutex_unlock(&b->lock);
  wake_server(b);
  /* Waits for serve() to return, after which nothing else uses b. So stop() must not be called
     from the wake callback, which runs on the thread being joined. */
  pthread_join(b->thread, NULL);
  free_server(b);
}

static void publish_frame(vel_browser* b, uint32_t seq, const unsigned char* delta, size_t delta_length,
                          const unsigned char* key, size_t key_length) {
  /* Copied before the lock, so that the server's thread never waits for it. */
  struct vel_blob* new_delta = delta != NULL ? vel_blob_make(delta, delta_length) : NULL;
  struct vel_blob* new_key = key != NULL ? vel_blob_make(key, key_length) : NULL;
  pthread_mutex_lock(&b->lock);
  /* A delta or key belongs to one seq, so a new number discards both. Publishing 7 with a delta
     and then 7 with only a key leaves both on offer; publishing 8 with only a delta leaves no key
     until one comes for 8. */
  if (seq != b->seq) {
    vel_blob_unref(b->delta);
    vel_blob_unref(b->key);
    b->delta = b->key = NULL;
    b->seq = seq;
  }
  /* Tests the argument, not the copy: if the copy failed, the slot becomes NULL and does not keep
     an earlier delta. */
  if (delta != NULL) {
    vel_blob_unref(b->delta);
    b->delta = new_delta;
  }
  if (key != NULL) {
    vel_blob_unref(b->key);
    b->key = new_key;
  }
  pthread_mutex_unlock(&b->lock);
  wake_server(b);
}

static int wants_key(vel_browser* b) {
  pthread_mutex_lock(&b->lock);
  int wanted = 0;
  for (struct vel_page* p = b->pages; p != NULL && !wanted; p = p->next) {
    /* A page that is closing will not be sent a key, so it must not make the program draw one. */
    wanted = !p->closing && vel_frame_for(b, p) == VEL_FRAME_WANTED;
  }
  pthread_mutex_unlock(&b->lock);
  return wanted;
}

static void publish_state(vel_browser* b, const char* json, size_t length) {
  struct vel_blob* state = vel_blob_make(json, length);
  pthread_mutex_lock(&b->lock);
  vel_blob_unref(b->state);
  b->state = state;
  /* Raised at each publish, even when the text is the same as before. */
  ++b->state_version;
  pthread_mutex_unlock(&b->lock);
  wake_server(b);
}

static void console_output(vel_browser* b, const char* bytes, size_t length) {
  if (length == 0) return;
  pthread_mutex_lock(&b->lock);
  /* Only the last tail's worth can be kept. */
  const size_t skip = length > VEL_CONSOLE_TAIL ? length - VEL_CONSOLE_TAIL : 0;
  /* console_total counts every byte ever written, skipped ones included, so the place in the ring
     is always the total modulo its size. */
  b->console_total += skip;
  for (size_t i = skip; i < length;) {
    const size_t at = (size_t)(b->console_total % VEL_CONSOLE_TAIL);
    /* Copies up to the ring's end, then goes on from its start. Were the tail 100 bytes and the
       total 90, 30 new bytes would go as 10 at place 90 and 20 at place 0, leaving the total at
       120. */
    size_t n = VEL_CONSOLE_TAIL - at;
    if (n > length - i) n = length - i;
    memcpy(b->console + at, bytes + i, n);
    b->console_total += n;
    i += n;
  }
  pthread_mutex_unlock(&b->lock);
  wake_server(b);
}

static int next_message(vel_browser* b, unsigned* page, char* buffer, size_t capacity) {
  pthread_mutex_lock(&b->lock);
  const int length = vel_queue_take(b, page, buffer, capacity);
  /* Room again for pages that wait for it. */
  const int held = length >= 0 && b->held_pages > 0;
  pthread_mutex_unlock(&b->lock);
  /* Called after the unlock, as wake_server() takes the lock itself. Without it, held pages would
     not learn at once that the queue has room. */
  if (held) wake_server(b);
  return length;
}

static void drop(vel_browser* b, unsigned page) {
  pthread_mutex_lock(&b->lock);
  for (struct vel_page* p = b->pages; p != NULL; p = p->next) {
    /* Only a mark: the connection belongs to the server's thread, which is woken to act on it. An
       id that no page has changes nothing. */
    if (p->id == page) p->drop_asked = 1;
  }
  pthread_mutex_unlock(&b->lock);
  wake_server(b);
}

static int pages(vel_browser* b) {
  pthread_mutex_lock(&b->lock);
  const int n = b->page_count;
  pthread_mutex_unlock(&b->lock);
  return n;
}

static void offer(vel_browser* b, int slot, const char* name, const char* path) {
  if (slot < 0 || slot >= VEL_BROWSER_DOWNLOADS) return;
  char* new_name = path != NULL ? copy_text(name != NULL ? name : "download") : NULL;
  char* new_path = path != NULL ? copy_text(path) : NULL;
  /* A slot holds both name and path or neither: a NULL path, or a copy that failed, empties it. */
  if (new_name == NULL || new_path == NULL) {
    free(new_name);
    free(new_path);
    new_name = new_path = NULL;
  }
  /* Requests are served on the other thread, so the old texts are freed and replaced under the
     lock. No wake follows, since the offer matters only when a page asks for it. */
  pthread_mutex_lock(&b->lock);
  free(b->offer_name[slot]);
  free(b->offer_path[slot]);
  b->offer_name[slot] = new_name;
  b->offer_path[slot] = new_path;
  pthread_mutex_unlock(&b->lock);
}

static const vel_browser_api api = {
    .abi = VEL_BROWSER_ABI,
    .start = start,
    .stop = stop,
    .publish_frame = publish_frame,
    .wants_key = wants_key,
    .publish_state = publish_state,
    .console_output = console_output,
    .next_message = next_message,
    .drop = drop,
    .pages = pages,
    .offer = offer,
};

/* Exported even when the module is built with hidden symbols, so the loader can find it by name.
   The table is static: the caller never frees it. */
__attribute__((visibility("default"))) const vel_browser_api* vel_browser_module(void) { return &api; }
