/*
 * Checks where the prompt's history is kept, how lines reach the file and what is said when the
 * file cannot be used. The location is worked out from a made-up environment, so the real one has
 * no say. The other tests drive HistoryFile in the order a session does, load first and then
 * append, and compare both the file's bytes and the text written to the error stream.
 */
#include "core/history_file.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "support/temp_dir.hpp"

namespace vel {
namespace {

using testing::TempDir;

// look_up receives nothing but a name, so the table it searches is reached through this pointer.
// It must be set before look_up is called.
const std::map<std::string, std::string>* environment = nullptr;

// Answers as getenv does: null for a name that is not set, an empty string for one set to nothing.
// The returned text belongs to the map and lasts as long as it does.
const char* look_up(const char* name) {
  const auto it = environment->find(name);
  return it == environment->end() ? nullptr : it->second.c_str();
}

// VEL_HISTORY wins as soon as it is set, and set to nothing it gives an empty location.
// XDG_STATE_HOME counts only as an absolute path, so "relative" and the empty value both fall
// through to HOME.
TEST(HistoryFile, WhereTheHistoryIsKept) {
  const struct {
    std::map<std::string, std::string> env;
    std::string where;
  } cases[] = {
      {{{"VEL_HISTORY", "/x/mine"}, {"XDG_STATE_HOME", "/s"}, {"HOME", "/h"}}, "/x/mine"},
      {{{"VEL_HISTORY", ""}, {"HOME", "/h"}}, ""},
      {{{"XDG_STATE_HOME", "/s"}, {"HOME", "/h"}}, "/s/vel/history"},
      {{{"XDG_STATE_HOME", "relative"}, {"HOME", "/h"}}, "/h/.local/state/vel/history"},
      {{{"XDG_STATE_HOME", ""}, {"HOME", "/h"}}, "/h/.local/state/vel/history"},
      {{{"HOME", "/h"}}, "/h/.local/state/vel/history"},
  };
  for (const auto& c : cases) {
    environment = &c.env;
    EXPECT_EQ(history_location(look_up), c.where) << c.where;
  }
}

// What is said on err while f runs.
template <typename F>
std::string said(F&& f) {
  char* buffer = nullptr;
  size_t length = 0;
  std::FILE* err = open_memstream(&buffer, &length);
  f(err);
  // A memory stream's buffer and length are sure to be current only after a flush or a close, so
  // this comes before the text is built. The buffer is then the caller's to free.
  std::fclose(err);
  std::string text(buffer, length);
  std::free(buffer);
  return text;
}

void append(HistoryFile& h, const std::string& line) { h.append(line.data(), line.size()); }

TEST(HistoryFile, LinesAreKeptAsTheyAreEnteredInFoldersMadeForThem) {
  TempDir dir;
  const std::string path = dir.path() + "/state/vel/history";
  EXPECT_EQ(said([&](std::FILE* err) {
              HistoryFile h(path, err);
              EXPECT_TRUE(h.load().empty()) << "no file yet";
              append(h, "ope 1");
              EXPECT_EQ(TempDir::read(path), "ope 1\n") << "on disk at once";
              append(h, "bar 0,0 100,100");
            }),
            "");
  // A second object on the same path stands for the next session, which must find both lines.
  EXPECT_EQ(said([&](std::FILE* err) {
              HistoryFile h(path, err);
              EXPECT_EQ(h.load(), (std::vector<std::string>{"ope 1", "bar 0,0 100,100"}));
            }),
            "");
  // The folders made for the history are open to their owner alone.
  struct stat st;
  ASSERT_EQ(stat((dir.path() + "/state/vel").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

// Two sessions at once: each line of each is kept, in the order entered,
// and the file never holds more than the last kHistoryLines.
TEST(HistoryFile, TwoSessionsAtOnceKeepEveryLineAndTheFileStaysShort) {
  TempDir dir;
  const std::string path = dir.path() + "/history";
  TempDir::write(path, "old\ncut sho");  // a last line cut short by a kill
  HistoryFile one(path, stderr), two(path, stderr);
  // Both load before either appends, so neither has seen the other's lines when it writes.
  one.load();
  two.load();
  append(one, "one 1");
  append(two, "two 1");
  append(one, "one 2");
  // The cut-off "cut sho" was given a line end before "one 1" went in; otherwise the two would
  // have become one line.
  EXPECT_EQ(TempDir::read(path), "old\ncut sho\none 1\ntwo 1\none 2\n");
  for (size_t i = 0; i < kHistoryLines; ++i) append(i % 2 == 0 ? one : two, "line " + std::to_string(i));
  const std::vector<std::string> kept = HistoryFile(path, stderr).load();
  ASSERT_EQ(kept.size(), kHistoryLines);
  EXPECT_EQ(kept.front(), "line 0");
  EXPECT_EQ(kept.back(), "line " + std::to_string(kHistoryLines - 1));
  EXPECT_EQ(std::count(kept.begin(), kept.end(), std::string("one 2")), 0);
  // Counting line ends in the file shows that the file itself was shortened, and not just the list
  // load returns.
  const std::string text = TempDir::read(path);
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), static_cast<long>(kHistoryLines));
}

// A history that cannot be read or written is said once; the prompt then
// keeps its lines in memory only.
TEST(HistoryFile, AHistoryThatCannotBeUsedIsSaidOnce) {
  TempDir dir;
  ASSERT_EQ(mkdir("folder", 0755), 0);
  TempDir::write("plain", "x\n");
  ASSERT_EQ(mkfifo("pipe", 0600), 0);
  const struct {
    const char* path;
    std::string said;
  } cases[] = {
      {"folder", "vel: cannot read the history folder: Is a directory; the prompt goes on without it\n"},
      {"plain/history", "vel: cannot read the history plain/history: Not a directory; the prompt goes on without it\n"},
      {"pipe", "vel: cannot read the history pipe: not a file; the prompt goes on without it\n"},
      // Nothing can be made there, by root either.
      {"/proc/vel-history",
       "vel: cannot write the history /proc/vel-history: No such file or directory; the prompt goes on without it\n"},
      {"/dev/null", ""},
      {"", ""},
  };
  // Two appends follow the load, yet one message is expected at most. For /proc/vel-history the
  // load is silent, since a missing file is no error, and the first append speaks. A pipe must be
  // turned down without waiting: a plain open for reading would block until a writer came.
  for (const auto& c : cases) {
    EXPECT_EQ(said([&](std::FILE* err) {
                HistoryFile h(c.path, err);
                EXPECT_TRUE(h.load().empty());
                append(h, "ope 1");
                append(h, "upd");
              }),
              c.said)
        << c.path;
  }
  EXPECT_EQ(TempDir::read("plain"), "x\n");
}

}  // namespace
}  // namespace vel
