#pragma once
// Where the browser view listens, from --listen [ADDRESS:]PORT: ADDRESS an
// IPv4 address in dotted decimal or "localhost" (127.0.0.1 when left out),
// PORT 1 to 65535. Without --listen: 127.0.0.1 and a port the system picks.

#include <string>

namespace vel::driver::browser {

struct ListenAddress {
  std::string address = "127.0.0.1";
  int port = 0;  // 0: a free one
  // Only this machine can reach it.
  bool loopback() const;
};

// What text names, or false when it is not [ADDRESS:]PORT; nullptr is the
// default.
bool read_listen_address(const char* text, ListenAddress& out);

}  // namespace vel::driver::browser
