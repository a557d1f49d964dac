// The browser module's server, loaded as the program loads it, met by real
// HTTP and WebSocket clients on loopback.
#include <utility>  // before Boost's coroutines, which use std::exchange

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <dirent.h>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "driver/view/browser/browser_module.h"
#include "driver/view/browser/page_protocol.h"
#include "support/wait_until.hpp"

namespace vel::driver::browser {
namespace {

namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
namespace net = boost::asio;
using tcp = net::ip::tcp;
using namespace std::chrono_literals;
using vel::testing::wait_until;

// Loads the browser module once through its C function table and checks it from both ends: as the
// program that feeds it frames, state and console text, and as the clients that connect to it. A
// Server starts it on a fresh directory and a port the system picks, and its destructor stops it.
// What a test publishes is read back through a Page, and what a Page sends comes out of
// Server::next(). A Page runs its own io_context only inside its own calls, so between them it
// takes nothing off its socket, which is how the tests make a slow page. The server's view lags
// the client's, so tests wait on pages() or the wake count before relying on either.
const vel_browser_api* module_api() {
  // The static local runs the loader on the first call only, so every test shares one handle, and
  // a failed load is remembered too.
  static const vel_browser_api* api = [] {
    void* handle = dlopen(VEL_BROWSER_MODULE, RTLD_NOW | RTLD_LOCAL);
    // The cast fixes the lambda's return type. A bare nullptr would deduce another type than the
    // last return and not compile.
    if (handle == nullptr) return static_cast<const vel_browser_api*>(nullptr);
    auto entry = reinterpret_cast<const vel_browser_api* (*)()>(dlsym(handle, "vel_browser_module"));
    return entry != nullptr ? entry() : nullptr;
  }();
  return api;
}

// An array, not a pointer, so that sizeof counts its characters plus the ending zero. The
// characters are ones a URL query takes without escaping.
const char kToken[] = "t0ken-of.the_test~";

// What the server says on err, read back while it runs.
class ErrText {
 public:
  // The temporary file has no name to clean up and vanishes when closed.
  ErrText() : file_(std::tmpfile()) {}
  ~ErrText() { std::fclose(file_); }
  std::FILE* file() const { return file_; }
  // Flushes the stream first, or text still in its buffer would be missed. pread takes its own
  // offset and leaves the shared file position alone, so the server's next write still lands at
  // the end.
  std::string text() const {
    std::fflush(file_);
    std::string all;
    char chunk[4096];
    ssize_t n;
    for (off_t at = 0; (n = pread(fileno(file_), chunk, sizeof chunk, at)) > 0; at += n) all.append(chunk, n);
    return all;
  }
  int count(const std::string& what) const {
    const std::string all = text();
    int n = 0;
    for (size_t at = all.find(what); at != std::string::npos; at = all.find(what, at + 1)) ++n;
    return n;
  }

 private:
  std::FILE* file_;
};

// The temporary stream is destroyed at the end of the statement, which flushes and closes the file
// before the caller goes on.
void write_file(const std::filesystem::path& path, const std::string& text) { std::ofstream(path) << text; }

// What a test may vary in the server's configuration. With xterm false the server gets a null
// xterm directory although the files exist on disk.
struct Options {
  int stuck_ms = 0;
  bool xterm = true;
};

// One running server with its files. If the start fails b stays null, so each test asserts on b
// first and prints err as the reason. The server holds a pointer to this object as its wake
// context, so a Server must stay where it was built.
class Server {
 public:
  explicit Server(Options options = {}) : api(module_api()) {
    // The process id separates test programs running side by side, the counter separates servers
    // within one program.
    dir_ = std::filesystem::temp_directory_path() /
           ("vel-browser-" + std::to_string(getpid()) + "-" + std::to_string(next_dir_++));
    std::filesystem::create_directories(dir_ / "page");
    std::filesystem::create_directories(dir_ / "xterm");
    write_file(dir_ / "page" / "index.html", "<!doctype html><title>vel</title>\n");
    write_file(dir_ / "page" / "page.js", "// the page\n");
    write_file(dir_ / "page" / "page.css", "body {}\n");
    write_file(dir_ / "xterm" / "xterm.js", "// xterm\n");
    write_file(dir_ / "xterm" / "xterm.css", ".xterm {}\n");
    // Kept as members because the configuration only points at their characters. Temporaries would
    // be gone by the end of the statement.
    page_dir_ = (dir_ / "page").string();
    xterm_dir_ = (dir_ / "xterm").string();
    vel_browser_config config{};
    config.address = "127.0.0.1";
    // Port 0 lets the system choose a free one, and start() reports it through the member port,
    // which clients then use.
    config.port = 0;
    config.token = kToken;
    config.page_dir = page_dir_.c_str();
    config.xterm_dir = options.xterm ? xterm_dir_.c_str() : nullptr;
    // A lambda without captures converts to the plain function pointer the C interface needs, and
    // the context brings the object back.
    config.wake = [](void* self) { static_cast<Server*>(self)->on_wake(); };
    config.context = this;
    config.err = err.file();
    config.stuck_ms = options.stuck_ms;
    if (api != nullptr) b = api->start(&config, &port);
  }
  // The server is stopped first, while its files, the err stream and the wake counters still
  // exist. Members are destroyed only after this body ends.
  ~Server() {
    stop();
    std::filesystem::remove_all(dir_);
  }
  // Clearing b makes a second call harmless, so a test may stop the server itself and leave the
  // destructor nothing to do.
  void stop(int wait_ms = 1000) {
    if (b != nullptr) api->stop(b, wait_ms);
    b = nullptr;
  }
  std::filesystem::path dir() const { return dir_; }

  // The next message a page sent, or "" with page 0 when none comes.
  std::pair<unsigned, std::string> next() {
    char text[VEL_PAGE_MESSAGE_MAX];
    unsigned page = 0;
    int n = -1;
    // next_message gives the length, or a negative number while the queue is empty, so this polls.
    // An empty message has length 0 and counts as one.
    wait_until([&] { return (n = api->next_message(b, &page, text, sizeof text)) >= 0; });
    // Built from the length, since a message of the full VEL_PAGE_MESSAGE_MAX bytes leaves no room
    // in text for an ending zero.
    return n >= 0 ? std::make_pair(page, std::string(text, n)) : std::make_pair(0u, std::string());
  }
  void on_wake() {
    // Calls into the server, as the program's wake may: under the server's
    // own lock they would never return.
    if (b_for_wake.load() != nullptr) api->pages(b_for_wake.load());
    ++wakes;
  }

  const vel_browser_api* api;
  ErrText err;
  vel_browser* b = nullptr;
  // Separate from b because b is assigned only when start() returns, while a wake may come on
  // another thread. It stays null, and on_wake then only counts, unless a test sets it.
  std::atomic<vel_browser*> b_for_wake{nullptr};
  int port = 0;
  std::atomic<int> wakes{0};

 private:
  static inline int next_dir_ = 0;
  std::filesystem::path dir_;
  std::string page_dir_, xterm_dir_;
};

// A status of 0 means that the connection was never made.
struct Reply {
  unsigned status = 0;
  std::string body;
  http::fields headers;
};

// Sends one GET on a connection of its own and waits for the whole answer. The deadline is set
// once, so connecting, writing and reading share the ten seconds.
Reply get(int port, const std::string& target, const std::vector<std::pair<http::field, std::string>>& headers = {}) {
  net::io_context io;
  beast::tcp_stream stream(io);
  stream.expires_after(10s);
  Reply reply;
  beast::error_code failed;
  stream.async_connect(tcp::endpoint(net::ip::make_address("127.0.0.1"), static_cast<unsigned short>(port)),
                       [&](beast::error_code e) { failed = e; });
  io.run();
  if (failed) return reply;
  http::request<http::empty_body> request{http::verb::get, target, 11};
  request.set(http::field::host, "127.0.0.1:" + std::to_string(port));
  for (const auto& [name, value] : headers) request.set(name, value);
  http::response<http::string_body> response;
  beast::flat_buffer buffer;
  // A context that ran out of work counts as stopped, and without the restart the next run() would
  // return at once with nothing sent.
  io.restart();
  // The read is started from the write's handler, so one run() carries the exchange through both
  // steps.
  http::async_write(stream, request, [&](beast::error_code e, size_t) {
    if (!e) http::async_read(stream, buffer, response, [&](beast::error_code, size_t) {});
  });
  io.run();
  reply.status = response.result_int();
  reply.body = response.body();
  // insert keeps repeated fields where set would replace them, so counting a header, as the cookie
  // tests do, sees every one sent.
  for (const auto& field : response) reply.headers.insert(field.name_string(), field.value());
  return reply;
}

std::string with_token(const std::string& path) { return path + "?token=" + kToken; }

struct Message {
  bool binary = false;
  std::string bytes;
};

// A page's socket, each wait bounded.
class Page {
 public:
  // The defaults make a handshake the server accepts, so a test names only the field it spoils. An
  // empty origin or cookie leaves that header out altogether.
  struct Handshake {
    std::string host;  // "" for 127.0.0.1:PORT
    std::string origin = "same";
    std::string target = "/ws?token=" + std::string(kToken);
    std::string cookie;
    int receive_buffer = 0;  // bytes, or 0 for the system's
  };

  Page(int port, Handshake h) : ws_(io_) {
    const std::string host = h.host.empty() ? "127.0.0.1:" + std::to_string(port) : h.host;
    const std::string origin = h.origin == "same" ? "http://" + host : h.origin;
    tcp::socket& socket = beast::get_lowest_layer(ws_);
    socket.open(tcp::v4());
    // Set between open and connect, because TCP settles how large a window it can offer while
    // connecting.
    if (h.receive_buffer > 0) socket.set_option(net::socket_base::receive_buffer_size(h.receive_buffer));
    socket.connect(tcp::endpoint(net::ip::make_address("127.0.0.1"), static_cast<unsigned short>(port)));
    // 64 MiB, well over the 8 MiB of big_frame, so the client's own limit stays out of the way.
    ws_.read_message_max(64u << 20);
    // The decorator runs later, during the handshake, so it holds its own copies of the strings.
    ws_.set_option(websocket::stream_base::decorator([origin, cookie = h.cookie](websocket::request_type& r) {
      if (!origin.empty()) r.set(http::field::origin, origin);
      if (!cookie.empty()) r.set(http::field::cookie, cookie);
      r.set(http::field::sec_websocket_protocol, "vel");
    }));
    beast::error_code e;
    ws_.async_handshake(response_, host, h.target, [&](beast::error_code got) { e = got; });
    // A refusal counts as not opened, but response_ still holds the server's answer, from which
    // tests read the status.
    opened_ = run(10s) && !e;
  }
  explicit Page(int port) : Page(port, Handshake{}) {}

  bool opened() const { return opened_; }
  const websocket::response_type& response() const { return response_; }

  // The next message, or false when none came within the time or the
  // socket closed (closed() then says so).
  bool read(Message& m, std::chrono::milliseconds within = 10s) {
    beast::flat_buffer buffer;
    beast::error_code e;
    bool done = false;
    ws_.async_read(buffer, [&](beast::error_code got, size_t) {
      e = got;
      done = true;
    });
    // A wait that timed out has closed the socket in run(), so this page cannot be used to try
    // again.
    if (!run(within)) return false;
    if (e) {
      closed_ = true;
      return false;
    }
    m.binary = ws_.got_binary();
    m.bytes = beast::buffers_to_string(buffer.data());
    return done;
  }
  // For tests that expect a message. A failure is recorded without ending the test, and the empty
  // Message then fails the comparison that follows.
  Message read() {
    Message m;
    EXPECT_TRUE(read(m)) << "no message";
    return m;
  }
  // Reads until the socket closes; false when it stays open.
  bool closes(std::chrono::milliseconds within = 10s) {
    Message m;
    const auto deadline = std::chrono::steady_clock::now() + within;
    while (!closed_ && std::chrono::steady_clock::now() < deadline) {
      if (!read(m, std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now())))
        break;
    }
    return closed_;
  }
  // The code from the server's close frame, so it is meaningful only once the socket was read to
  // its close.
  int close_code() const { return ws_.reason().code; }

  bool send(const std::string& text) {
    beast::error_code e;
    ws_.async_write(net::buffer(text), [&](beast::error_code got, size_t) { e = got; });
    return run(10s) && !e;
  }
  // From here on a message longer than the given size leaves as several WebSocket frames. With
  // 100, a message of 1024 bytes takes about ten.
  void fragment(size_t bytes) {
    ws_.auto_fragment(true);
    ws_.write_buffer_bytes(bytes);
  }
  void close() {
    beast::error_code e;
    ws_.async_close(websocket::close_code::normal, [&](beast::error_code got) { e = got; });
    run(10s);
  }

 private:
  // Runs what was started until it ends or the time is up; then abandons it.
  bool run(std::chrono::milliseconds within) {
    io_.restart();
    io_.run_for(within);
    // Stopped means the work ran out, so the operation ended. If the time ran out first the
    // context is not stopped.
    if (io_.stopped()) return true;
    beast::error_code ignored;
    beast::get_lowest_layer(ws_).close(ignored);
    io_.restart();
    io_.run();
    closed_ = true;
    return false;
  }

  net::io_context io_;
  websocket::stream<tcp::socket> ws_;
  websocket::response_type response_;
  bool opened_ = false;
  bool closed_ = false;
};

// Builds a frame as the pages receive it: 'F', a flag byte, the sequence number in four bytes with
// the lowest first, then the picture. Sequence number 258 becomes 2, 1, 0, 0. The filling depends
// on the number alone, so a key and a delta of one number and size differ just in the flag byte.
std::string frame(char kind, uint32_t seq, size_t size = 16) {
  std::string f(1 + 1 + 4 + size, '\0');
  f[0] = 'F';
  f[1] = kind == 'K' ? VEL_PAGE_FRAME_WHOLE : 0;
  for (int i = 0; i < 4; ++i) f[2 + i] = static_cast<char>(seq >> (8 * i));
  for (size_t i = 6; i < f.size(); ++i) f[i] = static_cast<char>(seq * 31 + i);
  return f;
}

// A frame too large for the socket's buffers, so that its page is not
// writable again until it reads.
std::string big_frame(char kind, uint32_t seq) {
  // Size 0 gives the six header bytes alone. Growing the string to 8 MiB keeps them, and the loop
  // fills the rest from a generator seeded by the number, so the same call gives the same frame.
  std::string f = frame(kind, seq, 0);
  std::mt19937 random(seq);
  f.resize(8u << 20);
  for (size_t i = 6; i < f.size(); ++i) f[i] = static_cast<char>(random());
  return f;
}

// Gives 0 for anything that is not a frame, which no test mistakes for a real one as they number
// frames from 1.
uint32_t seq_of(const Message& m) {
  if (m.bytes.size() < 6 || m.bytes[0] != 'F') return 0;
  uint32_t seq = 0;
  // Through unsigned char first: a byte of 128 or more may be a negative char, and widening it
  // would set the higher bits as well.
  for (int i = 0; i < 4; ++i) seq |= static_cast<uint32_t>(static_cast<unsigned char>(m.bytes[2 + i])) << (8 * i);
  return seq;
}
char kind_of(const Message& m) { return (m.bytes[1] & VEL_PAGE_FRAME_WHOLE) ? 'K' : 'D'; }

// A null delta or key is passed as a null pointer with size 0, meaning that this frame has none of
// that kind.
void publish(Server& s, uint32_t seq, const std::string* delta, const std::string* key) {
  s.api->publish_frame(s.b, seq, delta ? reinterpret_cast<const unsigned char*>(delta->data()) : nullptr,
                       delta ? delta->size() : 0, key ? reinterpret_cast<const unsigned char*>(key->data()) : nullptr,
                       key ? key->size() : 0);
}

class BrowserServerTest : public ::testing::Test {
 protected:
  // A fatal failure here keeps the test body from running, so no test calls through a missing
  // table or one of another layout.
  void SetUp() override {
    ASSERT_NE(module_api(), nullptr) << dlerror();
    ASSERT_EQ(module_api()->abi, VEL_BROWSER_ABI);
  }
};

// ---- HTTP

TEST_F(BrowserServerTest, WithoutTheTokenEveryPathIsRefusedWithAnEmptyBody) {
  Server s;
  ASSERT_NE(s.b, nullptr) << s.err.text();
  // A real offer behind /download/1, so that its refusal is due to the token and not to a missing
  // file.
  s.api->offer(s.b, 1, "a.txt", (s.dir() / "page" / "page.js").c_str());
  const char* paths[] = {"/", "/page.js", "/page.css", "/xterm.js", "/xterm.css", "/download/1", "/ws", "/nothing"};
  // The third query is the token with a character too many. The fourth is one short: sizeof is 19,
  // and 19 - 2 takes 17 of its 18 characters. A comparison by prefix would let one of them
  // through. The last has the right value under the wrong cookie name.
  const std::vector<std::pair<std::string, std::vector<std::pair<http::field, std::string>>>> asks = {
      {"", {}},
      {"?token=wrong", {}},
      {"?token=" + std::string(kToken) + "x", {}},
      {"?token=" + std::string(kToken, sizeof kToken - 2), {}},
      {"", {{http::field::cookie, "vel_token=wrong"}}},
      {"", {{http::field::cookie, std::string("other=") + kToken}}},
  };
  for (const char* path : paths) {
    // Eight paths by six ways of asking make 48 requests. The unknown path gets 403 like the rest,
    // so the answer does not tell which paths exist.
    for (const auto& [query, headers] : asks) {
      const Reply r = get(s.port, path + query, headers);
      EXPECT_EQ(r.status, 403u) << path << query;
      EXPECT_EQ(r.body, "") << path << query;
      EXPECT_EQ(r.headers.count(http::field::set_cookie), 0u) << path << query;
    }
  }
}

TEST_F(BrowserServerTest, ThePageIsServedWithItsTypesUncachedAndSetsTheCookie) {
  Server s;
  ASSERT_NE(s.b, nullptr) << s.err.text();
  // The bodies are those Server writes to disk, so each path is checked to give its own file and
  // type.
  const struct {
    const char* path;
    const char* body;
    const char* type;
  } files[] = {
      {"/", "<!doctype html><title>vel</title>\n", "text/html; charset=utf-8"},
      {"/page.js", "// the page\n", "text/javascript; charset=utf-8"},
      {"/page.css", "body {}\n", "text/css; charset=utf-8"},
      {"/xterm.js", "// xterm\n", "text/javascript; charset=utf-8"},
      {"/xterm.css", ".xterm {}\n", "text/css; charset=utf-8"},
  };
  for (const auto& f : files) {
    const Reply r = get(s.port, with_token(f.path));
    EXPECT_EQ(r.status, 200u) << f.path;
    EXPECT_EQ(r.body, f.body) << f.path;
    EXPECT_EQ(r.headers[http::field::content_type], f.type) << f.path;
    EXPECT_EQ(r.headers[http::field::cache_control], "no-store") << f.path;
    // The cookie comes with the page itself.
    const std::string cookie = std::string(r.headers[http::field::set_cookie]);
    if (std::string(f.path) == "/") {
      EXPECT_EQ(cookie, std::string("vel_token=") + kToken + "; HttpOnly; SameSite=Strict; Path=/");
    } else {
      EXPECT_EQ(cookie, "") << f.path;
    }
    // The cookie alone lets in, among others.
    const Reply by_cookie = get(s.port, f.path,
                                {{http::field::cookie, std::string("a=b; vel_token=") + kToken + "; c=d"}});
    // The cookie stood between two others in the header, so it has to be found by name and not by
    // position.
    EXPECT_EQ(by_cookie.status, 200u) << f.path;
    EXPECT_EQ(by_cookie.body, f.body) << f.path;
    EXPECT_EQ(by_cookie.headers.count(http::field::set_cookie), 0u) << f.path;
  }
  // With the token an unknown path is 404 where it was 403 without. The page answers to / only,
  // not to its file name.
  EXPECT_EQ(get(s.port, with_token("/nothing")).status, 404u);
  EXPECT_EQ(get(s.port, with_token("/index.html")).status, 404u);
}

TEST_F(BrowserServerTest, WithoutXtermItsFilesAreNotFound) {
  Server s({.xterm = false});
  ASSERT_NE(s.b, nullptr) << s.err.text();
  for (const char* path : {"/xterm.js", "/xterm.css"}) {
    const Reply r = get(s.port, with_token(path));
    EXPECT_EQ(r.status, 404u) << path;
    EXPECT_EQ(r.body, "") << path;
  }
  EXPECT_EQ(get(s.port, with_token("/")).status, 200u);
}

TEST_F(BrowserServerTest, DownloadsAreTheOfferedFilesUnderTheirNames) {
  Server s;
  ASSERT_NE(s.b, nullptr) << s.err.text();
  const auto pdf = s.dir() / "out.pdf";
  write_file(pdf, "%PDF-1.4 a drawing\n");
  const auto lines = s.dir() / "lines";
  write_file(lines, "line 1\n");
  s.api->offer(s.b, 0, "house plan.pdf", pdf.c_str());
  // Offered under a name with a two-byte letter and a quote, while the file on disk is plainly
  // called lines. The headers below must follow the offered name.
  s.api->offer(s.b, 7, "s\xc3\xa9\"ance.txt", lines.c_str());
  Reply r = get(s.port, with_token("/download/0"));
  EXPECT_EQ(r.status, 200u);
  EXPECT_EQ(r.body, "%PDF-1.4 a drawing\n");
  EXPECT_EQ(r.headers[http::field::content_type], "application/pdf");
  EXPECT_EQ(r.headers[http::field::content_disposition],
            "attachment; filename=\"house plan.pdf\"; filename*=UTF-8''house%20plan.pdf");
  EXPECT_EQ(r.headers[http::field::cache_control], "no-store");
  r = get(s.port, with_token("/download/7"));
  EXPECT_EQ(r.body, "line 1\n");
  EXPECT_EQ(r.headers[http::field::content_type], "text/plain; charset=utf-8");
  // The plain form replaces each awkward byte by an underscore: two for the accented letter and
  // one for the quote, hence three. The second form keeps them percent-encoded as %C3%A9%22.
  EXPECT_EQ(r.headers[http::field::content_disposition],
            "attachment; filename=\"s___ance.txt\"; filename*=UTF-8''s%C3%A9%22ance.txt");
  // Read when asked for: what the file holds then.
  write_file(lines, "line 1\nline 2\n");
  EXPECT_EQ(get(s.port, with_token("/download/7")).body, "line 1\nline 2\n");
  // Offering null for an id withdraws it, so the 7 that worked above is now among the paths not
  // found.
  s.api->offer(s.b, 7, nullptr, nullptr);
  for (const char* path : {"/download/7", "/download/3", "/download/8", "/download/-1", "/download/01", "/download/"}) {
    r = get(s.port, with_token(path));
    EXPECT_EQ(r.status, 404u) << path;
    EXPECT_EQ(r.body, "") << path;
  }
}

// ---- The upgrade

TEST_F(BrowserServerTest, TheSocketIsRefusedToOtherOriginsHostsAndWithoutTheToken) {
  Server s;
  ASSERT_NE(s.b, nullptr) << s.err.text();
  const std::string here = "127.0.0.1:" + std::to_string(s.port);
  // Each case departs from a good handshake in one respect. The host that is not loopback comes
  // with a matching origin, so comparing the two would not refuse it. The last has the right
  // token, hence 404 and not 403.
  const struct {
    const char* what;
    Page::Handshake h;
    unsigned status;
  } refused[] = {
      {"no token", {.target = "/ws"}, 403},
      {"wrong token", {.target = "/ws?token=nope"}, 403},
      {"foreign origin", {.origin = "http://elsewhere.example"}, 403},
      {"origin on another port", {.origin = "http://127.0.0.1:1"}, 403},
      {"https origin", {.origin = "https://" + here}, 403},
      {"no origin", {.origin = ""}, 403},
      {"a name that is not loopback", {.host = "rebound.example:" + std::to_string(s.port)}, 403},
      {"another path", {.target = "/socket?token=" + std::string(kToken)}, 404},
  };
  for (const auto& r : refused) {
    Page page(s.port, r.h);
    EXPECT_FALSE(page.opened()) << r.what;
    EXPECT_EQ(page.response().result_int(), r.status) << r.what;
    EXPECT_EQ(page.response().body(), "") << r.what;
  }
  // The cookie serves in place of the query, and the host name is matched without regard to case
  // or a missing port.
  const struct {
    const char* what;
    Page::Handshake h;
  } accepted[] = {
      {"query", {}},
      {"cookie", {.target = "/ws", .cookie = std::string("vel_token=") + kToken}},
      {"localhost", {.host = "localhost:" + std::to_string(s.port)}},
      {"localhost without a port", {.host = "LOCALHOST"}},
  };
  for (const auto& a : accepted) {
    Page page(s.port, a.h);
    EXPECT_TRUE(page.opened()) << a.what;
    EXPECT_EQ(page.response().result_int(), 101u) << a.what;
  }
}

// ---- Frames, state and console to the pages

TEST_F(BrowserServerTest, ASlowPageGetsTheLatestKeyAndAPageThatKeepsUpEachDelta) {
  Server s;
  ASSERT_NE(s.b, nullptr) << s.err.text();
  Page quick(s.port);
  Page slow(s.port, {.receive_buffer = 4096});
  ASSERT_TRUE(quick.opened() && slow.opened());
  // A client may see its handshake done before the server counts the page. Waiting makes sure that
  // both are there when the first frame is published.
  ASSERT_TRUE(wait_until([&] { return s.api->pages(s.b) == 2; }));
  const std::string first = big_frame('K', 1);
  publish(s, 1, nullptr, &first);
  Message m = quick.read();
  EXPECT_EQ(seq_of(m), 1u);
  EXPECT_EQ(m.bytes.size(), first.size());
  // Each number is published with both forms. The quick page holds the number before and is due
  // the delta. The slow one is still taking in frame 1, so 2 to 9 pass it by.
  for (uint32_t seq = 2; seq <= 10; ++seq) {
    const std::string delta = frame('D', seq), key = frame('K', seq);
    publish(s, seq, &delta, &key);
    m = quick.read();
    EXPECT_EQ(seq_of(m), seq);
    EXPECT_EQ(kind_of(m), 'D');
    EXPECT_EQ(m.bytes, delta);
  }
  // The slow page, still taking in the first, then the latest whole.
  m = slow.read();
  EXPECT_EQ(m.bytes, first);
  // Delta 10 would be no use to a page that never had 9, so it must be given the whole frame.
  m = slow.read();
  EXPECT_EQ(seq_of(m), 10u);
  EXPECT_EQ(kind_of(m), 'K');
  EXPECT_EQ(m.bytes, frame('K', 10));
  // From there each delta, to both.
  const std::string delta = frame('D', 11);
  // Published without a key: the slow page now holds 10 and can apply it, so nobody wants a key.
  publish(s, 11, &delta, nullptr);
  EXPECT_EQ(slow.read().bytes, delta);
  EXPECT_EQ(quick.read().bytes, delta);
  EXPECT_FALSE(s.api->wants_key(s.b));
}

TEST_F(BrowserServerTest, APageThatCannotTakeTheDeltaWantsAKeyAndWakes) {
  Server s;
  ASSERT_NE(s.b, nullptr) << s.err.text();
  // The latest frame will be 2, but the only whole one is 1, so a page that joins then has nothing
  // it can start from.
  const std::string key1 = frame('K', 1), delta2 = frame('D', 2), key2 = frame('K', 2);
  publish(s, 1, nullptr, &key1);
  publish(s, 2, &delta2, nullptr);
  EXPECT_FALSE(s.api->wants_key(s.b));  // no page yet
  Page page(s.port);
  ASSERT_TRUE(page.opened());
  // The wake is how the program learns that it should ask wants_key and make a whole frame.
  ASSERT_TRUE(wait_until([&] { return s.wakes > 0; }));
  EXPECT_TRUE(s.api->wants_key(s.b));
  // A key for the same seq answers it, the delta kept for others.
  publish(s, 2, nullptr, &key2);
  EXPECT_EQ(page.read().bytes, key2);
  EXPECT_FALSE(s.api->wants_key(s.b));
  const std::string delta3 = frame('D', 3);
  publish(s, 3, &delta3, nullptr);
  EXPECT_EQ(page.read().bytes, delta3);
  // A page that comes when the latest has a key is sent it without a wake.
  const std::string key3 = frame('K', 3);
  publish(s, 3, nullptr, &key3);
  // Taken before the page connects, so that a wake caused by its arrival would show in the
  // comparison below.
  const int wakes = s.wakes;
  Page later(s.port);
  EXPECT_EQ(later.read().bytes, key3);
  EXPECT_EQ(s.wakes, wakes);
  EXPECT_FALSE(s.api->wants_key(s.b));
}

TEST_F(BrowserServerTest, ANewPageIsSentTheLatestStateThenTheConsoleThenTheFrame) {
  Server s;
  ASSERT_NE(s.b, nullptr) << s.err.text();
  const std::string key = frame('K', 1);
  // Published in the reverse of the order in which the page must receive them, so the server's
  // order is tested and not that of the calls.
  publish(s, 1, nullptr, &key);
  s.api->console_output(s.b, "vel> ", 5);
  // Two states in a row before any page exists. The page's first message must be the second state,
  // with no trace of the first.
  const std::string older = R"({"status": "old"})", state = R"({"status": "vel: locator"})";
  s.api->publish_state(s.b, older.data(), older.size());
  s.api->publish_state(s.b, state.data(), state.size());
  Page page(s.port);
  Message m = page.read();
  EXPECT_FALSE(m.binary);
  EXPECT_EQ(m.bytes, state);
  m = page.read();
  EXPECT_TRUE(m.binary);
  EXPECT_EQ(m.bytes, "Rvel> ");
  EXPECT_EQ(page.read().bytes, key);
  const std::string next = R"({"status": "vel: next"})";
  s.api->publish_state(s.b, next.data(), next.size());
  m = page.read();
  EXPECT_EQ(m.bytes, next);
}

// Console output as a page's terminal shows it: 'T' appends, 'R' starts afresh.
struct Console {
  std::string shown;
  int afresh = 0;
  // Returns nothing because the fatal assertions need a void function. They leave only this
  // method, so the loops calling it also ask HasFatalFailure().
  void take(const Message& m) {
    ASSERT_TRUE(m.binary);
    ASSERT_FALSE(m.bytes.empty());
    // One byte for the kind, then up to 64 KiB of text afresh. An appended piece is held to 16 KiB
    // below.
    ASSERT_LE(m.bytes.size(), 1u + 64 * 1024);
    if (m.bytes[0] == 'R') {
      shown = m.bytes.substr(1);
      ++afresh;
    } else {
      ASSERT_EQ(m.bytes[0], 'T');
      ASSERT_LE(m.bytes.size(), 1u + 16 * 1024);
      shown += m.bytes.substr(1);
    }
  }
};

// Letters whose pattern repeats only every 1261 bytes (97 x 13): the steps of 7 come to 13 more
// modulo 26, and i / 97 adds the other 13. Blocks of 4096 or 16384 bytes are no multiple of that,
// so a lost or doubled one shows. The seed shifts the letters.
std::string console_bytes(size_t n, unsigned seed) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>('a' + (i * 7 + seed + i / 97) % 26);
  return s;
}

TEST_F(BrowserServerTest, ConsoleOutputArrivesInOrderAndANewPageGetsTheTail) {
  Server s;
  ASSERT_NE(s.b, nullptr) << s.err.text();
  Page page(s.port);
  ASSERT_TRUE(wait_until([&] { return s.api->pages(s.b) == 1; }));
  const std::string all = console_bytes(200 * 1024, 1);
  Console console;
  // In pieces the page keeps up with, each more than one message holds.
  const size_t piece = 40 * 1024;
  // 200 KiB in steps of 40 KiB makes five rounds. Each is read to its end before the next is
  // written, so the page never falls behind the tail.
  for (size_t at = 0; at < all.size() && !HasFatalFailure(); at += piece) {
    const size_t n = std::min(piece, all.size() - at);
    s.api->console_output(s.b, all.data() + at, n);
    while (console.shown.size() < at + n && !HasFatalFailure()) console.take(page.read());
  }
  // Afresh only at first, as every new page.
  EXPECT_EQ(console.afresh, 1);
  // Compared inside EXPECT_TRUE, as EXPECT_EQ would print both 200 KiB strings on a mismatch.
  EXPECT_TRUE(console.shown == all);
  // A new page: the last 64 KiB, afresh.
  Page later(s.port);
  Console tail;
  tail.take(later.read());
  EXPECT_EQ(tail.afresh, 1);
  EXPECT_TRUE(tail.shown == all.substr(all.size() - 64 * 1024));
  // More than a tail at once keeps its end.
  const std::string huge = console_bytes(100 * 1024, 2);
  // 100 KiB in one call is more than the 64 KiB kept, so its first 36 KiB must be dropped along
  // with all the earlier text.
  s.api->console_output(s.b, huge.data(), huge.size());
  Page last(s.port);
  tail = Console{};
  tail.take(last.read());
  EXPECT_TRUE(tail.shown == huge.substr(huge.size() - 64 * 1024));
}

TEST_F(BrowserServerTest, APageFarBehindTheConsoleIsSentTheTailAfresh) {
  Server s;
  ASSERT_NE(s.b, nullptr) << s.err.text();
  Page slow(s.port, {.receive_buffer = 4096});
  ASSERT_TRUE(wait_until([&] { return s.api->pages(s.b) == 1; }));
  // Holds its socket's buffers while the console runs on.
  const std::string key = big_frame('K', 1);
  publish(s, 1, nullptr, &key);
  const std::string all = console_bytes(1 << 20, 3);
  // 1 MiB in 256 writes, sixteen times what the tail holds, while the page reads nothing.
  for (size_t at = 0; at < all.size(); at += 4096) s.api->console_output(s.b, all.data() + at, 4096);
  // The key and the console's first bytes may come in either order, as the
  // server's thread saw them; what matters is where the console ends.
  Console console;
  bool key_seen = false;
  // True once what is shown is at least a full tail and ends exactly where the output ended. How
  // much more than the tail it holds is left open.
  const auto at_the_tail = [&] {
    return console.shown.size() >= 64 * 1024 && console.shown == all.substr(all.size() - console.shown.size());
  };
  while (!(key_seen && at_the_tail()) && !HasFatalFailure()) {
    const Message m = slow.read();
    if (!m.bytes.empty() && m.bytes[0] == 'F') {
      EXPECT_EQ(m.bytes, key);
      key_seen = true;
    } else {
      console.take(m);
    }
  }
  EXPECT_GE(console.afresh, 1);
  // Had everything been queued for the page, it would show the full 1 MiB.
  EXPECT_LT(console.shown.size(), all.size()) << "what fell out of the tail is not sent";
}

// ---- What the pages send

TEST_F(BrowserServerTest, MessagesComeInOrderAndAMoveNotReadIsReplacedByTheNext) {
  Server s;
  ASSERT_NE(s.b, nullptr) << s.err.text();
  // Makes each wake call back into the server, so a wake made under the server's lock would hang
  // here.
  s.b_for_wake = s.b;
  Page one(s.port), two(s.port);
  // The nine messages leave six in the queue: m 2 2 replaces m 1 1, m 4 4 replaces m 3 3 and m 6 6
  // replaces m 5 5. A move does not reach past the click, key or line between, or the pointer
  // would be in the wrong place for it.
  const char* sent[] = {"m 1 1", "m 2 2", "p 1 2 2 0", "m 3 3", "m 4 4", "k 13 0", "l a line", "m 5 5", "m 6 6"};
  for (const char* text : sent) ASSERT_TRUE(one.send(text));
  // A replaced move wakes the program too, so the count is of messages received. Waiting fixes the
  // order between two sockets, which would otherwise be open.
  ASSERT_TRUE(wait_until([&] { return s.wakes >= 9; }));
  ASSERT_TRUE(two.send("m 9 9"));
  ASSERT_TRUE(wait_until([&] { return s.wakes >= 10; }));
  ASSERT_TRUE(one.send("m 7 7"));
  ASSERT_TRUE(wait_until([&] { return s.wakes >= 11; }));
  // m 7 7 came after m 9 9 but takes the place of m 6 6, the same page's unread move. Another
  // page's move in between does not prevent that.
  const char* expected[] = {"m 2 2", "p 1 2 2 0", "m 4 4", "k 13 0", "l a line", "m 7 7", "m 9 9"};
  // Page numbers are not known beforehand: the first one seen stands for page one, and 0 means
  // none seen yet.
  unsigned first_page = 0;
  for (const char* text : expected) {
    const auto [page, got] = s.next();
    EXPECT_EQ(got, text);
    if (got == "m 9 9") {
      EXPECT_NE(page, first_page);
    } else if (first_page == 0) {
      first_page = page;
    } else {
      EXPECT_EQ(page, first_page) << got;
    }
  }
  char buffer[8];
  unsigned page = 0;
  EXPECT_EQ(s.api->next_message(s.b, &page, buffer, sizeof buffer), -1);
  // A move after its last one was read is queued anew.
  ASSERT_TRUE(one.send("m 8 8"));
  EXPECT_EQ(s.next().second, "m 8 8");
}

TEST_F(BrowserServerTest, AFragmentedMessageArrivesWhole) {
  Server s;
  ASSERT_NE(s.b, nullptr) << s.err.text();
  Page page(s.port);
  page.fragment(100);
  // Two bytes and VEL_PAGE_MESSAGE_MAX - 2 more make the longest message allowed, so this also
  // fixes the limit as inclusive.
  const std::string line = "l " + std::string(VEL_PAGE_MESSAGE_MAX - 2, 'x');
  ASSERT_TRUE(page.send(line));
  EXPECT_EQ(s.next().second, line);
  EXPECT_EQ(s.err.text(), "");
}

TEST_F(BrowserServerTest, OversizeAndFloodingPagesAreClosedAndSaidOnce) {
  Server s;
  ASSERT_NE(s.b, nullptr) << s.err.text();
  // One byte over the limit.
  const std::string over(VEL_PAGE_MESSAGE_MAX + 1, 'x');
  for (int i = 0; i < 2; ++i) {
    Page page(s.port);
    // The second page sends it in fragments, each well under the limit, so the limit must hold for
    // the message put together.
    if (i == 1) page.fragment(100);
    ASSERT_TRUE(page.send(over));
    EXPECT_TRUE(page.closes());
    // 1009 is the WebSocket code for a message too big.
    EXPECT_EQ(page.close_code(), 1009);
  }
  // Two pages were closed for this but it is said once, so a misbehaving page cannot fill the
  // diagnostics.
  EXPECT_EQ(s.err.count("vel: a page sent a message over 1024 bytes; its connection is closed\n"), 1) << s.err.text();
  for (int i = 0; i < 2; ++i) {
    Page page(s.port);
    // Stops early when a send fails, as the server may have closed the connection by then. These
    // are moves that replace one another in the queue, yet each counts towards the rate.
    for (int n = 0; n < 2 * VEL_PAGE_MESSAGE_BURST && page.send("m 1 1"); ++n) {
    }
    // Its close may come as a reset, the page still sending.
    EXPECT_TRUE(page.closes());
  }
  EXPECT_EQ(s.err.count("vel: a page sent more than 200 messages a second; its connection is closed\n"), 1)
      << s.err.text();
  EXPECT_TRUE(wait_until([&] { return s.api->pages(s.b) == 0; }));
}

TEST_F(BrowserServerTest, AFullQueueHoldsThePageBackAndLosesNothing) {
  Server s;
  ASSERT_NE(s.b, nullptr) << s.err.text();
  Page page(s.port);
  // More than the queue holds, within the rate.
  const int count = 560;
  for (int n = 0; n < count; ++n) {
    // Numbered keys, since moves would replace one another and neither fill the queue nor show a
    // loss.
    ASSERT_TRUE(page.send("k " + std::to_string(n) + " 0"));
    // The burst at once, then under the rate.
    if (n >= VEL_PAGE_MESSAGE_BURST - 10) std::this_thread::sleep_for(6ms);
  }
  // Nothing is read until 512 have come in. The 48 beyond those must follow, in order, once
  // reading makes room.
  ASSERT_TRUE(wait_until([&] { return s.wakes >= 512; }));
  for (int n = 0; n < count; ++n) {
    const auto [id, text] = s.next();
    ASSERT_EQ(text, "k " + std::to_string(n) + " 0");
  }
  EXPECT_EQ(s.err.text(), "");
  EXPECT_EQ(s.api->pages(s.b), 1);
}

TEST_F(BrowserServerTest, DropClosesThatPageOnly) {
  Server s;
  ASSERT_NE(s.b, nullptr) << s.err.text();
  Page bad(s.port), good(s.port);
  // Sent only to learn the page's number, which comes with the message. Text that is no known
  // request is handed on as it is.
  ASSERT_TRUE(bad.send("x"));
  const unsigned id = s.next().first;
  s.api->drop(s.b, id);
  EXPECT_TRUE(bad.closes());
  ASSERT_TRUE(wait_until([&] { return s.api->pages(s.b) == 1; }));
  ASSERT_TRUE(good.send("l still here"));
  EXPECT_EQ(s.next().second, "l still here");
  // Dropping a number that no page has must leave the others connected.
  s.api->drop(s.b, 12345);  // none such
  EXPECT_EQ(s.api->pages(s.b), 1);
}

TEST_F(BrowserServerTest, APageThatStopsReadingIsClosed) {
  Server s({.stuck_ms = 300});
  ASSERT_NE(s.b, nullptr) << s.err.text();
  Page stuck(s.port, {.receive_buffer = 4096});
  Page reading(s.port);
  ASSERT_TRUE(wait_until([&] { return s.api->pages(s.b) == 2; }));
  const std::string key = big_frame('K', 1);
  publish(s, 1, nullptr, &key);
  EXPECT_EQ(reading.read().bytes, key);
  const std::string delta = frame('D', 2);
  publish(s, 2, &delta, nullptr);
  EXPECT_EQ(reading.read().bytes, delta);
  // The reading page also sits idle for longer than 300 ms here, but nothing is waiting for it, so
  // it stays.
  ASSERT_TRUE(wait_until([&] { return s.api->pages(s.b) == 1; }));
  EXPECT_EQ(s.err.count(
                "vel: a page read nothing for 300 ms while it had something to be sent; its connection is closed\n"),
            1)
      << s.err.text();
  const std::string delta3 = frame('D', 3);
  publish(s, 3, &delta3, nullptr);
  EXPECT_EQ(reading.read().bytes, delta3);
}

// What a page is sent often fits the socket's buffers on both sides, so
// that its writes never wait: that it reads nothing shows only in what its
// side never acknowledges.
TEST_F(BrowserServerTest, APageThatStopsReadingIsClosedThoughItsFramesFitTheSocketsBuffers) {
  Server s({.stuck_ms = 300});
  ASSERT_NE(s.b, nullptr) << s.err.text();
  // Left with the system's receive buffer, unlike the test before, so that the frames can go out
  // without its reading them.
  Page stuck(s.port);
  Page reading(s.port);
  ASSERT_TRUE(wait_until([&] { return s.api->pages(s.b) == 2; }));
  std::mt19937 random(7);
  for (uint32_t seq = 1; seq <= 12; ++seq) {
    std::string key = frame('K', seq, 64 * 1024);
    // Starts at 6 to leave the header alone, as the other page checks the sequence number. The
    // twelve frames come to about 768 KiB.
    for (size_t i = 6; i < key.size(); ++i) key[i] = static_cast<char>(random());
    publish(s, seq, nullptr, &key);
    EXPECT_EQ(seq_of(reading.read()), seq);
  }
  ASSERT_TRUE(wait_until([&] { return s.api->pages(s.b) == 1; })) << s.err.text();
  EXPECT_EQ(s.err.count("vel: a page read nothing for 300 ms"), 1) << s.err.text();
  const std::string delta = frame('D', 13);
  publish(s, 13, &delta, nullptr);
  EXPECT_EQ(reading.read().bytes, delta);
}

// ---- Start and stop

TEST_F(BrowserServerTest, APortInUseOrAnAddressNotHereIsSaidAndNothingStarts) {
  Server first;
  ASSERT_NE(first.b, nullptr) << first.err.text();
  // The first case takes the port the running server holds. The second address is from a range
  // reserved for documentation and the .invalid name is reserved never to resolve, so both fail on
  // any ordinary machine.
  const struct {
    const char* address;
    int port;
    std::string said;
  } cases[] = {
      {"127.0.0.1", first.port,
       "vel: cannot listen on 127.0.0.1:" + std::to_string(first.port) + ": the port is in use\n"},
      {"192.0.2.7", 8080, "vel: cannot listen on 192.0.2.7:8080: the address is not this machine's\n"},
      {"no.such.host.invalid", 8080, "vel: cannot listen on no.such.host.invalid:8080: no such address\n"},
  };
  for (const auto& c : cases) {
    ErrText err;
    // Everything not set below is zero, so there is no wake. None is needed as nothing is to
    // start.
    vel_browser_config config{};
    config.address = c.address;
    config.port = c.port;
    config.token = kToken;
    config.page_dir = ".";
    config.err = err.file();
    int port = -1;
    EXPECT_EQ(first.api->start(&config, &port), nullptr) << c.address;
    EXPECT_EQ(err.text(), c.said);
  }
  // The failed attempt on its port has not disturbed the server that holds it.
  EXPECT_EQ(get(first.port, with_token("/")).status, 200u);
}

TEST_F(BrowserServerTest, StopSendsWhatIsPendingThenClosesEveryPage) {
  Server s;
  ASSERT_NE(s.b, nullptr) << s.err.text();
  // The second page never reads the 8 MiB frame, so what is pending for it cannot all be sent and
  // stop() has to give up on it.
  Page page(s.port), never(s.port, {.receive_buffer = 4096});
  ASSERT_TRUE(wait_until([&] { return s.api->pages(s.b) == 2; }));
  const std::string key = big_frame('K', 1);
  publish(s, 1, nullptr, &key);
  EXPECT_EQ(page.read().bytes, key);
  const std::string ended = R"({"ended": true})";
  s.api->publish_state(s.b, ended.data(), ended.size());
  s.api->console_output(s.b, "bye\n", 4);
  const auto before = std::chrono::steady_clock::now();
  // Kept because s.stop() clears s.b.
  vel_browser* const stopped = s.b;
  s.stop(1000);
  // Bounded by the page that does not read.
  EXPECT_LT(std::chrono::steady_clock::now() - before, 5s);
  // Read only after stop() has returned: what was pending had already gone out to the page's
  // socket. State comes before console, as for a new page.
  EXPECT_EQ(page.read().bytes, ended);
  EXPECT_EQ(page.read().bytes, "Rbye\n");
  EXPECT_TRUE(page.closes());
  // 1001 is the WebSocket code for an endpoint going away.
  EXPECT_EQ(page.close_code(), 1001);
  // A second stop of the same server does nothing, nor one of none.
  s.api->stop(stopped, 0);
  s.api->stop(nullptr, 0);
}

// Also counts the two dot entries and the descriptor of the listing itself. They are the same in
// each call, so only differences between calls mean something.
int descriptors() {
  int n = 0;
  if (DIR* d = opendir("/proc/self/fd")) {
    while (readdir(d) != nullptr) ++n;
    closedir(d);
  }
  return n;
}

TEST_F(BrowserServerTest, ManyConnectionsLeaveNoDescriptorBehind) {
  Server s;
  ASSERT_NE(s.b, nullptr) << s.err.text();
  const std::string state = R"({"status": "vel"})";
  // State and console text give the server something to send to each page, so connections also end
  // with messages under way.
  s.api->publish_state(s.b, state.data(), state.size());
  s.api->console_output(s.b, "vel> ", 5);
  { Page warm(s.port); }
  ASSERT_TRUE(wait_until([&] { return s.api->pages(s.b) == 0; }));
  // Taken after one connection has come and gone, so that whatever is opened once and kept is
  // already in the count.
  const int before = descriptors();
  for (int i = 0; i < 200; ++i) {
    Page page(s.port);
    ASSERT_TRUE(page.opened());
    // Even pages read and close properly. Odd ones are destroyed without reading or a closing
    // handshake, so both ways of leaving get a hundred turns.
    if (i % 2 == 0) {
      EXPECT_EQ(page.read().bytes, state);
      page.close();
    }
    if (i % 10 == 0) {
      EXPECT_EQ(get(s.port, with_token("/page.css")).status, 200u);
    }
  }
  // Server and clients share this process, so the count covers both ends. It is polled because the
  // server notices a vanished page a little later.
  EXPECT_TRUE(wait_until([&] { return s.api->pages(s.b) == 0 && descriptors() == before; }))
      << descriptors() << " descriptors, " << before << " before";
  EXPECT_EQ(s.err.text(), "");
}

}  // namespace
}  // namespace vel::driver::browser
