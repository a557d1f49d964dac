/* The server's HTTP side: the token on every request, the page's files,
   the downloads, and the checks on the upgrade to the page's socket.
   Nothing is sent without the token but a 403 with an empty body. */
#define _GNU_SOURCE /* strcasecmp, stat in C11 */
#include "driver/view/browser/browser_server.h"

#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>

// Turns a request into a file, an empty status or permission to open the socket. vel_http_request
// looks for the token first, then at the method, then for a download or a fixed route; what it
// finds ends in serve_file, the rest in answer_empty. The token's source is kept because one given
// in the address makes the first page set the cookie that later requests carry.
// vel_http_confirm_upgrade runs its own chain and leaves the handshake to lws. Only the download
// offers need the server's lock here: the token and the folders are fixed at the start.
enum token_source { TOKEN_NONE, TOKEN_QUERY, TOKEN_COOKIE };

/* Compared in time that does not depend on where the two differ. */
static int same_token(const struct vel_browser* b, const char* given, size_t length) {
  unsigned char padded[VEL_TOKEN_ROOM];
  memset(padded, 0, sizeof padded);
  // Ahead of the memcpy, which would overrun padded otherwise.
  if (length >= VEL_TOKEN_ROOM) return 0;
  memcpy(padded, given, length);
  const int same = lws_timingsafe_bcmp(padded, b->token, VEL_TOKEN_ROOM) == 0;
  // The padding hides a zero byte at the end of what was given, so the lengths must agree too. &
  // and not &&, so that both sides are worked out whatever the first gives.
  return same & (length == b->token_length);
}

// The address goes before the cookie: a request with both counts as TOKEN_QUERY, and the cookie is
// set anew.
static enum token_source token_of(const struct vel_browser* b, struct lws* wsi) {
  char query[VEL_TOKEN_ROOM + 16];
  const char* given = lws_get_urlarg_by_name(wsi, "token=", query, (int)sizeof query);
  if (given != NULL && same_token(b, given, strlen(given))) return TOKEN_QUERY;
  char cookie[VEL_TOKEN_ROOM];
  // In: the room in cookie; out: the length of the value found.
  size_t length = sizeof cookie;
  if (lws_http_cookie_get(wsi, "vel_token", cookie, &length) == 0 && same_token(b, cookie, length)) {
    return TOKEN_COOKIE;
  }
  return TOKEN_NONE;
}

// Moves *p past the header written, so that calls follow one another in one buffer; nonzero when
// it does not fit, which ends a chain of ||.
static int add_header(struct lws* wsi, const char* name, const char* value, unsigned char** p, unsigned char* end) {
  return lws_add_http_header_by_name(wsi, (const unsigned char*)name, (const unsigned char*)value, (int)strlen(value),
                                     p, end);
}

/* The status line and headers of a response with no body. Nonzero when they
   could not be written. */
static int respond_empty(struct lws* wsi, unsigned status) {
  unsigned char buffer[LWS_PRE + 512];
  unsigned char* start = buffer + LWS_PRE;
  unsigned char* p = start;
  unsigned char* end = buffer + sizeof buffer;
  return lws_add_http_common_headers(wsi, status, NULL, 0, &p, end) ||
         add_header(wsi, "cache-control:", "no-store", &p, end) || lws_finalize_write_http_header(wsi, start, &p, end);
}

// For plain requests: completing the transaction readies the connection for its next request, and
// -1 has lws close it. The upgrade's refusals use respond_empty alone.
static int answer_empty(struct lws* wsi, unsigned status) {
  if (respond_empty(wsi, status) || lws_http_transaction_completed(wsi)) return -1;
  return 0;
}

struct reply {
  const char* type;
  const char* cookie;      /* the token, to be set as the cookie, or NULL */
  const char* disposition; /* or NULL */
};

static int serve_file(struct lws* wsi, const char* path, const struct reply* r) {
  struct stat file;
  // A folder or a device is a 404 like a missing file; stat follows links, so a link to a regular
  // file is served.
  if (stat(path, &file) != 0 || !S_ISREG(file.st_mode)) return answer_empty(wsi, HTTP_STATUS_NOT_FOUND);
  unsigned char headers[2048];
  unsigned char* p = headers;
  unsigned char* end = headers + sizeof headers;
  int failed = add_header(wsi, "cache-control:", "no-store", &p, end) ||
               add_header(wsi, "x-content-type-options:", "nosniff", &p, end) ||
               add_header(wsi, "referrer-policy:", "no-referrer", &p, end);
  if (r->cookie != NULL) {
    // The text around the token takes 45 bytes and the token at most 255, so with the final zero
    // 301 of the 320 are used.
    char cookie[VEL_TOKEN_ROOM + 64];
    snprintf(cookie, sizeof cookie, "vel_token=%s; HttpOnly; SameSite=Strict; Path=/", r->cookie);
    failed = failed || add_header(wsi, "set-cookie:", cookie, &p, end);
  }
  if (r->disposition != NULL) failed = failed || add_header(wsi, "content-disposition:", r->disposition, &p, end);
  if (failed) return -1;
  // Negative is a failure, above 0 the file is already sent whole, and 0 means lws sends the rest
  // later, so the transaction must not be completed yet.
  const int n = lws_serve_http_file(wsi, path, r->type, (const char*)headers, (int)(p - headers));
  if (n < 0 || (n > 0 && lws_http_transaction_completed(wsi))) return -1;
  return 0;
}

/* The type of a download, from its name. */
static const char* download_type(const char* name) {
  static const char* const types[][2] = {
      {".pdf", "application/pdf"},
      {".svg", "image/svg+xml"},
      {".png", "image/png"},
      {".txt", "text/plain; charset=utf-8"},
      {".vel", "text/plain; charset=utf-8"},
  };
  // The last dot counts: "a.txt.PDF" is a PDF, and a name without a dot falls through to the
  // general type.
  const char* dot = strrchr(name, '.');
  for (size_t i = 0; dot != NULL && i < sizeof types / sizeof types[0]; ++i) {
    if (strcasecmp(dot, types[i][0]) == 0) return types[i][1];
  }
  return "application/octet-stream";
}

/* attachment; filename="NAME" with what a quoted name cannot hold replaced,
   and the exact name percent-encoded in UTF-8 beside it. */
static void disposition_of(const char* name, char* out, size_t room) {
  // For the bytes C3 A9 followed by ".pdf" this gives filename="__.pdf" and then
  // filename*=UTF-8''%C3%A9.pdf.
  static const char hex[] = "0123456789ABCDEF";
  size_t n = (size_t)snprintf(out, room, "attachment; filename=\"");
  for (const unsigned char* c = (const unsigned char*)name; *c != 0 && n + 2 < room; ++c) {
    out[n++] = (*c < 0x20 || *c >= 0x7f || *c == '"' || *c == '\\') ? '_' : (char)*c;
  }
  n += (size_t)snprintf(out + n, room - n, "\"; filename*=UTF-8''");
  // Room for a whole %XX and the final zero is asked for before each byte, so a long name is cut
  // between escapes, not inside one.
  for (const unsigned char* c = (const unsigned char*)name; *c != 0 && n + 4 < room; ++c) {
    if ((*c >= 'A' && *c <= 'Z') || (*c >= 'a' && *c <= 'z') || (*c >= '0' && *c <= '9') ||
        strchr("!#$&+-.^_`|~", *c)) {
      out[n++] = (char)*c;
    } else {
      out[n++] = '%';
      out[n++] = hex[*c >> 4];
      out[n++] = hex[*c & 15];
    }
  }
  // snprintf returns the length it wanted, not what fitted, so n may have passed room.
  out[n < room ? n : room - 1] = '\0';
}

static int serve_download(struct vel_browser* b, struct lws* wsi, const char* slot_text) {
  int slot = -1;
  // Exactly one digit: "3" is slot 3, while "", "12" and "3/" stay at -1 and get the 404.
  if (slot_text[0] >= '0' && slot_text[0] <= '9' && slot_text[1] == '\0') slot = slot_text[0] - '0';
  char path[4096] = "";
  char name[256] = "";
  // Copied out, so that the lock is not held while the file is looked up and sent, and the offer
  // may change meanwhile.
  pthread_mutex_lock(&b->lock);
  if (slot >= 0 && slot < VEL_BROWSER_DOWNLOADS && b->offer_path[slot] != NULL) {
    snprintf(path, sizeof path, "%s", b->offer_path[slot]);
    snprintf(name, sizeof name, "%s", b->offer_name[slot]);
  }
  pthread_mutex_unlock(&b->lock);
  if (path[0] == '\0') return answer_empty(wsi, HTTP_STATUS_NOT_FOUND);
  char disposition[1024];
  disposition_of(name, disposition, sizeof disposition);
  const struct reply r = {download_type(name), NULL, disposition};
  return serve_file(wsi, path, &r);
}

enum folder { PAGE_DIR, XTERM_DIR };

// clang-format off
static const struct route {
  // Matched whole against the uri. "/" has to stay the first entry: vel_http_request sets the
  // cookie for index 0 only.
  const char* path;
  enum folder folder;
  const char* file;
  const char* type;
} routes[] = {
  {"/",          PAGE_DIR,  "index.html", "text/html; charset=utf-8"},
  {"/page.js",   PAGE_DIR,  "page.js",    "text/javascript; charset=utf-8"},
  {"/page.css",  PAGE_DIR,  "page.css",   "text/css; charset=utf-8"},
  {"/xterm.js",  XTERM_DIR, "xterm.js",   "text/javascript; charset=utf-8"},
  {"/xterm.css", XTERM_DIR, "xterm.css",  "text/css; charset=utf-8"},
};
// clang-format on

int vel_http_request(struct vel_browser* b, struct lws* wsi, const char* uri) {
  const enum token_source token = token_of(b, wsi);
  // Before the method and the path are looked at, so that without the token every request gets the
  // same 403.
  if (token == TOKEN_NONE) return answer_empty(wsi, HTTP_STATUS_FORBIDDEN);
  char* method_uri = NULL;
  int method_length = 0;
  if (lws_http_get_uri_and_method(wsi, &method_uri, &method_length) != LWSHUMETH_GET) {
    return answer_empty(wsi, HTTP_STATUS_METHOD_NOT_ALLOWED);
  }
  if (strncmp(uri, "/download/", 10) == 0) return serve_download(b, wsi, uri + 10);
  for (size_t i = 0; i < sizeof routes / sizeof routes[0]; ++i) {
    if (strcmp(uri, routes[i].path) != 0) continue;
    const char* dir = routes[i].folder == PAGE_DIR ? b->page_dir : b->xterm_dir;
    // A folder that was not given makes its files a 404.
    if (dir == NULL || dir[0] == '\0') break;
    char path[4096];
    // The name comes from the table and not from the uri, so a uri with ".." in it matches no
    // route.
    snprintf(path, sizeof path, "%s/%s", dir, routes[i].file);
    /* The first load with the token in its address keeps it for the rest. */
    const int sets_cookie = i == 0 && token == TOKEN_QUERY;
    const struct reply r = {routes[i].type, sets_cookie ? (const char*)b->token : NULL, NULL};
    return serve_file(wsi, path, &r);
  }
  return answer_empty(wsi, HTTP_STATUS_NOT_FOUND);
}

/* Host's name without its port is one of the loopback names. */
static int loopback_host(const char* host) {
  static const char* const names[] = {"127.0.0.1", "localhost", "[::1]"};
  // An IPv6 address has colons of its own, so its end is the bracket: "[::1]:8080" gives the five
  // characters "[::1]" and then the port.
  const char* end = host[0] == '[' ? strchr(host, ']') : strchr(host, ':');
  if (end == NULL) end = host + strlen(host);
  if (host[0] == '[' && *end == ']') ++end;
  if (*end == ':') {
    for (const char* d = end + 1; *d != '\0'; ++d) {
      if (*d < '0' || *d > '9') return 0;
    }
  } else if (*end != '\0') {
    return 0;
  }
  const size_t length = (size_t)(end - host);
  for (size_t i = 0; i < sizeof names / sizeof names[0]; ++i) {
    // Without the equal lengths a mere beginning such as "local" would match "localhost".
    if (strlen(names[i]) == length && strncasecmp(host, names[i], length) == 0) return 1;
  }
  return 0;
}

/* Only the page served here, from where it was served, may open its
   socket: a page elsewhere that knew the token still may not. */
static int upgrade_allowed(const struct vel_browser* b, struct lws* wsi) {
  char host[256];
  char origin[300];
  // A header that is missing or too long for its buffer refuses the upgrade.
  if (lws_hdr_copy(wsi, host, (int)sizeof host, WSI_TOKEN_HOST) <= 0) return 0;
  if (lws_hdr_copy(wsi, origin, (int)sizeof origin, WSI_TOKEN_ORIGIN) <= 0) return 0;
  if (strncasecmp(origin, "http://", 7) != 0 || strcasecmp(origin + 7, host) != 0) return 0;
  // Origin and host also agree for a foreign name that resolves to this machine, so on loopback
  // the name itself must be a loopback one.
  return !b->loopback || loopback_host(host);
}

// 0 lets lws go on with the upgrade, 1 says a refusal was already written, -1 that writing it
// failed.
int vel_http_confirm_upgrade(struct vel_browser* b, struct lws* wsi) {
  if (token_of(b, wsi) == TOKEN_NONE) return respond_empty(wsi, HTTP_STATUS_FORBIDDEN) ? -1 : 1;
  char uri[64];
  if (lws_hdr_copy(wsi, uri, (int)sizeof uri, WSI_TOKEN_GET_URI) <= 0 || strcmp(uri, "/ws") != 0) {
    return respond_empty(wsi, HTTP_STATUS_NOT_FOUND) ? -1 : 1;
  }
  char upgrade[32];
  // An upgrade to another protocol, such as h2c, is refused here as well.
  if (lws_hdr_copy(wsi, upgrade, (int)sizeof upgrade, WSI_TOKEN_UPGRADE) <= 0 ||
      strcasecmp(upgrade, "websocket") != 0 || !upgrade_allowed(b, wsi)) {
    return respond_empty(wsi, HTTP_STATUS_FORBIDDEN) ? -1 : 1;
  }
  return 0;
}
