/*
 * Turns a run of failed writes into one line on err, gated by the flag failed_.
 */
#include "platform/write_failure.hpp"

#include <string>

namespace vel::platform {

void WriteFailure::failed(std::FILE* err, std::string_view what, std::string_view reason) {
  failed(err, what, {}, reason);
}

void WriteFailure::failed(std::FILE* err, std::string_view what, std::string_view target, std::string_view reason) {
  const bool said = failed_;
  // Set before the err check, so a failure with no err also silences those after it.
  failed_ = true;
  if (said || err == nullptr) return;
  std::string line = "vel: cannot write ";
  line += what;
  if (!target.empty()) {
    line += " to ";
    line += target;
  }
  line += ": ";
  line += reason;
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), err);
}

}  // namespace vel::platform
