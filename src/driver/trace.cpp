#include "driver/trace.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>

#include "platform/write_all.hpp"

namespace vel::driver {

namespace {
void append_words(std::string& out, std::span<const int16_t> words) {
  // The longest word, -32768, takes six characters, so the conversion always fits and its error
  // code needs no check.
  char buf[8];
  for (size_t i = 0; i < words.size(); ++i) {
    if (i != 0) out += ',';
    const auto res = std::to_chars(buf, buf + sizeof buf, words[i]);
    out.append(buf, res.ptr);
  }
}
}  // namespace

void format_trace_line(const Request& q, const Reply& reply, std::string& out) {
  out.clear();
  out += "op=";
  append_words(out, std::span<const int16_t>(&q.opcode, 1));
  out += " contrl=";
  append_words(out, q.contrl);
  out += " intin=";
  append_words(out, q.intin);
  out += " ptsin=";
  append_words(out, q.ptsin);
  out += " -> intout=";
  append_words(out, reply.intout());
  out += " ptsout=";
  append_words(out, reply.ptsout());
  out += " result=";
  append_words(out, std::span<const int16_t>(&reply.result, 1));
}

std::unique_ptr<Trace> Trace::open(const char* path, std::string& error, std::FILE* diagnostics) {
  // As fopen "w" would, but O_NONBLOCK for the open: a pipe without a reader
  // fails at once (ENXIO) instead of holding the program; writes then block.
  const int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_NOCTTY | O_NONBLOCK | O_CLOEXEC, 0666);
  std::FILE* f = nullptr;
  if (fd >= 0) {
    const int flags = fcntl(fd, F_GETFL);
    if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    f = fdopen(fd, "w");
  }
  if (f == nullptr) {
    // The message is built before close, which may change errno. fdopen takes over the descriptor
    // only when it succeeds, so after its failure the descriptor is still ours to close.
    error = std::string("cannot open trace file ") + path + ": " + std::strerror(errno);
    if (fd >= 0) close(fd);
    return nullptr;
  }
  return std::make_unique<Trace>(f, path, diagnostics);
}

Trace::~Trace() {
  if (file_ != nullptr) std::fclose(file_);
}

void Trace::record(const Request& q, const Reply& reply) {
  if (failed_) return;
  format_trace_line(q, reply, line_);
  line_ += '\n';
  // Straight to the descriptor, so that a write cut short by a full disk or
  // the file size limit is taken back and the trace ends with a whole line.
  if (platform::write_all_or_nothing(fileno(file_), line_.data(), line_.size())) return;
  failed_ = true;
  if (diagnostics_ != nullptr) {
    std::fprintf(diagnostics_, "vel: cannot write the trace to %s: %s\n", path_.c_str(), std::strerror(errno));
  }
}

}  // namespace vel::driver
