/*
 * Stands in for the browser server with a plain struct whose fields record each call made through
 * the table. A test gets the table from fake_browser_api, lets the view call start, then reaches
 * the struct through last_server. From there send and ask_for_key play the page's part, and with
 * reads the records. One mutex guards the struct once start has returned, so a view and a test may
 * use it from different threads.
 */
#pragma once
// A browser module of the tests' own behind the real table of C functions:
// it keeps what the view publishes, hands out the messages a test queues as
// if pages had sent them, and wakes the view as the server's thread would.

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "driver/view/browser/browser_module.h"
#include "support/said_stream.hpp"

struct vel_browser {
  struct Frame {
    uint32_t seq;
    std::vector<uint8_t> delta;  // empty for none
    std::vector<uint8_t> key;
  };
  struct Offer {
    int slot;
    std::string name, path;
  };

  mutable std::mutex lock;
  std::string address, token, page_dir;
  int port = 0;
  bool xterm = false;
  void (*wake)(void*) = nullptr;
  void* context = nullptr;
  std::vector<Frame> frames;
  std::vector<std::string> states;
  std::string console;
  std::deque<std::pair<unsigned, std::string>> inbox;
  std::vector<unsigned> dropped;
  std::vector<Offer> offers;
  bool wants_key = false;
  // Stays -1 until stop is called, so a wait of 0 can be told from no stop at all.
  int stop_wait_ms = -1;
  bool stopped = false;

  // A page's message, and the wake that comes with it.
  void send(unsigned page, const std::string& text) {
    {
      const std::lock_guard<std::mutex> hold(lock);
      inbox.emplace_back(page, text);
    }
    // The lock is released first: a wake that called next_message on this thread would otherwise
    // block on a mutex this thread already holds. The callback comes from start and must not be
    // null here.
    wake(context);
  }
  // A page that asks for the whole picture.
  void ask_for_key() {
    {
      const std::lock_guard<std::mutex> hold(lock);
      wants_key = true;
    }
    wake(context);
  }
  // Runs f under the lock and returns its result by value. Calling send or a table function on the
  // same server from inside f would deadlock.
  template <class F>
  auto with(F&& f) const {
    const std::lock_guard<std::mutex> hold(lock);
    return f(*this);
  }
};

namespace vel::driver::browser::testing {

// The server the last start made; the test owns it.
inline vel_browser*& last_server() {
  static vel_browser* server = nullptr;
  return server;
}

inline vel_browser_api fake_browser_api() {
  vel_browser_api api{};
  api.abi = VEL_BROWSER_ABI;
  api.start = [](const vel_browser_config* c, int* port) -> vel_browser* {
    // Port 1 plays the port in use: the reason goes to the caller's stream, and last_server keeps
    // its earlier value.
    if (c->port == 1) {
      std::fputs("fake: port 1 is in use\n", c->err);
      return nullptr;
    }
    auto* b = new vel_browser;
    b->address = c->address;
    b->token = c->token;
    b->page_dir = c->page_dir != nullptr ? c->page_dir : "";
    b->xterm = c->xterm_dir != nullptr;
    b->wake = c->wake;
    b->context = c->context;
    // Port 0 asks for any port, so a fixed one is reported back.
    b->port = c->port != 0 ? c->port : 40123;
    *port = b->port;
    last_server() = b;
    return b;
  };
  // Only records the call and frees nothing, so a test can still read the server afterwards.
  api.stop = [](vel_browser* b, int wait_ms) {
    const std::lock_guard<std::mutex> hold(b->lock);
    b->stop_wait_ms = wait_ms;
    b->stopped = true;
  };
  api.publish_frame = [](vel_browser* b, uint32_t seq, const unsigned char* delta, size_t delta_length,
                         const unsigned char* key, size_t key_length) {
    const std::lock_guard<std::mutex> hold(b->lock);
    vel_browser::Frame f{seq, {}, {}};
    if (delta != nullptr) f.delta.assign(delta, delta + delta_length);
    if (key != nullptr) {
      f.key.assign(key, key + key_length);
      // Only a key answers the request; a delta alone leaves it standing.
      b->wants_key = false;
    }
    b->frames.push_back(std::move(f));
  };
  api.wants_key = [](vel_browser* b) {
    const std::lock_guard<std::mutex> hold(b->lock);
    return b->wants_key ? 1 : 0;
  };
  api.publish_state = [](vel_browser* b, const char* json, size_t length) {
    const std::lock_guard<std::mutex> hold(b->lock);
    b->states.emplace_back(json, length);
  };
  api.console_output = [](vel_browser* b, const char* bytes, size_t length) {
    const std::lock_guard<std::mutex> hold(b->lock);
    b->console.append(bytes, length);
  };
  api.next_message = [](vel_browser* b, unsigned* page, char* buffer, size_t capacity) {
    const std::lock_guard<std::mutex> hold(b->lock);
    if (b->inbox.empty()) return -1;
    // The pair is copied, since pop_front destroys the original.
    const auto [from, text] = b->inbox.front();
    b->inbox.pop_front();
    *page = from;
    // A longer message is cut and its rest lost: with a capacity of 4, "m 10 20" gives "m 10" and
    // returns 4. No terminating zero is written.
    const size_t n = std::min(capacity, text.size());
    text.copy(buffer, n);
    return static_cast<int>(n);
  };
  api.drop = [](vel_browser* b, unsigned page) {
    const std::lock_guard<std::mutex> hold(b->lock);
    b->dropped.push_back(page);
  };
  api.pages = [](vel_browser*) { return 1; };
  api.offer = [](vel_browser* b, int slot, const char* name, const char* path) {
    const std::lock_guard<std::mutex> hold(b->lock);
    b->offers.push_back({slot, name != nullptr ? name : "", path != nullptr ? path : ""});
  };
  return api;
}

using vel::testing::Said;

}  // namespace vel::driver::browser::testing
