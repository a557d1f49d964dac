// The browser view's server in small, on Boost.Beast over Asio: one thread
// runs the io_context; the program's thread (main's second thread here)
// reads what pages sent, publishes the latest frame and posts to the
// io_context, which sends it to every page that lacks it. "frame N" from a
// page publishes a frame of N bytes: one of the fixtures when one is that
// long. Every other request is refused with 403 and an empty body, as the
// real server refuses one without the token.
//
// beast_server PORT DELTA KEY
// Asio 1.74's awaitable.hpp uses std::exchange without including <utility>.
#include <utility>

#include <boost/asio.hpp>
#include <boost/beast.hpp>

#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <deque>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using Bytes = std::vector<unsigned char>;

constexpr const char* kToken = "bench";
constexpr std::size_t kMessageMax = 128;

class Page;

// What the two threads share: every field but pages under lock; pages is the
// io_context thread's own.
struct Shared {
  std::mutex lock;
  std::condition_variable wake;  // the program waits on it for messages
  std::deque<std::string> messages;
  std::shared_ptr<const Bytes> latest;
  unsigned seq = 0;
  bool stopping = false;
  std::set<Page*> pages;
};

bool loopback_host(beast::string_view host) {
  beast::string_view name = host.substr(0, host.front() == '[' ? host.find(']') + 1 : host.find(':'));
  return name == "127.0.0.1" || name == "localhost" || name == "[::1]";
}

class Page : public std::enable_shared_from_this<Page> {
 public:
  Page(tcp::socket socket, Shared& shared) : ws_(std::move(socket)), shared_(shared) {}
  ~Page() { shared_.pages.erase(this); }

  void start() {
    http::async_read(ws_.next_layer(), buffer_, request_,
                     [self = shared_from_this()](beast::error_code ec, std::size_t) {
                       if (!ec) self->upgrade();
                     });
  }

  // Sends the latest frame if this page lacks it and is not sending one.
  void kick() {
    if (writing_) return;
    std::shared_ptr<const Bytes> frame;
    {
      std::lock_guard<std::mutex> hold(shared_.lock);
      if (sent_ == shared_.seq) return;
      frame = shared_.latest;
      sent_ = shared_.seq;
    }
    writing_ = true;
    ws_.binary(true);
    ws_.async_write(asio::buffer(*frame), [self = shared_from_this(), frame](beast::error_code ec, std::size_t) {
      self->writing_ = false;
      if (!ec) self->kick();
    });
  }

 private:
  // The path, the token, the Host and the Origin, as the real server checks
  // them. Beast has no parser of a query or a cookie, so the token is matched
  // here only as this bench's client sends it.
  bool allowed() const {
    if (!websocket::is_upgrade(request_) || request_.target() != std::string("/ws?token=") + kToken) return false;
    beast::string_view host = request_[http::field::host];
    return !host.empty() && loopback_host(host) && request_[http::field::origin] == "http://" + std::string(host);
  }

  void upgrade() {
    if (!allowed()) return refuse();
    ws_.read_message_max(kMessageMax);
    // A frame goes as one message frame, not cut in pieces of 4 KiB.
    ws_.auto_fragment(false);
    ws_.set_option(websocket::stream_base::decorator(
        [](websocket::response_type& response) { response.set(http::field::sec_websocket_protocol, "vel"); }));
    ws_.async_accept(request_, [self = shared_from_this()](beast::error_code ec) {
      if (ec) return;
      self->shared_.pages.insert(self.get());
      std::lock_guard<std::mutex> hold(self->shared_.lock);
      self->sent_ = self->shared_.seq;  // a new page here waits for the next frame
      self->read();
    });
  }

  // 403 and an empty body, then the connection is closed.
  void refuse() {
    auto response = std::make_shared<http::response<http::empty_body>>(http::status::forbidden, request_.version());
    response->keep_alive(false);
    response->prepare_payload();
    http::async_write(ws_.next_layer(), *response,
                      [self = shared_from_this(), response](beast::error_code ec, std::size_t) {
                        self->ws_.next_layer().socket().shutdown(tcp::socket::shutdown_send, ec);
                      });
  }

  void read() {
    ws_.async_read(in_, [self = shared_from_this()](beast::error_code ec, std::size_t) {
      if (ec || !self->ws_.got_text()) return;
      {
        std::lock_guard<std::mutex> hold(self->shared_.lock);
        self->shared_.messages.push_back(beast::buffers_to_string(self->in_.data()));
      }
      self->shared_.wake.notify_one();
      self->in_.clear();
      self->read();
    });
  }

  websocket::stream<beast::tcp_stream> ws_;
  Shared& shared_;
  beast::flat_buffer buffer_;
  http::request<http::string_body> request_;
  beast::flat_buffer in_;
  unsigned sent_ = 0;
  bool writing_ = false;
};

void accept(tcp::acceptor& acceptor, Shared& shared) {
  acceptor.async_accept([&acceptor, &shared](beast::error_code ec, tcp::socket socket) {
    if (!ec) {
      // Frames go out whole at once, not held back for the last one's ACK.
      socket.set_option(tcp::no_delay(true), ec);
      std::make_shared<Page>(std::move(socket), shared)->start();
    }
    accept(acceptor, shared);
  });
}

void publish(asio::io_context& io, Shared& shared, const Bytes& source, std::size_t n) {
  auto frame = std::make_shared<Bytes>(n);
  for (std::size_t i = 0; i < n; i += source.size())
    std::copy_n(source.begin(), std::min(source.size(), n - i), frame->begin() + static_cast<std::ptrdiff_t>(i));
  {
    std::lock_guard<std::mutex> hold(shared.lock);
    shared.latest = std::move(frame);
    ++shared.seq;
  }
  asio::post(io, [&shared] {
    for (Page* page : shared.pages) page->kick();
  });
}

// The program's thread: reads the pages' messages as the interpreter's
// would, and publishes a frame for each "frame N".
void program(asio::io_context& io, Shared& shared, const Bytes& delta, const Bytes& key) {
  std::unique_lock<std::mutex> hold(shared.lock);
  for (;;) {
    shared.wake.wait(hold, [&] { return !shared.messages.empty() || shared.stopping; });
    if (shared.stopping) return;
    std::string text = std::move(shared.messages.front());
    shared.messages.pop_front();
    hold.unlock();
    std::size_t n = 0;
    if (std::sscanf(text.c_str(), "frame %zu", &n) == 1 && n > 0)
      publish(io, shared, n == delta.size() ? delta : key, n);
    hold.lock();
  }
}

bool load(const char* path, Bytes& bytes) {
  std::ifstream file(path, std::ios::binary);
  bytes.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  return file && !bytes.empty();
}

}  // namespace

int main(int argc, char** argv) {
  Bytes delta, key;
  if (argc != 4 || !load(argv[2], delta) || !load(argv[3], key)) {
    std::fprintf(stderr, "usage: beast_server PORT DELTA KEY (two readable files)\n");
    return 2;
  }
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);  // the threads inherit it

  Shared shared;
  asio::io_context io(1);
  tcp::acceptor acceptor(io);
  try {
    tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"), static_cast<unsigned short>(std::atoi(argv[1])));
    acceptor.open(endpoint.protocol());
    acceptor.set_option(asio::socket_base::reuse_address(true));
    acceptor.bind(endpoint);
    acceptor.listen();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "beast_server: cannot listen on 127.0.0.1:%s: %s\n", argv[1], e.what());
    return 1;
  }
  accept(acceptor, shared);
  std::thread service([&io] { io.run(); });
  std::thread program_thread(program, std::ref(io), std::ref(shared), std::cref(delta), std::cref(key));
  std::printf("listening\n");
  std::fflush(stdout);

  int signal_number = 0;
  sigwait(&signals, &signal_number);
  {
    std::lock_guard<std::mutex> hold(shared.lock);
    shared.stopping = true;
  }
  shared.wake.notify_all();
  io.stop();
  program_thread.join();
  service.join();
  return 0;
}
