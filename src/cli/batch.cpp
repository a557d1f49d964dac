#include "cli/batch.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "cli/session.hpp"
#include "platform/program_exit.hpp"

namespace vel::cli {

std::string extension_of(const char* output) {
  const std::string out = output != nullptr && *output != '\0' ? output : "vel.png";
  const size_t slash = out.rfind('/');
  const size_t dot = out.rfind('.');
  return dot != std::string::npos && (slash == std::string::npos || dot > slash) ? out.substr(dot) : ".png";
}

std::string with_extension(const std::string& file, const std::string& ext) {
  const size_t slash = file.rfind('/');
  const size_t dot = file.rfind('.');
  const bool has_ext = dot != std::string::npos && (slash == std::string::npos || dot > slash + 1);
  return (has_ext ? file.substr(0, dot) : file) + ext;
}

std::string picture_of(const Options& o, const std::string& file) {
  if (!o.batch) return o.settings.output != nullptr && *o.settings.output != '\0' ? o.settings.output : "vel.png";
  return o.output_given && o.files.size() == 1 ? std::string(o.settings.output)
                                               : with_extension(file, extension_of(o.settings.output));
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
    if (stat(output.c_str(), &st) != 0) return;
    for (const Input& in : inputs) {
      if (in.device != st.st_dev || in.inode != st.st_ino) continue;
      std::fprintf(err, "vel: %s would be written to %s, which is the command file %s; nothing was run\n", what.c_str(),
                   output.c_str(), in.name->c_str());
      spared = false;
      return;
    }
  };
  for (const std::string& file : o.files) {
    const std::string picture = picture_of(o, file);
    check(picture, "the picture of " + file);
    // The printer and the metafile write beside the picture, when the file opens them.
    check(with_extension(picture, ".pdf"), "the printer's page of " + file);
    check(with_extension(picture, ".svg"), "the metafile of " + file);
  }
  if (o.settings.trace != nullptr && *o.settings.trace != '\0') check(o.settings.trace, "the trace");
  return spared;
}

int run_batch(const Options& o) {
  if (!outputs_spare_the_command_files(o)) return 2;
  bool failed = false;
  for (const std::string& file : o.files) {
    struct stat st;
    if (std::FILE* f = std::fopen(file.c_str(), "r");
        f == nullptr || (fstat(fileno(f), &st) == 0 && S_ISDIR(st.st_mode))) {
      const int reason = f == nullptr ? errno : EISDIR;
      if (f != nullptr) std::fclose(f);
      std::fprintf(stderr, "vel: cannot open %s: %s\n", file.c_str(), std::strerror(reason));
      failed = true;
      continue;
    } else {
      std::fclose(f);
    }
    Settings settings = o.settings;
    const std::string picture = picture_of(o, file);
    settings.output = picture.c_str();
    const SessionResult r = run_session(settings, file.c_str(), true);
    if (r.picture_failed) {
      std::fprintf(stderr, "vel: the picture of %s could not be written to %s\n", file.c_str(), picture.c_str());
      failed = true;
    }
    if (r.line_failed) failed = true;                   // each line named as it failed
    if (r.status == kOutOfMemoryStatus) failed = true;  // said as it happened
    if (r.status > 128) return r.status;                // a signal ends the whole batch
  }
  return failed ? 2 : 0;
}

}  // namespace vel::cli
