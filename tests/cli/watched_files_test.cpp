#include "cli/watched_files.hpp"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "support/temp_dir.hpp"

namespace vel::cli {
namespace {

using testing::TempDir;

// The run's view of a file: opened as the interpreter opens it.
void run_opens(WatchedFiles& files, const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "r");
  ASSERT_NE(f, nullptr) << path;
  files.opened(path, f);
  std::fclose(f);
}

TEST(WatchedFiles, ASaveInPlaceOrByRenameIsAChangeAndNothingElseIs) {
  TempDir dir;
  TempDir::write("house.vel", "ope 1\n");
  TempDir::write("sub.vel", "lin 0,0 1,1\n");
  WatchedFiles files;
  run_opens(files, "house.vel");
  run_opens(files, "sub.vel");
  EXPECT_FALSE(files.changed());
  TempDir::write("other.txt", "x");
  EXPECT_EQ(TempDir::read("house.vel"), "ope 1\n");
  EXPECT_FALSE(files.changed()) << "files beside them, and reading them, change nothing";

  // Each save changes the size too: a file system's clock is coarse, and
  // these are written within microseconds of each other.
  TempDir::write("sub.vel", "lin 0,0 22,22\n");
  EXPECT_TRUE(files.changed()) << "written in place";

  files.clear();
  run_opens(files, "house.vel");
  run_opens(files, "sub.vel");
  TempDir::write("new.vel", "ope 1\nbar 0,0 1,1\n");
  ASSERT_EQ(std::rename("new.vel", "house.vel"), 0);
  EXPECT_TRUE(files.changed()) << "renamed over";
}

TEST(WatchedFiles, AMissingFileChangesWhenItAppearsAndTheFirstSightCounts) {
  TempDir dir;
  WatchedFiles files;
  files.missing("later.vel");
  EXPECT_FALSE(files.changed());
  TempDir::write("later.vel", "ope 1\n");
  EXPECT_TRUE(files.changed());

  // Loaded, saved by the run itself before it was read again: what the run
  // began with is what counts.
  files.clear();
  run_opens(files, "later.vel");
  TempDir::write("later.vel", "ope 1\nupd\n");
  run_opens(files, "later.vel");
  EXPECT_TRUE(files.changed());

  // Written by the run before it first read it: no change, so a file that
  // records what it then loads does not run for ever.
  files.clear();
  TempDir::write("recorded.vel", "lin 0,0 1,1\n");
  run_opens(files, "recorded.vel");
  EXPECT_FALSE(files.changed());
}

// What stood where a file was asked for and could not be opened: only its
// replacement, or its becoming readable, is something new to run.
TEST(WatchedFiles, WhatCouldNotBeOpenedChangesOnlyWhenReplacedOrMadeReadable) {
  struct Case {
    const char* what;
    void (*make)();  // what stands at house.vel
    void (*idle)();  // what is no save of it
    void (*mend)();  // what makes it something to run
  };
  const Case cases[] = {
      {"a directory", [] { ASSERT_EQ(mkdir("house.vel", 0755), 0); },
       [] { TempDir::write("house.vel/inside.vel", "ope 1\n"); },
       [] {
         ASSERT_EQ(std::remove("house.vel/inside.vel"), 0);
         ASSERT_EQ(rmdir("house.vel"), 0);
         TempDir::write("house.vel", "ope 1\n");
       }},
      {"a file no one may read",
       [] {
         TempDir::write("house.vel", "ope 1\n");
         ASSERT_EQ(chmod("house.vel", 0), 0);
       },
       [] { TempDir::write("other.vel", "ope 1\n"); }, [] { ASSERT_EQ(chmod("house.vel", 0644), 0); }},
      {"a dangling link", [] { ASSERT_EQ(symlink("nowhere.vel", "house.vel"), 0); },
       [] { TempDir::write("other.vel", "ope 1\n"); }, [] { TempDir::write("nowhere.vel", "ope 1\n"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    c.make();
    WatchedFiles files;
    EXPECT_TRUE(files.missing("house.vel"));
    EXPECT_FALSE(files.missing("house.vel")) << "seen once a run";
    EXPECT_FALSE(files.changed()) << "it is as the run found it";
    c.idle();
    EXPECT_FALSE(files.changed());
    c.mend();
    EXPECT_TRUE(files.changed());
  }
}

TEST(WatchedFiles, TheDirectoriesOfTheFilesAndOfWhereTheirLinksLead) {
  TempDir dir;
  ASSERT_EQ(mkdir("rooms", 0755), 0);
  ASSERT_EQ(mkdir("real", 0755), 0);
  TempDir::write("real/wall.vel", "lin 0,0 1,1\n");
  ASSERT_EQ(symlink("../real/wall.vel", "rooms/wall.vel"), 0);
  TempDir::write("house.vel", "loa rooms/wall.vel\n");
  WatchedFiles files;
  run_opens(files, "house.vel");
  run_opens(files, "rooms/wall.vel");
  files.missing("rooms/roof.vel");
  const std::vector<std::string> d = files.directories();
  auto has = [&](const std::string& s) { return std::find(d.begin(), d.end(), s) != d.end(); };
  EXPECT_TRUE(has("."));
  EXPECT_TRUE(has("rooms"));
  EXPECT_TRUE(has(dir.path() + "/real")) << "an edit of the link's target is a save too";
  EXPECT_EQ(std::count(d.begin(), d.end(), "rooms"), 1) << "each once";

  // A save's event names the directory by any of its names.
  EXPECT_TRUE(files.has(".", "house.vel"));
  EXPECT_TRUE(files.has(dir.path(), "house.vel"));
  EXPECT_TRUE(files.has("rooms", "wall.vel"));
  EXPECT_TRUE(files.has(dir.path() + "/real", "wall.vel"));
  EXPECT_TRUE(files.has("rooms", "roof.vel")) << "a missing file too";
  EXPECT_FALSE(files.has(".", "wall.vel"));
  EXPECT_FALSE(files.has("real", "house.vel"));
}

TEST(DirectoryWatch, NamesTheFilesWrittenAndRenamedIntoTheDirectory) {
  TempDir dir;
  DirectoryWatch watch;
  if (watch.fd() < 0) GTEST_SKIP() << "no inotify here";
  watch.add(".");
  watch.add(dir.path());  // the same directory: one watch, under its first name
  EXPECT_FALSE(watch.drain());
  std::vector<std::string> saved;
  auto woken = [&] {
    saved.clear();
    struct pollfd p = {watch.fd(), POLLIN, 0};
    return poll(&p, 1, 5000) == 1 && watch.drain([&](const std::string& d, std::string_view name) {
      saved.push_back(d + "/" + std::string(name));
    });
  };
  TempDir::write("house.vel", "ope 1\n");
  EXPECT_TRUE(woken()) << "written and closed";
  EXPECT_EQ(saved, std::vector<std::string>{"./house.vel"});
  TempDir::write(".house.vel.tmp", "ope 1\nupd\n");
  EXPECT_TRUE(woken());
  ASSERT_EQ(std::rename(".house.vel.tmp", "house.vel"), 0);
  EXPECT_TRUE(woken()) << "renamed into place";
  EXPECT_EQ(saved, std::vector<std::string>{"./house.vel"});
  EXPECT_FALSE(watch.drain()) << "everything was read";
}

}  // namespace
}  // namespace vel::cli
