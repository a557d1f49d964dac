/*
 * Gives each run numbered file names in a private folder, and copies what a good run wrote there
 * over the outputs named in the settings. The named and private lists run in step: entry i of one
 * is published as entry i of the other. A run starts with for_run, which empties the folder, and
 * ends with publish or discard. When the folder could not be made the private list stays empty, so
 * for_run hands the settings back unchanged and the other two do nothing.
 */
#include "cli/watch_outputs.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "cli/private_folder.hpp"
#include "platform/replacing_file.hpp"
#include "platform/write_all.hpp"

namespace vel::cli {
namespace {

const char* what_of(driver::Format f) {
  switch (f) {
    case driver::Format::kPdf: return "the printer's page";
    case driver::Format::kSvg: return "the metafile's picture";
    default: return "the picture";
  }
}

// Every byte of from onto fd; false with errno set.
bool copy_into(int from, int fd) {
  // Stops at the first failed read or write, which can leave fd holding part of the file; the
  // caller must then not commit it.
  char bytes[64 * 1024];
  for (;;) {
    const ssize_t n = read(from, bytes, sizeof bytes);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    size_t written = 0;
    if (!platform::write_all(fd, bytes, static_cast<size_t>(n), written)) return false;
  }
}

}  // namespace

WatchOutputs::WatchOutputs(const Settings& settings, std::FILE* err) : err_(err), folder_(private_folder("vel-watch")) {
  const int why = errno;  // of the folder, before the names are looked at
  if (settings.output != nullptr && *settings.output != '\0') named_.emplace_back().name = settings.output;
  for (const char* more : settings.more_outputs) named_.emplace_back().name = more;
  // None named: each workstation its default, as a name with no extension gives.
  if (named_.empty()) named_.emplace_back().name = "vel";
  std::string ignored;  // refused before the watch
  for (driver::OutputName& o : named_) driver::read_output_name(std::string(o.name), o, ignored);
  if (folder_.empty()) {
    std::fprintf(err_, "vel: no folder for the runs' outputs (%s): each run writes them as it goes\n",
                 std::strerror(why));
    return;
  }
  for (size_t i = 0; i < named_.size(); ++i) {
    driver::OutputName& own = private_.emplace_back();
    own.format = named_[i].format;
    // The index keeps two outputs of one format apart: the second one named gets "/1" and its
    // format's extension.
    own.name = folder_ + "/" + std::to_string(i) + (own.format ? driver::extension(*own.format) : "");
    for (const driver::Format f : driver::kFormats) {
      // An output with a format of its own passes here for that format alone; one without passes
      // for each format, giving one pair per format.
      if (own.format.value_or(f) != f) continue;
      said_as_.emplace_back(driver::output_path(own, f), driver::output_path(named_[i], f));
    }
  }
}

WatchOutputs::~WatchOutputs() {
  if (folder_.empty()) return;
  discard();
  // rmdir removes only an empty directory, so the files go first.
  rmdir(folder_.c_str());
}

Settings WatchOutputs::for_run(const Settings& settings) {
  if (folder_.empty()) return settings;
  discard();
  Settings s = settings;
  // These pointers borrow from private_, which is not altered after construction; the returned
  // settings must not outlive this object.
  s.output = private_.front().name.c_str();
  s.more_outputs.clear();
  for (size_t i = 1; i < private_.size(); ++i) s.more_outputs.push_back(private_[i].name.c_str());
  s.output_follows = false;
  return s;
}

void WatchOutputs::discard() {
  for (const driver::OutputName& own : private_) {
    for (const driver::Format f : driver::kFormats) unlink(driver::output_path(own, f).c_str());
  }
}

// Each format the run wrote of each output, to the file it names then.
void WatchOutputs::publish() {
  for (size_t i = 0; i < private_.size(); ++i) {
    for (const driver::Format f : driver::kFormats) {
      if (private_[i].format.value_or(f) != f) continue;  // its one format, once
      const std::string from = driver::output_path(private_[i], f);
      // A format this run did not write leaves its earlier output untouched.
      if (access(from.c_str(), F_OK) == 0) put_in_place(from, driver::output_path(named_[i], f), f);
    }
  }
  discard();
}

void WatchOutputs::put_in_place(const std::string& from, const std::string& to, driver::Format f) {
  Target& t = target(to);
  std::string error;
  platform::ReplacingFile file;
  const int in = open(from.c_str(), O_RDONLY | O_CLOEXEC);
  bool done = in >= 0 && file.open(to, error);
  if (done && !copy_into(in, file.fd())) {
    // Taken before close below, which could change errno.
    error = std::strerror(errno);
    done = false;
  }
  if (in < 0) error = std::strerror(errno);
  if (in >= 0) close(in);
  if (done) done = file.commit(error);
  else file.abandon();
  if (done) {
    t.failure.succeeded();
  } else if (f == driver::Format::kPng) {
    t.failure.failed(err_, what_of(f), to + ": " + error);
  } else {
    t.failure.failed(err_, what_of(f), to, error);
  }
}

// One entry per path, kept from run to run, so that a repeated failure is still known as the same
// one.
WatchOutputs::Target& WatchOutputs::target(const std::string& path) {
  for (Target& t : targets_) {
    if (t.path == path) return t;
  }
  return targets_.emplace_back(Target{path, {}});
}

}  // namespace vel::cli
