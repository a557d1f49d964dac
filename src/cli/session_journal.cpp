/*
 * Collects the session's lines in memory and writes them in batches to a file in a private folder.
 * line_recorded fills the buffer, flush empties it, and the destructor flushes before it removes
 * file and folder. Once file_ is null, after a failed open or write, further lines are dropped.
 */
#include "cli/session_journal.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "cli/private_folder.hpp"

#include "core/command_table.hpp"
#include "platform/clock.hpp"
#include "platform/write_all.hpp"
#include "core/control_commands.hpp"

namespace vel::cli {

SessionJournal::SessionJournal(std::FILE* err) : err_(err), folder_(private_folder("vel-session")) {
  if (!folder_.empty()) {
    const std::string path = folder_ + "/" + kName;
    file_ = open_text_file(path.c_str(), "w");
    if (file_) path_ = path;
  }
  if (path_.empty()) {
    std::fprintf(err_, "vel: no file for the session's lines (%s): the page offers none\n", std::strerror(errno));
  }
}

namespace {
constexpr size_t kHeldBytes = 64 * 1024;
constexpr int64_t kHeldNs = 200'000'000;
}  // namespace

SessionJournal::~SessionJournal() {
  flush();
  file_.reset();
  if (!path_.empty()) unlink(path_.c_str());
  // rmdir takes only an empty folder, so the file goes first.
  if (!folder_.empty()) rmdir(folder_.c_str());
}

void SessionJournal::line_recorded(const char* line) {
  if (!file_) return;
  const int number = lookup_command(line);
  // Command numbers start at 1 and 0 means unknown, hence the minus one.
  if (number != 0 && commands[number - 1].handler == loa_command) return;
  // An unknown command keeps its line end.
  held_.append(line, std::strcspn(line, "\n"));
  held_ += '\n';
  if (held_.size() >= kHeldBytes || platform::coarse_now_ns() - written_ns_ >= kHeldNs) flush();
}

void SessionJournal::flush() {
  // Noted even when nothing is held, so the 200 ms run from the last flush, not the last write.
  written_ns_ = platform::coarse_now_ns();
  if (!file_ || held_.empty()) return;
  const bool written = platform::write_all_or_nothing(fileno(file_.get()), held_.data(), held_.size());
  held_.clear();
  if (written) return;
  std::fprintf(err_, "vel: cannot write the session's lines to %s: %s; the page's copy stops there\n", path_.c_str(),
               std::strerror(errno));
  file_.reset();
}

}  // namespace vel::cli
