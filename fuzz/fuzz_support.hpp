#pragma once
// What the fuzz targets share: a scratch directory of their own, the fakes at
// the interpreter's side effects, and streams over the fuzz data.

#include <dirent.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "base/input_keys.hpp"
#include "platform/firmware.hpp"
#include "platform/pause.hpp"

namespace vel::fuzz {

// Every entry of the current directory, removed; the targets make no
// subdirectories (no file name they use can hold a '/').
inline void empty_current_directory() {
  DIR* d = opendir(".");
  if (d == nullptr) std::abort();
  std::vector<std::string> names;
  while (const dirent* e = readdir(d)) {
    if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names.emplace_back(e->d_name);
  }
  closedir(d);
  for (const std::string& name : names) unlink(name.c_str());
}

namespace detail {
inline std::string& scratch_path() {
  static std::string path;
  return path;
}
inline void remove_scratch() {
  if (chdir(scratch_path().c_str()) != 0) return;
  empty_current_directory();
  if (chdir("/") == 0) rmdir(scratch_path().c_str());
}
}  // namespace detail

// Moves the process into a fresh directory under $TMPDIR or /tmp, so that
// whatever files an input names are made there and nowhere else; it is
// removed at exit, though not after a finding, when the fuzzer ends at once.
// Called from LLVMFuzzerInitialize, before the fuzzer reads its arguments:
// the paths among them (inputs, corpus directories, where findings go) are
// made absolute first, so that they still name what the user meant, and
// findings go to the directory the fuzzer was started in unless told
// otherwise.
inline void enter_scratch_directory(int* argc, char*** argv) {
  static std::vector<std::string> args;
  static std::vector<char*> pointers;
  char here[4096];
  if (getcwd(here, sizeof here) == nullptr) std::abort();
  const std::string base = std::string(here) + "/";
  constexpr const char* kPathFlags[] = {"-artifact_prefix=", "-exact_artifact_path=", "-dict=", "-merge_control_file=",
                                        "-features_dir="};
  bool has_prefix = false;
  for (int i = 0; i < *argc; ++i) {
    std::string a = (*argv)[i];
    if (i == 0) {
      args.push_back(a);
      continue;
    }
    if (a[0] != '-') {
      if (a[0] != '/') a = base + a;
    } else {
      for (const char* flag : kPathFlags) {
        const size_t n = std::strlen(flag);
        if (a.compare(0, n, flag) != 0) continue;
        if (a.size() > n && a[n] != '/') a = a.substr(0, n) + base + a.substr(n);
        if (std::strcmp(flag, "-artifact_prefix=") == 0) has_prefix = true;
      }
    }
    args.push_back(a);
  }
  if (!has_prefix) args.push_back("-artifact_prefix=" + base);
  for (std::string& a : args) pointers.push_back(a.data());
  pointers.push_back(nullptr);
  *argc = static_cast<int>(args.size());
  *argv = pointers.data();

  const char* tmp = std::getenv("TMPDIR");
  std::string dir = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/vel-fuzz-XXXXXX";
  if (mkdtemp(dir.data()) == nullptr || chdir(dir.c_str()) != 0) {
    std::perror("vel fuzz: scratch directory");
    std::abort();
  }
  detail::scratch_path() = dir;
  std::atexit(detail::remove_scratch);
}

// The keyboard never has a key, until polls_left polls have been made: then
// it answers ESC, as a user stops a command file that loads itself forever.
class FuzzKeyboard final : public platform::KeyboardFirmware {
 public:
  explicit FuzzKeyboard(int polls_left) : polls_left_(polls_left) {}
  platform::FirmwareRegisters call(int function) override {
    if (function != platform::kPollKey || polls_left_-- > 0) return {};
    return {kKeyEscape, 0xFF};  // status -1: a key is waiting
  }

 private:
  int polls_left_;
};

// sle, and the pause of a loop that does not wait, return at once.
class NoPause final : public platform::Pauser {
 public:
  void pause_units(int) override {}
  void pause_briefly() override {}
};

// Owns a FILE*, closed when it goes.
class Stream {
 public:
  explicit Stream(std::FILE* f) : f_(f) {
    if (f_ == nullptr) std::abort();
  }
  ~Stream() { std::fclose(f_); }
  Stream(const Stream&) = delete;
  Stream& operator=(const Stream&) = delete;
  std::FILE* get() const { return f_; }

 private:
  std::FILE* f_;
};

// A stream for reading text held by the caller; an empty text reads as
// /dev/null, since a memory stream of no bytes cannot be opened.
inline std::FILE* open_text(std::string_view text) {
  if (text.empty()) return std::fopen("/dev/null", "r");
  return fmemopen(const_cast<char*>(text.data()), text.size(), "r");
}

inline std::FILE* open_null() { return std::fopen("/dev/null", "w"); }

// A stream whose bytes end up in a string.
class MemoryOut {
 public:
  MemoryOut() : f_(open_memstream(&buffer_, &size_)) {
    if (f_ == nullptr) std::abort();
  }
  ~MemoryOut() {
    if (f_ != nullptr) std::fclose(f_);
    std::free(buffer_);
  }
  MemoryOut(const MemoryOut&) = delete;
  MemoryOut& operator=(const MemoryOut&) = delete;
  std::FILE* get() const { return f_; }
  // Hands the stream over to an owner that closes it (the trace).
  std::FILE* release() {
    std::FILE* f = f_;
    f_ = nullptr;
    return f;
  }
  // Valid once the stream is flushed or closed.
  std::string text() const { return std::string(buffer_ == nullptr ? "" : buffer_, size_); }

 private:
  char* buffer_ = nullptr;
  size_t size_ = 0;
  std::FILE* f_;
};

// The input split at lines that hold only "%%": the sections of a target
// that takes several texts, missing ones empty.
inline std::vector<std::string_view> sections(std::string_view data, size_t count) {
  std::vector<std::string_view> out;
  size_t start = 0;
  while (out.size() + 1 < count) {
    size_t at = start;
    size_t found = std::string_view::npos;
    while ((at = data.find("%%\n", at)) != std::string_view::npos) {
      if (at == 0 || data[at - 1] == '\n') {
        found = at;
        break;
      }
      ++at;
    }
    if (found == std::string_view::npos) break;
    out.push_back(data.substr(start, found - start));
    start = found + 3;
  }
  out.push_back(data.substr(start));
  out.resize(count);
  return out;
}

// The pieces standard line input would hand the main loop, reading with a
// buffer of buffer_size: up to and with a "\n", or buffer_size - 1 bytes.
inline std::vector<std::string_view> line_chunks(std::string_view text, size_t buffer_size) {
  std::vector<std::string_view> out;
  while (!text.empty()) {
    size_t n = text.find('\n');
    n = n == std::string_view::npos ? text.size() : n + 1;
    if (n > buffer_size - 1) n = buffer_size - 1;
    out.push_back(text.substr(0, n));
    text.remove_prefix(n);
  }
  return out;
}

// True when the first three letters of line, folded as the interpreter folds
// them, are one of names (three-letter words, one blank apart).
inline bool keyword_in(std::string_view line, std::string_view names) {
  if (line.size() < 3) return false;
  char key[3];
  for (int i = 0; i < 3; ++i) {
    const char c = line[static_cast<size_t>(i)];
    key[i] = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  }
  for (size_t i = 0; i + 3 <= names.size(); i += 4) {
    if (names[i] == key[0] && names[i + 1] == key[1] && names[i + 2] == key[2]) return true;
  }
  return false;
}

}  // namespace vel::fuzz
