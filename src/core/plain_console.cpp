// Built instead of edited_console.cpp when line editing is not available.
#include "core/edited_console.hpp"
#include "platform/terminal.hpp"

namespace vel {

std::unique_ptr<Console> make_console(std::FILE* in, std::FILE* out, std::FILE* err) {
  return std::make_unique<Console>(in, out, err, platform::is_terminal(out));
}

}  // namespace vel
