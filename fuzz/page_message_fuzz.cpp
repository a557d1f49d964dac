// The reader of a page's messages, fed any bytes: whatever it takes for a
// message must be the one way the protocol writes that message, so that
// written back it is the input again, byte for byte; a line must hold no
// control character but a tab and be no longer than a line may be.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <variant>

#include "driver/view/browser/page_message.hpp"

namespace {

using namespace vel::driver;
using vel::driver::browser::PageLine;
using vel::driver::browser::PageMessage;

[[noreturn]] void fault(const char* what, std::string_view message) {
  std::fprintf(stderr, "page_message_fuzz: %s: \"", what);
  for (unsigned char c : message) std::fprintf(stderr, c >= 0x20 && c < 0x7F ? "%c" : "\\x%02x", c);
  std::fprintf(stderr, "\"\n");
  std::abort();
}

int modifiers(const ViewEvent& e) { return (e.shift ? 1 : 0) | (e.ctrl ? 2 : 0); }

// The event as the page writes it, from the protocol's own numbers.
std::string written(const ViewEvent& e) {
  char s[64];
  switch (e.kind) {
    case ViewEvent::Kind::move: std::snprintf(s, sizeof s, "m %d %d", e.at.x, e.at.y); break;
    case ViewEvent::Kind::press:
      std::snprintf(s, sizeof s, "p %d %d %d %d", e.button, e.at.x, e.at.y, modifiers(e));
      break;
    case ViewEvent::Kind::key: {
      const int named = static_cast<int>(e.named);
      const int f1 = static_cast<int>(NamedKey::f1);
      const int key = e.named == NamedKey::none ? e.code : named >= f1 ? 272 + named - f1 : 256 + named - 1;
      std::snprintf(s, sizeof s, "k %d %d", key, modifiers(e));
      break;
    }
    case ViewEvent::Kind::close: return "(a close)";
  }
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view message(reinterpret_cast<const char*>(data), size);
  const PageMessage m = vel::driver::browser::read_page_message(message);
  if (const auto* e = std::get_if<ViewEvent>(&m)) {
    if (e->kind == ViewEvent::Kind::key && e->named == NamedKey::none && (e->code == 0 || e->code > 127)) {
      fault("a key with no code", message);
    }
    if (written(*e) != message) fault("an event read from another way of writing it", message);
  } else if (const auto* line = std::get_if<PageLine>(&m)) {
    if (message.substr(0, 2) != "l " || line->text != message.substr(2)) fault("a line not after its kind", message);
    if (line->text.size() > vel::driver::browser::kPageLineMax) fault("a line too long", message);
    for (unsigned char c : line->text) {
      if ((c < 0x20 && c != '\t') || c == 0x7F) fault("a line with a control character", message);
    }
  }
  return 0;
}
