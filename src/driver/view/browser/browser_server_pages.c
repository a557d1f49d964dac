/* The pages' connections, on the server's thread: what each is sent next
   (the latest state, then the console output it lacks, then the frame that
   brings it to the latest), what each sends (bounded, rate-limited, queued
   for the program), and the closing of pages that stop reading. */
#include "driver/view/browser/browser_server.h"

#include <linux/sockios.h>
#include <linux/tcp.h>
#include <stddef.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>

enum vel_frame_choice vel_frame_for(const struct vel_browser* b, const struct vel_page* p) {
  if (b->seq == 0 || p->frame_seq == b->seq) return VEL_FRAME_NONE;
  if (b->delta != NULL && p->frame_seq != 0 && p->frame_seq + 1 == b->seq) return VEL_FRAME_DELTA;
  if (b->key != NULL) return VEL_FRAME_KEY;
  return VEL_FRAME_WANTED;
}

/* Under the lock. */
static int has_to_send(const struct vel_browser* b, const struct vel_page* p) {
  if (p->closing) return 0;
  if (b->state != NULL && p->state_sent != b->state_version) return 1;
  if (p->console_at != b->console_total) return 1;
  const enum vel_frame_choice frame = vel_frame_for(b, p);
  return frame == VEL_FRAME_DELTA || frame == VEL_FRAME_KEY;
}

/* What one write sends: a published blob, or console output copied into
   the server's scratch. */
struct outgoing {
  struct vel_blob* blob;
  unsigned char* bytes; /* LWS_PRE bytes before the message */
  size_t length;
  enum lws_write_protocol kind;
};

static void take_console(struct vel_browser* b, struct vel_page* p, struct outgoing* o) {
  const uint64_t kept = b->console_total < VEL_CONSOLE_TAIL ? b->console_total : VEL_CONSOLE_TAIL;
  const int afresh = p->console_fresh || b->console_total - p->console_at > kept;
  const uint64_t from = afresh ? b->console_total - kept : p->console_at;
  uint64_t to = b->console_total;
  if (!afresh && to - from > VEL_CONSOLE_CHUNK) to = from + VEL_CONSOLE_CHUNK;
  unsigned char* out = b->scratch + LWS_PRE;
  out[0] = afresh ? 'R' : 'T';
  size_t n = 1;
  for (uint64_t i = from; i < to;) {
    const size_t at = (size_t)(i % VEL_CONSOLE_TAIL);
    size_t run = VEL_CONSOLE_TAIL - at;
    if (run > to - i) run = (size_t)(to - i);
    memcpy(out + n, b->console + at, run);
    n += run;
    i += run;
  }
  p->console_at = to;
  p->console_fresh = 0;
  o->bytes = b->scratch;
  o->length = n;
  o->kind = LWS_WRITE_BINARY;
}

/* Under the lock: the next message the page lacks, in order of need. */
static void take_next(struct vel_browser* b, struct vel_page* p, struct outgoing* o) {
  memset(o, 0, sizeof *o);
  if (b->state != NULL && p->state_sent != b->state_version) {
    o->blob = b->state;
    o->kind = LWS_WRITE_TEXT;
    p->state_sent = b->state_version;
  } else if (p->console_at != b->console_total) {
    take_console(b, p, o);
    return;
  } else {
    const enum vel_frame_choice frame = vel_frame_for(b, p);
    if (frame == VEL_FRAME_DELTA) o->blob = b->delta;
    if (frame == VEL_FRAME_KEY) o->blob = b->key;
    if (o->blob == NULL) return;
    o->kind = LWS_WRITE_BINARY;
    p->frame_seq = b->seq;
  }
  ++o->blob->refs;
  o->bytes = o->blob->bytes;
  o->length = o->blob->length;
}

int vel_page_writable(struct vel_browser* b, struct vel_page* p) {
  if (p->closing) {
    lws_close_reason(p->wsi, LWS_CLOSE_STATUS_POLICY_VIOLATION, NULL, 0);
    return -1;
  }
  struct outgoing o;
  pthread_mutex_lock(&b->lock);
  take_next(b, p, &o);
  const int more = has_to_send(b, p);
  const int stopping = b->stopping;
  p->waiting_since = more ? vel_now_ms() : 0;
  pthread_mutex_unlock(&b->lock);
  if (o.bytes == NULL) {
    if (!stopping) return 0;
    /* Everything sent: the end. */
    lws_close_reason(p->wsi, LWS_CLOSE_STATUS_GOINGAWAY, NULL, 0);
    return -1;
  }
  const int written = lws_write(p->wsi, o.bytes + LWS_PRE, o.length, o.kind);
  if (o.blob != NULL) {
    pthread_mutex_lock(&b->lock);
    vel_blob_unref(o.blob);
    pthread_mutex_unlock(&b->lock);
  }
  if (written < 0) return -1;
  /* At the stop, once more after the last, to close once it is sent. */
  if (more || stopping) lws_callback_on_writable(p->wsi);
  return 0;
}

int vel_page_established(struct vel_browser* b, struct lws* wsi, struct vel_page** slot) {
  struct vel_page* p = calloc(1, sizeof *p);
  if (p == NULL) return -1;
  p->wsi = wsi;
  p->console_fresh = 1;
  p->tokens = (int64_t)VEL_PAGE_MESSAGE_BURST * 1000;
  p->refilled_at = vel_now_ms();
  pthread_mutex_lock(&b->lock);
  if (b->stopping) {
    pthread_mutex_unlock(&b->lock);
    free(p);
    return -1;
  }
  p->id = b->next_id++;
  if (b->next_id == 0) b->next_id = 1;
  p->next = b->pages;
  b->pages = p;
  ++b->page_count;
  const int has = has_to_send(b, p);
  if (has) p->waiting_since = p->refilled_at;
  const int want = vel_frame_for(b, p) == VEL_FRAME_WANTED && b->asked_seq != b->seq;
  if (want) b->asked_seq = b->seq;
  pthread_mutex_unlock(&b->lock);
  *slot = p;
  if (has) lws_callback_on_writable(wsi);
  if (want && b->wake != NULL) b->wake(b->wake_context);
  return 0;
}

void vel_page_closed(struct vel_browser* b, struct vel_page* p) {
  pthread_mutex_lock(&b->lock);
  for (struct vel_page** at = &b->pages; *at != NULL; at = &(*at)->next) {
    if (*at == p) {
      *at = p->next;
      --b->page_count;
      break;
    }
  }
  if (p->held) --b->held_pages;
  /* The last page gone at the stop: nothing more to wait for. */
  if (b->stopping && b->pages == NULL) b->finished = 1;
  pthread_mutex_unlock(&b->lock);
  free(p);
}

static int is_move(const void* text, size_t length) { return length >= 2 && memcmp(text, "m ", 2) == 0; }

/* Under the lock: the page's whole message into the queue, in place of its
   move not yet read when this is a move too. 0 when the queue is full. */
static int enqueue(struct vel_browser* b, struct vel_page* p) {
  struct vel_message* m = NULL;
  if (is_move(p->in, p->in_length) && p->queued_any && p->last_queued >= b->queue_head) {
    m = &b->queue[p->last_queued % VEL_QUEUE_MAX];
    if (!is_move(m->text, m->length)) m = NULL;
  }
  if (m == NULL) {
    if (b->queue_count == VEL_QUEUE_MAX) return 0;
    p->last_queued = b->queue_head + b->queue_count;
    p->queued_any = 1;
    m = &b->queue[p->last_queued % VEL_QUEUE_MAX];
    ++b->queue_count;
  }
  m->page = p->id;
  m->length = (unsigned)p->in_length;
  memcpy(m->text, p->in, p->in_length);
  p->in_length = 0;
  return 1;
}

int vel_queue_take(struct vel_browser* b, unsigned* page, char* buffer, size_t capacity) {
  if (b->queue_count == 0) return -1;
  const struct vel_message* m = &b->queue[b->queue_head % VEL_QUEUE_MAX];
  const size_t n = m->length < capacity ? m->length : capacity;
  if (n > 0) memcpy(buffer, m->text, n);
  if (page != NULL) *page = m->page;
  ++b->queue_head;
  --b->queue_count;
  return (int)n;
}

/* One more whole message within the page's rate: a bucket of
   VEL_PAGE_MESSAGE_BURST, filled at VEL_PAGE_MESSAGE_RATE a second. */
static int within_rate(struct vel_page* p) {
  const int64_t now = vel_now_ms();
  const int64_t full = (int64_t)VEL_PAGE_MESSAGE_BURST * 1000;
  p->tokens += (now - p->refilled_at) * VEL_PAGE_MESSAGE_RATE;
  if (p->tokens > full) p->tokens = full;
  p->refilled_at = now;
  if (p->tokens < 1000) return 0;
  p->tokens -= 1000;
  return 1;
}

static int refuse(struct vel_browser* b, struct vel_page* p, int kind, enum lws_close_status status) {
  char text[160];
  if (kind == VEL_SAID_OVERSIZE) {
    snprintf(text, sizeof text, "a page sent a message over %d bytes; its connection is closed", VEL_PAGE_MESSAGE_MAX);
  } else {
    snprintf(text, sizeof text, "a page sent more than %d messages a second; its connection is closed",
             VEL_PAGE_MESSAGE_RATE);
  }
  vel_say_once(b, kind, text);
  pthread_mutex_lock(&b->lock);
  p->closing = 1;
  pthread_mutex_unlock(&b->lock);
  lws_close_reason(p->wsi, status, NULL, 0);
  return -1;
}

int vel_page_receive(struct vel_browser* b, struct vel_page* p, const void* in, size_t length) {
  if (p->closing) return 0;
  /* lws reads no more once a page is held; what came with the message that
     was held is more than the queue was to take. */
  if (p->held) return refuse(b, p, VEL_SAID_FLOOD, LWS_CLOSE_STATUS_POLICY_VIOLATION);
  if (length > VEL_PAGE_MESSAGE_MAX - p->in_length) {
    return refuse(b, p, VEL_SAID_OVERSIZE, LWS_CLOSE_STATUS_MESSAGE_TOO_LARGE);
  }
  if (length > 0) memcpy(p->in + p->in_length, in, length);
  p->in_length += length;
  if (!lws_is_final_fragment(p->wsi)) return 0;
  if (!within_rate(p)) return refuse(b, p, VEL_SAID_FLOOD, LWS_CLOSE_STATUS_POLICY_VIOLATION);
  pthread_mutex_lock(&b->lock);
  const int queued = enqueue(b, p);
  if (!queued) {
    p->held = 1;
    ++b->held_pages;
  }
  pthread_mutex_unlock(&b->lock);
  if (!queued) {
    /* Read on when the program has made room (vel_pages_pass). */
    lws_rx_flow_control(p->wsi, 0);
  } else if (b->wake != NULL) {
    b->wake(b->wake_context);
  }
  return 0;
}

/* Under the lock: a held page's message queued, and the page read again. */
static int unhold(struct vel_browser* b, struct vel_page* p) {
  if (!p->held || !enqueue(b, p)) return 0;
  p->held = 0;
  --b->held_pages;
  lws_rx_flow_control(p->wsi, LWS_RXFLOW_REASON_APPLIES_ENABLE | LWS_RXFLOW_REASON_FLAG_PROCESS_NOW |
                                  LWS_RXFLOW_REASON_USER_BOOL);
  return 1;
}

void vel_pages_pass(struct vel_browser* b) {
  const int64_t now = vel_now_ms();
  int wanted = 0;
  int unheld = 0;
  pthread_mutex_lock(&b->lock);
  for (struct vel_page* p = b->pages; p != NULL; p = p->next) {
    if (p->drop_asked && !p->closing) {
      p->closing = 1;
      lws_callback_on_writable(p->wsi);
      /* For a page that does not read either. */
      lws_set_timeout(p->wsi, PENDING_TIMEOUT_USER_OK, 1);
    }
    if (p->closing) continue;
    unheld |= unhold(b, p);
    const int has = has_to_send(b, p);
    if (has && p->waiting_since == 0) p->waiting_since = now;
    if (has || b->stopping) lws_callback_on_writable(p->wsi);
    wanted |= vel_frame_for(b, p) == VEL_FRAME_WANTED;
  }
  const int ask = wanted && b->asked_seq != b->seq;
  if (ask) b->asked_seq = b->seq;
  if (b->stopping && (b->pages == NULL || now >= b->stop_deadline)) b->finished = 1;
  pthread_mutex_unlock(&b->lock);
  if ((ask || unheld) && b->wake != NULL) b->wake(b->wake_context);
}

/* How long the page's side has taken none of what waits in its socket: 0
   when nothing waits, or it took some since the last look. A page's
   messages often fit the socket's buffers on both sides (several MB on
   loopback), so that every write goes through and the page never waits to
   be writable however long it reads nothing; only the acknowledgements
   stop. */
static int64_t unread_for(struct vel_page* p, int64_t now) {
  const int fd = lws_get_socket_fd(p->wsi);
  int queued = 0;
  struct tcp_info info;
  socklen_t length = sizeof info;
  memset(&info, 0, sizeof info);
  const int looked = fd >= 0 && ioctl(fd, SIOCOUTQ, &queued) == 0 &&
                     getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &length) == 0 &&
                     length >= offsetof(struct tcp_info, tcpi_bytes_acked) + sizeof info.tcpi_bytes_acked;
  if (!looked || queued <= 0 || info.tcpi_bytes_acked != p->acked) {
    p->acked = info.tcpi_bytes_acked;
    p->unacked_since = 0;
    return 0;
  }
  if (p->unacked_since == 0) p->unacked_since = now;
  return now - p->unacked_since;
}

void vel_pages_tick(struct vel_browser* b) {
  const int64_t now = vel_now_ms();
  pthread_mutex_lock(&b->lock);
  for (struct vel_page* p = b->pages; p != NULL; p = p->next) {
    if (p->closing) continue;
    const int unread = unread_for(p, now) >= b->stuck_ms;
    if (!unread && (p->waiting_since == 0 || now - p->waiting_since < b->stuck_ms)) continue;
    p->closing = 1;
    char text[160];
    char how_long[32];
    if (b->stuck_ms % 1000 == 0) {
      snprintf(how_long, sizeof how_long, "%d seconds", b->stuck_ms / 1000);
    } else {
      snprintf(how_long, sizeof how_long, "%d ms", b->stuck_ms);
    }
    snprintf(text, sizeof text,
             "a page read nothing for %s while it had something to be sent; its connection is closed", how_long);
    vel_say_once(b, VEL_SAID_STUCK, text);
    lws_set_timeout(p->wsi, PENDING_TIMEOUT_USER_OK, LWS_TO_KILL_ASYNC);
  }
  if (b->stopping && (b->pages == NULL || now >= b->stop_deadline)) b->finished = 1;
  pthread_mutex_unlock(&b->lock);
}
