// The file every output is written through: nothing beside the target but
// while it is written, the target's bits kept, an abandoned write leaving the
// old file as it was.
#include "platform/replacing_file.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/temp_dir.hpp"

namespace vel::platform {
namespace {

using vel::testing::TempDir;

// Runs ReplacingFile on real paths, most of them in a temporary folder. Each round opens a target,
// may write through its descriptor, then commits, abandons or simply destroys the object, and the
// target's content or mode is looked at afterwards. The number of entries in the folder shows
// whether a second file stands beside the target.
size_t entries(const std::string& dir) {
  size_t n = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir)) ++n;
  return n;
}

// False for a short write as well as a failed one; the wanted size is cast to signed so that
// write's -1 compares as -1.
bool put(const ReplacingFile& f, const std::string& bytes) {
  return write(f.fd(), bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
}

TEST(ReplacingFile, CommitReplacesTheTargetKeepingItsBitsAndAbandonLeavesIt) {
  TempDir dir;
  const std::string target = dir.path() + "/out.pdf";
  TempDir::write(target, "old");
  // 0640 differs from the 0644 a new file gets under the common umask 022, so the last check tells
  // kept bits from default ones.
  ASSERT_EQ(chmod(target.c_str(), 0640), 0);
  std::string error;
  {
    ReplacingFile f;
    ASSERT_TRUE(f.open(target, error)) << error;
    EXPECT_FALSE(f.in_place());
    ASSERT_TRUE(put(f, "half"));
    EXPECT_EQ(entries(dir.path()), 2u);
    EXPECT_EQ(TempDir::read(target), "old");
    f.abandon();
  }
  EXPECT_EQ(TempDir::read(target), "old");
  EXPECT_EQ(entries(dir.path()), 1u);
  {
    ReplacingFile f;
    ASSERT_TRUE(f.open(target, error)) << error;
    ASSERT_TRUE(put(f, "new"));
  }  // destroyed uncommitted: abandoned
  EXPECT_EQ(TempDir::read(target), "old");
  EXPECT_EQ(entries(dir.path()), 1u);
  // Lives to the end of the test, so the single entry counted below is commit's doing, not the
  // destructor's.
  ReplacingFile f;
  ASSERT_TRUE(f.open(target, error)) << error;
  ASSERT_TRUE(put(f, "new"));
  ASSERT_TRUE(f.commit(error)) << error;
  EXPECT_EQ(TempDir::read(target), "new");
  EXPECT_EQ(entries(dir.path()), 1u);
  struct stat st;
  ASSERT_EQ(stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
}

TEST(ReplacingFile, ANewFileTakesTheUmasksBitsAndAMissingFolderIsTheReason) {
  TempDir dir;
  const std::string target = dir.path() + "/new.svg";
  std::string error;
  ReplacingFile f;
  ASSERT_TRUE(f.open(target, error)) << error;
  ASSERT_TRUE(f.commit(error)) << error;
  struct stat st;
  ASSERT_EQ(stat(target.c_str(), &st), 0);
  // The mask can only be read by setting it, so it is put back at once; a mask of 022 makes the
  // expected mode 0644.
  const mode_t mask = umask(0);
  umask(mask);
  EXPECT_EQ(st.st_mode & 0777, 0666u & ~mask);
  EXPECT_EQ(new_file_mode(), 0666u & ~mask);
  ReplacingFile g;
  EXPECT_FALSE(g.open(dir.path() + "/no-such-dir/x.pdf", error));
  EXPECT_EQ(error, "No such file or directory");
}

TEST(ReplacingFile, ADeviceIsWrittenWhereItIsAndAPipeWithoutAReaderFailsAtOnce) {
  TempDir dir;
  std::string error;
  ReplacingFile null;
  ASSERT_TRUE(null.open("/dev/null", error)) << error;
  EXPECT_TRUE(null.in_place());
  ASSERT_TRUE(put(null, "x"));
  ASSERT_TRUE(null.commit(error)) << error;
  const std::string fifo = dir.path() + "/pipe";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  ReplacingFile pipe;
  // Nobody has the pipe open for reading: a blocking open for writing would hang here, a
  // non-blocking one fails with ENXIO, whose text ends the message.
  EXPECT_FALSE(pipe.open(fifo, error));
  EXPECT_EQ(error, "no reader on the pipe: No such device or address");
  struct stat st;
  ASSERT_EQ(lstat(fifo.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

}  // namespace
}  // namespace vel::platform
