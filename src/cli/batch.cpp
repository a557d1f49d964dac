/*
 * Runs command files one after another, each in a session of its own, and works out the names of
 * what they write. Before the first session, the output paths and the trace are compared with the
 * command files, and a clash ends the batch with nothing run. Each file is then test-opened, its
 * outputs and settings are derived from the options, and the session's result feeds one exit
 * status: 0, 2 after a failure, or a signal's status at once.
 */
#include "cli/batch.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "cli/outputs.hpp"
#include "cli/session.hpp"
#include "platform/program_exit.hpp"

namespace vel::cli {

// A dot counts only after the last slash, so "a.b/c" gives ".png" and "a.b/c.svg" gives ".svg". A
// null or empty output reads as "vel.png".
std::string extension_of(const char* output) {
  const std::string out = output != nullptr && *output != '\0' ? output : "vel.png";
  const size_t slash = out.rfind('/');
  const size_t dot = out.rfind('.');
  return dot != std::string::npos && (slash == std::string::npos || dot > slash) ? out.substr(dot) : ".png";
}

// A dot right after a slash begins a hidden name, not an extension: with ".png", "a/.pic" becomes
// "a/.pic.png" but "a/x.pic" becomes "a/x.png".
std::string with_extension(const std::string& file, const std::string& ext) {
  const size_t slash = file.rfind('/');
  const size_t dot = file.rfind('.');
  const bool has_ext = dot != std::string::npos && (slash == std::string::npos || dot > slash + 1);
  return (has_ext ? file.substr(0, dot) : file) + ext;
}

std::string picture_of(const Options& o, const std::string& file) {
  const std::vector<driver::OutputName> outputs = outputs_of(o, file);
  return outputs.empty() ? driver::default_output(driver::Format::kPng) : outputs.front().name;
}

// A picture written over a command file would lose it.
bool outputs_spare_the_command_files(const Options& o, std::FILE* err) {
  struct Input {
    const std::string* name;
    dev_t device;
    ino_t inode;
  };
  std::vector<Input> inputs;
  for (const std::string& file : o.files) {
    struct stat st;
    if (stat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode)) inputs.push_back({&file, st.st_dev, st.st_ino});
  }
  bool spared = true;
  const auto check = [&](const std::string& output, const std::string& what) {
    struct stat st;
    // An output that does not exist yet cannot be one of the command files.
    if (stat(output.c_str(), &st) != 0) return;
    for (const Input& in : inputs) {
      // Device and inode are compared, not names, so a link or another spelling of the path still
      // matches.
      if (in.device != st.st_dev || in.inode != st.st_ino) continue;
      std::fprintf(err, "vel: %s would be written to %s, which is the command file %s; nothing was run\n", what.c_str(),
                   output.c_str(), in.name->c_str());
      spared = false;
      return;
    }
  };
  // Without batch, one pass with an empty file name covers the outputs.
  const std::vector<std::string> one = {std::string()};
  for (const std::string& file : o.batch ? o.files : one) {
    const std::string of = o.batch ? " of " + file : o.files.empty() ? std::string() : " of " + o.files.front();
    for (const std::string& path : every_path(outputs_of(o, file))) {
      const std::string ext = driver::extension_of(path);
      const std::optional<driver::Format> f = driver::format_of_extension(ext);
      check(path, (f == driver::Format::kPdf   ? "the printer's page"
                   : f == driver::Format::kSvg ? "the metafile"
                                               : "the picture") +
                      of);
    }
  }
  if (o.settings.trace != nullptr && *o.settings.trace != '\0') check(o.settings.trace, "the trace");
  return spared;
}

int run_batch(const Options& o) {
  if (!outputs_spare_the_command_files(o) || !outputs_are_usable(o)) return 2;
  bool failed = false;
  for (const std::string& file : o.files) {
    struct stat st;
    if (std::FILE* f = std::fopen(file.c_str(), "r");
        f == nullptr || (fstat(fileno(f), &st) == 0 && S_ISDIR(st.st_mode))) {
      // fopen can succeed on a directory, which leaves no errno to report, so EISDIR stands in;
      // otherwise errno is kept before later calls can change it.
      const int reason = f == nullptr ? errno : EISDIR;
      if (f != nullptr) std::fclose(f);
      std::fprintf(stderr, "vel: cannot open %s: %s\n", file.c_str(), std::strerror(reason));
      failed = true;
      continue;
    } else {
      std::fclose(f);
    }
    const std::vector<driver::OutputName> outputs = outputs_of(o, file);
    const Settings settings = settings_for(o, outputs);
    const SessionResult r = run_session(settings, file.c_str(), true);
    for (const std::string& unwritten : r.unwritten) {
      std::fprintf(stderr, "vel: the picture of %s could not be written to %s\n", file.c_str(), unwritten.c_str());
    }
    if (r.picture_failed) failed = true;
    if (r.line_failed) failed = true;                   // each line named as it failed
    if (r.status == kOutOfMemoryStatus) failed = true;  // said as it happened
    // By shell convention 130 is 128 plus signal 2, an interrupt: the remaining files are skipped.
    if (r.status > 128) return r.status;                // a signal ends the whole batch
  }
  return failed ? 2 : 0;
}

}  // namespace vel::cli
