#include "driver/trace.hpp"

#include <cerrno>
#include <charconv>
#include <cstring>

namespace vel::driver {

namespace {
void append_words(std::string& out, std::span<const int16_t> words) {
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

std::unique_ptr<Trace> Trace::open(const char* path, std::string& error) {
  std::FILE* f = std::fopen(path, "w");
  if (f == nullptr) {
    error = std::string("cannot open trace file ") + path + ": " + std::strerror(errno);
    return nullptr;
  }
  return std::make_unique<Trace>(f);
}

Trace::~Trace() {
  if (file_ != nullptr) std::fclose(file_);
}

void Trace::record(const Request& q, const Reply& reply) {
  format_trace_line(q, reply, line_);
  line_ += '\n';
  std::fwrite(line_.data(), 1, line_.size(), file_);
  std::fflush(file_);
}

}  // namespace vel::driver
