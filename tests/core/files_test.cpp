#include "core/files.hpp"

#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "support/temp_dir.hpp"

namespace vel {
namespace {

using testing::TempDir;

TEST(Files, AppendedLinesAreOnDiskWithoutAFlush) {
  TempDir dir;
  File f = open_text_file("s.vel", "w");
  ASSERT_TRUE(f);
  EXPECT_TRUE(append_line(f.get(), "lin 0,0 1,1", 11));
  EXPECT_TRUE(append_line(f.get(), "", 0));
  EXPECT_EQ(TempDir::read("s.vel"), "lin 0,0 1,1\n\n");
}

// A write past the file size limit is cut short and then fails, as on a full
// disk: the part of the line that went out is taken back.
TEST(Files, AFailedAppendLeavesTheWholeLinesBefore) {
  TempDir dir;
  File f = open_text_file("s.vel", "a");
  ASSERT_TRUE(f);
  struct rlimit old;
  getrlimit(RLIMIT_FSIZE, &old);
  struct rlimit capped = old;
  capped.rlim_cur = 30;
  const sighandler_t old_signal = signal(SIGXFSZ, SIG_IGN);
  setrlimit(RLIMIT_FSIZE, &capped);
  const std::string line = "lin 749,0 32018,10000";  // 22 bytes with its line end
  const bool first = append_line(f.get(), line.data(), line.size());
  const bool second = append_line(f.get(), line.data(), line.size());
  const int reason = errno;
  setrlimit(RLIMIT_FSIZE, &old);
  signal(SIGXFSZ, old_signal);
  EXPECT_TRUE(first);
  EXPECT_FALSE(second);
  EXPECT_EQ(reason, EFBIG);
  EXPECT_EQ(TempDir::read("s.vel"), line + "\n");
}

// The command file's lines are the lines fgets reads from the same bytes:
// long lines in pieces, a NUL inside a line, lines across the read-ahead's
// end, a last line without its line end.
TEST(Files, CommandFileReadsTheLinesFgetsReads) {
  TempDir dir;
  std::string text = "lin 0,0 1,1\n\nupd\n" + std::string(1100, 'x') + "\nab\0cd\n";
  for (int i = 0; text.size() < 200000; ++i)
    text += "lin " + std::to_string(i) + ",5 " + std::string(i % 600, '7') + "\n";
  text += "qui";
  for (const size_t size : {size_t{512}, size_t{2}}) {
    TempDir::write("c.vel", text);
    CommandFile file;
    file = open_text_file("c.vel", "r");
    File reference = open_text_file("c.vel", "r");
    ASSERT_TRUE(file && reference);
    std::string line(size, '?'), expected(size, '?');
    int lines = 0;
    for (;; ++lines) {
      const size_t got = file.read_line(line.data(), size);
      const bool want = std::fgets(expected.data(), static_cast<int>(size), reference.get()) != nullptr;
      ASSERT_EQ(got != 0, want) << "line " << lines << " of size " << size;
      if (!want) break;
      ASSERT_EQ(got, std::strlen(expected.data())) << "line " << lines << " of size " << size;
      ASSERT_EQ(std::memcmp(line.data(), expected.data(), size), 0) << "line " << lines << " of size " << size;
    }
    EXPECT_GT(lines, 500);
  }
}

TEST(Files, SameFileByIdentityNotByName) {
  TempDir dir;
  TempDir::write("g.vel", "");
  TempDir::write("other.vel", "");
  ASSERT_EQ(link("g.vel", "hard.vel"), 0);
  ASSERT_EQ(symlink("g.vel", "soft.vel"), 0);
  File g = open_text_file("g.vel", "r");
  File other = open_text_file("other.vel", "r");
  const struct {
    const char* name;
    bool same;
  } cases[] = {{"g.vel", true},    {"./g.vel", true},    {"hard.vel", true},
               {"soft.vel", true}, {"other.vel", false}, {"missing.vel", false}};
  for (const auto& c : cases) {
    EXPECT_EQ(same_file(c.name, g.get()), c.same) << c.name;
    File opened = open_text_file(c.name, "r");
    EXPECT_EQ(same_file(opened.get(), g.get()), c.same) << c.name;
  }
  EXPECT_FALSE(same_file("g.vel", nullptr));
  EXPECT_FALSE(same_file(g.get(), nullptr));
  EXPECT_FALSE(same_file(g.get(), other.get()));
}

// What is recorded into a file or a pipe comes back to whoever reads it; a
// terminal or a device keeps the two apart.
TEST(Files, ReadsBackTheFileOrPipeItReadsButNoDevice) {
  TempDir dir;
  TempDir::write("g.vel", "");
  TempDir::write("other.vel", "");
  ASSERT_EQ(link("g.vel", "hard.vel"), 0);
  File g = open_text_file("g.vel", "r");
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  File pipe_in(fdopen(ends[0], "r"));
  const std::string pipe_name = "/proc/self/fd/" + std::to_string(ends[0]);
  File null(std::fopen("/dev/null", "r"));
  const struct {
    const char* name;
    std::FILE* input;
    bool back;
  } cases[] = {{"g.vel", g.get(), true},         {"hard.vel", g.get(), true},
               {"other.vel", g.get(), false},    {pipe_name.c_str(), pipe_in.get(), true},
               {"/dev/null", null.get(), false}, {"g.vel", nullptr, false}};
  for (const auto& c : cases) EXPECT_EQ(reads_back(c.name, c.input), c.back) << c.name;
  close(ends[1]);
}

}  // namespace
}  // namespace vel
