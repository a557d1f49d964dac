// The files the program writes and reads beside its streams, as a user meets
// them when something is in the way: a link planted beside the picture, a
// pipe nobody reads, a device, an endless input script, a full disk. Nothing
// hangs, nothing but the named file is written, and every failure is said
// once with the system's reason.
#include <fcntl.h>
#include <poll.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "support/run_program.hpp"
#include "support/temp_dir.hpp"
#include "support/wait_until.hpp"

namespace vel::testing {
namespace {

// Plants an obstacle in a fresh directory or picks a device, runs the program once against it with
// a drawing script on standard input, then checks the finished run. VEL_OUTPUT, VEL_INPUT and
// VEL_TRACE point the program at the awkward path, so the obstacle has to be in place before the
// run begins. Afterwards the tests look at the messages and, where files matter, at what lies on
// disk. A whole-text match on standard error also proves that nothing was said twice.
ProgramRun run(const std::string& input, const std::map<std::string, std::string>& env, int timeout = 10) {
  return run_program({.input = input, .env = env, .timeout_seconds = timeout});
}

// The search resumes one character after each match, so overlapping matches count too: "aa" is
// found twice in "aaa".
size_t count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// Searching backwards from position 0 can match only at the very start, which makes this a prefix
// test; empty or shorter input gives false.
bool is_png(const std::string& bytes) { return bytes.rfind("\x89PNG\r\n\x1a\n", 0) == 0; }

// A set makes the comparison independent of the order in which the directory lists its entries;
// "." and ".." are not among them.
std::set<std::string> names_in(const std::string& dir) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) names.insert(entry.path().filename());
  return names;
}

TEST(OutputFilesE2E, ALinkPlantedBesideThePictureLeadsNowhere) {
  TempDir dir;
  const std::string victim = dir.path() + "/victim";
  TempDir::write(victim, "keep me");
  // A program that opened this name and followed the link would overwrite the victim with picture
  // data.
  ASSERT_EQ(symlink(victim.c_str(), (dir.path() + "/pic.png.tmp").c_str()), 0);
  const ProgramRun r = run("ope 1\nbar 0,0 9000,9000\nupd\n", {{"VEL_OUTPUT", dir.path() + "/pic.png"}});
  EXPECT_EQ(r.err, "");
  const std::string kept = TempDir::read(victim);
  // Comparing inside EXPECT_TRUE keeps a failure from printing a whole binary picture; the size is
  // enough to tell.
  EXPECT_TRUE(kept == "keep me") << "the link's target now holds " << kept.size() << " bytes";
  struct stat st;
  // lstat does not follow links, so a link left under the picture's name would fail the next check
  // instead of passing for its target.
  ASSERT_EQ(lstat((dir.path() + "/pic.png").c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_TRUE(is_png(TempDir::read(dir.path() + "/pic.png")));
  // The planted link must survive under its own name, and no further working file may remain.
  EXPECT_EQ(names_in(dir.path()), (std::set<std::string>{"pic.png", "pic.png.tmp", "victim"}));
}

TEST(OutputFilesE2E, ThePictureKeepsTheTargetsPermissions) {
  struct Case {
    int existing_mode;  // -1: no file yet
    mode_t umask_bits;
    int expected;
  };
  // An existing file keeps its mode whatever the umask: 0664 stays 0664 under 077. A new file gets
  // 0666 less the umask: 027 leaves 0640, and 002 leaves 0664.
  const Case cases[] = {{0600, 022, 0600}, {0664, 077, 0664}, {-1, 027, 0640}, {-1, 002, 0664}};
  for (const Case& c : cases) {
    TempDir dir;
    const std::string pic = dir.path() + "/pic.png";
    if (c.existing_mode >= 0) {
      TempDir::write(pic, "old");
      // Set explicitly because the mode given when a file is created is cut by the umask, while
      // chmod is not.
      chmod(pic.c_str(), static_cast<mode_t>(c.existing_mode));
    }
    // The umask belongs to the whole process and is inherited by its children. It is put back
    // right after the run, before an ASSERT can leave the test early.
    const mode_t old_mask = umask(c.umask_bits);
    const ProgramRun r = run("ope 1\nbar 0,0 9000,9000\n", {{"VEL_OUTPUT", pic}});
    umask(old_mask);
    EXPECT_EQ(r.err, "");
    struct stat st;
    ASSERT_EQ(stat(pic.c_str(), &st), 0);
    // The mask drops the file type bits and keeps the permissions with the setuid, setgid and
    // sticky bits.
    EXPECT_EQ(st.st_mode & 07777, static_cast<mode_t>(c.expected)) << std::oct << c.existing_mode;
    EXPECT_TRUE(is_png(TempDir::read(pic)));
  }
}

TEST(OutputFilesE2E, APipeWithoutAReaderIsReportedOnceAndSkipped) {
  TempDir dir;
  const std::string fifo = dir.path() + "/pipe";
  // A plain open for writing would block here until a reader came; a non-blocking one fails at
  // once with ENXIO, the reason expected below.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // Three writes: two updates and the end.
  const ProgramRun r = run("ope 1\nupd\nbar 0,0 9000,9000\nupd\ncle\n", {{"VEL_OUTPUT", fifo}}, 5);
  EXPECT_EQ(r.status, 0);
  // All three writes meet the same missing reader, yet only the first may be reported.
  EXPECT_EQ(count(r.err, "vel: cannot write the picture"), 1u) << r.err;
  EXPECT_NE(r.err.find(fifo), std::string::npos) << r.err;
  EXPECT_NE(r.err.find(std::strerror(ENXIO)), std::string::npos) << r.err;
}

// Everything written into the pipe at path by the next writer, until it
// closes it; the reader is there before the program starts.
class PipeReader {
 public:
  explicit PipeReader(const std::string& path) : fd_(open(path.c_str(), O_RDONLY | O_NONBLOCK)) {
    thread_ = std::thread([this] {
      bool open = true;
      const auto read_some = [&] {
        // No POLLHUP before a writer has come: it waits for the program.
        struct pollfd p = {fd_, POLLIN, 0};
        if (poll(&p, 1, 100) <= 0) return;
        char buf[65536];
        const ssize_t n = read(fd_, buf, sizeof buf);
        if (n > 0) bytes_.append(buf, static_cast<size_t>(n));
        open = n != 0;
      };
      wait_until([&] { return !open; }, kWaitLimit, read_some);
    });
  }
  ~PipeReader() {
    if (thread_.joinable()) thread_.join();
    close(fd_);
  }
  PipeReader(const PipeReader&) = delete;
  PipeReader& operator=(const PipeReader&) = delete;
  const std::string& bytes() {
    thread_.join();
    return bytes_;
  }

 private:
  int fd_;
  std::string bytes_;
  std::thread thread_;
};

TEST(OutputFilesE2E, DevicesAndPipesWithAReaderAreWrittenWhereTheyAre) {
  TempDir dir;
  const std::string fifo = dir.path() + "/pipe";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  PipeReader reader(fifo);
  const std::string draw = "ope 1\nbar 0,0 9000,9000\n";
  const ProgramRun piped = run(draw, {{"VEL_OUTPUT", fifo}});
  EXPECT_EQ(piped.err, "");
  EXPECT_TRUE(is_png(reader.bytes())) << reader.bytes().size();

  const ProgramRun null = run(draw + "upd\n", {{"VEL_OUTPUT", "/dev/null"}});
  EXPECT_EQ(null.err, "");
  struct stat st;
  ASSERT_EQ(stat("/dev/null", &st), 0);
  // A program that put its picture in place by renaming a new file over the target would leave a
  // regular file here.
  EXPECT_TRUE(S_ISCHR(st.st_mode)) << "the device itself stays";

  // Standard output is a pipe here, as in "| cat".
  const ProgramRun out = run(draw, {{"VEL_OUTPUT", "/dev/stdout"}});
  EXPECT_EQ(out.err, "");
  // The prompts share this stream with the picture, so the signature may stand anywhere in it.
  EXPECT_NE(out.out.find("\x89PNG\r\n\x1a\n"), std::string::npos);
  ASSERT_EQ(lstat("/dev/stdout", &st), 0);
  EXPECT_FALSE(S_ISREG(st.st_mode)) << "the name itself stays";
}

TEST(OutputFilesE2E, AnEndlessScriptLineIsAMisfitAndReadingStopsAtTheBound) {
  // /dev/zero gives neither a newline nor an end of file, so a reader waiting for either would
  // never finish.
  const ProgramRun r = run("ope 1\ninl\n", {{"VEL_INPUT", "/dev/zero"}}, 3);
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.err.find("vel: input script line 1 does not fit the locator request (a line of at most 4096 bytes)"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(count(r.err, "\n"), 1u) << r.err;
  struct rusage usage;
  // For children this is the peak of the largest one waited for so far, not a sum, so earlier runs
  // in this test process count as well.
  ASSERT_EQ(getrusage(RUSAGE_CHILDREN, &usage), 0);
  EXPECT_LT(usage.ru_maxrss, 256L * 1024) << "kilobytes at the peak of the largest run";
}

TEST(OutputFilesE2E, AFailedTraceOrAnUnreadableScriptIsSaidOnceWithTheReason) {
  TempDir dir;
  struct Case {
    std::map<std::string, std::string> env;
    std::string said;
  };
  const Case cases[] = {
      {{{"VEL_TRACE", "/dev/full"}}, "vel: cannot write the trace to /dev/full: " + std::string(std::strerror(ENOSPC))},
      {{{"VEL_INPUT", dir.path()}}, "vel: can't open the input script " + dir.path() + ": " + std::strerror(EISDIR)},
  };
  for (const Case& c : cases) {
    const ProgramRun r = run("ope 1\nbar 0,0 9000,9000\nupd\ncle\nupd\n", c.env);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, c.said + "\n") << c.said;
    EXPECT_EQ(r.body(), "* * * * * * ") << "the program goes on";
  }
}

// The file size limit a user sets with "ulimit -f": each output that meets it
// is said once with the reason, and the interpreter goes on to the end of its
// lines (qui: status 1), never killed by SIGXFSZ. What is left of each file
// is whole: the save file and the trace end at a line end, a picture, a page
// or a metafile is complete or not there.
// Memory that runs out for real (a screen too large for the address space
// left): the program says so once and ends with status 2, alone and in a
// batch, with the lines recorded so far whole and the old picture as it was.
// The same limit draws a small screen: it is the screen that does not fit.
TEST(OutputFilesE2E, RunningOutOfMemoryIsSaidAndEndsWithAFailure) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "a sanitizer's shadow memory takes more than any limit";
#endif
  const std::string file = "sav s.vel\nfin 1\nope 1\nbar 0,0 32000,32000\nupd\n";
  for (const bool batch : {false, true}) {
    SCOPED_TRACE(batch ? "a batch" : "a session");
    for (const char* size : {"64x48", "4096x4096"}) {
      const bool fits = std::string(size) == "64x48";
      std::vector<std::string> args = {"-s", size, "-o", "pic.png", "f.vel"};
      if (batch) args.insert(args.begin(), "-b");
      const ProgramRun r = run_program(
          {.args = args, .files = {{"f.vel", file}, {"pic.png", "old"}}, .address_space_limit = 16u << 20});
      if (fits) {
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        continue;
      }
      EXPECT_EQ(r.status, 2) << r.err;
      EXPECT_EQ(r.err, "vel: out of memory\n");
      EXPECT_EQ(r.file("s.vel"), "fin 1\n");
      EXPECT_EQ(r.file("pic.png"), "old");
    }
  }
}

TEST(OutputFilesE2E, AFileSizeLimitStopsOnlyTheOutputThatMeetsIt) {
  std::string recorded, drawn;
  for (int i = 0; i < 300; ++i) {
    recorded += "lin 749,0 32018," + std::to_string(10000 + i) + "\n";
    drawn += "lin " + std::to_string(i * 100) + ",0 32018," + std::to_string(i * 97) + "\n";
  }
  const std::string too_large = std::strerror(EFBIG);
  struct Case {
    const char* what;
    std::string input;
    std::vector<std::string> args;
    std::string file, said, ends_with;  // ends_with "": the file is not left
  };
  const Case cases[] = {
      {"the save file",
       "sav s.vel\n" + recorded,
       {},
       "s.vel",
       "vel: cannot write to the save file s.vel: " + too_large + "; recording stopped",
       "\n"},
      {"the picture",
       "ope 1\nfin 3\nfst 1\nbar 0,0 32767,32767\nupd\n",
       {"-o", "pic.png"},
       "pic.png",
       "vel: cannot write the picture: pic.png: " + too_large,
       ""},
      {"the printer", "ope 21\n" + drawn + "clo\n", {"-o", "pic.pdf"}, "pic.pdf", "pic.pdf", "%%EOF\n"},
      {"the metafile", "ope 31\n" + drawn + "clo\n", {"-o", "pic.svg"}, "pic.svg", "pic.svg", "</svg>\n"},
      {"the trace",
       "ope 1\n" + drawn,
       {"-o", "/dev/null", "-t", "t.txt"},
       "t.txt",
       "vel: cannot write the trace to t.txt: " + too_large,
       "\n"},
  };
  for (const Case& c : cases) {
    ProgramOptions o;
    o.input = c.input + "ver\nqui\n";
    o.args = c.args;
    o.env = {{"VEL_TRACE", ""}};  // only the outputs of the case
    o.file_size_limit = 1000;
    const ProgramRun r = run_program(o);
    EXPECT_EQ(r.status, 1) << c.what << ": the lines after the failure ran to qui\n" << r.err;
    EXPECT_EQ(count(r.err, "\n"), 1u) << c.what << ": said once\n" << r.err;
    EXPECT_NE(r.err.find(c.said), std::string::npos) << c.what << "\n" << r.err;
    EXPECT_NE(r.err.find(too_large), std::string::npos) << c.what << "\n" << r.err;
    EXPECT_EQ(r.err.rfind("vel: ", 0), 0u) << c.what << "\n" << r.err;
    const std::string left = r.file(c.file);
    if (c.ends_with.empty() || !r.has_file(c.file)) {
      EXPECT_FALSE(r.has_file(c.file)) << c.what << ": " << left.size() << " bytes left";
      continue;
    }
    EXPECT_FALSE(left.empty()) << c.what;
    EXPECT_GE(left.size(), c.ends_with.size()) << c.what;
    EXPECT_EQ(left.compare(left.size() - std::min(left.size(), c.ends_with.size()), std::string::npos, c.ends_with), 0)
        << c.what << " ends in \"" << left.substr(left.size() - std::min<size_t>(left.size(), 40)) << "\"";
    if (c.file == "s.vel") {
      EXPECT_EQ(recorded.compare(0, left.size(), left), 0) << "the lines executed, in order";
    }
  }
}

// A 16 KB file system, mounted for the test; only root may.
class OutputFilesFullDiskE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip in SetUp keeps the test body from running, but TearDown still runs, which is why
    // mounted_ records whether there is anything to undo.
    if (geteuid() != 0) GTEST_SKIP() << "mounting a small file system needs root";
    // Mounted over the temporary directory itself, so whatever the test puts there shares the 16
    // KB.
    if (mount("tmpfs", dir_.path().c_str(), "tmpfs", 0, "size=16k") != 0) {
      GTEST_SKIP() << "cannot mount a tmpfs: " << std::strerror(errno);
    }
    mounted_ = true;
  }
  void TearDown() override {
    // MNT_DETACH takes the mount out of the tree even if something still uses it. TearDown runs
    // before dir_ is destroyed.
    if (mounted_) umount2(dir_.path().c_str(), MNT_DETACH);
  }
  const std::string& path() const { return dir_.path(); }

 private:
  TempDir dir_;
  bool mounted_ = false;
};

TEST_F(OutputFilesFullDiskE2E, APictureThatDoesNotFitIsSaidWithTheReasonAndTheOldOneStays) {
  const std::string pic = path() + "/pic.png";
  TempDir::write(pic, "old");
  // Hatching the whole raster makes a picture of some 80 KB.
  const ProgramRun r = run("ope 1\nfin 3\nfst 1\nbar 0,0 32767,32767\nupd\n",
                           {{"VEL_OUTPUT", pic}, {"VEL_SIZE", "1024x1024"}});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "vel: cannot write the picture: " + pic + ": " + std::strerror(ENOSPC) + "\n");
  // Writing straight into the target would have truncated the old content before the disk filled
  // up.
  EXPECT_EQ(TempDir::read(pic), "old");
  EXPECT_EQ(names_in(path()), std::set<std::string>{"pic.png"}) << "no half-written file is left";
}

}  // namespace
}  // namespace vel::testing
