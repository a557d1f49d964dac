// Recording as a user meets it when things go wrong: a disk that fills, a
// recording that would read itself back, a program killed mid-line. A save
// file only ever holds whole lines, each one a line that was executed.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <random>
#include <string>
#include <thread>

#include "support/run_program.hpp"
#include "support/temp_dir.hpp"
#include "support/wait_until.hpp"

namespace vel::testing {
namespace {

// vel in dir with standard input and error on pipes and standard output
// thrown away, its signals as a shell leaves them, the files it writes held
// to file_size_limit bytes (0: no limit of the test's).
struct Running {
  pid_t pid = -1;
  int in = -1, err = -1;
};

Running start(const std::string& dir, const char* arg = nullptr, size_t file_size_limit = 0) {
  Running r;
  int in[2], err[2];
  if (pipe(in) != 0 || pipe(err) != 0) return r;
  r.pid = fork();
  if (r.pid == 0) {
    setsid();
    dup2(in[0], 0);
    dup2(err[1], 2);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    for (int fd : {in[0], in[1], err[0], err[1], null}) close(fd);
    if (chdir(dir.c_str()) != 0) _exit(126);
    prepare_child(file_size_limit);
    setenv("VEL_DISPLAY", "none", 1);
    unsetenv("VEL_TRACE");
    unsetenv("VEL_INPUT");
    execl(VEL_BINARY, VEL_BINARY, arg, static_cast<char*>(nullptr));
    _exit(127);
  }
  close(in[0]);
  close(err[1]);
  r.in = in[1];
  r.err = err[0];
  return r;
}

void send(const Running& r, const std::string& text) {
  ASSERT_EQ(write(r.in, text.data(), text.size()), static_cast<ssize_t>(text.size()));
}

// Takes in what standard error has, waiting up to 50 ms for it; false once
// it has ended.
bool read_error(const Running& r, std::string& err) {
  struct pollfd p = {r.err, POLLIN, 0};
  if (poll(&p, 1, 50) <= 0) return true;
  char buf[4096];
  const ssize_t n = read(r.err, buf, sizeof buf);
  if (n > 0) err.append(buf, static_cast<size_t>(n));
  return n > 0;
}

// Reads standard error until it holds a whole line, the program ends or 5 s
// pass.
void read_error_line(const Running& r, std::string& err) {
  bool open = true;
  wait_until([&] { return !open || err.find('\n') != std::string::npos; }, std::chrono::seconds(5),
             [&] { open = read_error(r, err); });
}

// Ends the input, collects the rest of standard error and the exit status.
int finish(Running& r, std::string& err) {
  close(r.in);
  bool open = true;
  if (!wait_until([&] { return !open; }, std::chrono::seconds(5), [&] { open = read_error(r, err); })) {
    kill(r.pid, SIGKILL);
  }
  close(r.err);
  int st = 0;
  waitpid(r.pid, &st, 0);
  return WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
}

// Numbered lines of one length, so that a torn, lost or spliced line shows.
std::string numbered_lines(int count) {
  std::string lines;
  for (int i = 0; i < count; ++i) lines += "lin 749,0 32018," + std::to_string(10000 + i) + "\n";
  return lines;
}

// Empty when saved is the first whole lines of recorded; otherwise the line
// where it goes wrong.
std::string whole_line_prefix_fault(const std::string& saved, const std::string& recorded) {
  const size_t common = static_cast<size_t>(
      std::mismatch(saved.begin(), saved.end(), recorded.begin(), recorded.end()).first - saved.begin());
  if (common == saved.size() && (saved.empty() || saved.back() == '\n')) return "";
  const size_t line = saved.rfind('\n', common == 0 ? 0 : common - 1);
  const size_t from = line == std::string::npos ? 0 : line + 1;
  return "at byte " + std::to_string(common) + ": saved \"" + saved.substr(from, 40) + "\", executed \"" +
         recorded.substr(from, 40) + "\"";
}

// Records numbered lines into save until a write fails, frees room with
// make_room, then runs more lines and a fresh recording. The save file must
// hold whole lines from the start of the recording, none written after the
// failure, and the failure must be told once, with the reason.
void expect_recording_stops_at_the_failure(const std::string& save, int reason, void (*make_room)(),
                                           size_t file_size_limit = 0) {
  Running r = start(".", nullptr, file_size_limit);
  const std::string recorded = numbered_lines(600);
  send(r, "sav " + save + "\n" + recorded);
  std::string err;
  read_error_line(r, err);
  ASSERT_NE(err.find('\n'), std::string::npos) << "the failed write is reported";
  make_room();
  send(r, "lin 1,1 2,2\nlin 3,3 4,4\nsav again.vel\nver\nnos\n");
  EXPECT_EQ(finish(r, err), 0);

  const std::string saved = TempDir::read(save);
  EXPECT_FALSE(saved.empty());
  EXPECT_LT(saved.size(), recorded.size()) << "the write never failed";
  EXPECT_EQ(whole_line_prefix_fault(saved, recorded), "");
  EXPECT_EQ(TempDir::read("again.vel"), "ver\n") << "the interpreter goes on and records again";
  EXPECT_EQ(err.find('\n'), err.size() - 1) << "told once: " << err;
  EXPECT_EQ(err.rfind("vel: ", 0), 0u) << err;
  EXPECT_NE(err.find(save), std::string::npos) << err;
  EXPECT_NE(err.find(std::strerror(reason)), std::string::npos) << err;
}

TEST(RecordingE2E, AFullDiskLeavesWholeLinesAndStopsTheRecording) {
  TempDir dir;
  mkdir("disk", 0755);
  if (geteuid() != 0 || mount("tmpfs", "disk", "tmpfs", 0, "size=16k") != 0) {
    GTEST_SKIP() << "needs root to mount a small tmpfs";
  }
  struct Unmount {
    std::string path;
    ~Unmount() { umount2(path.c_str(), MNT_DETACH); }
  } unmount{dir.path() + "/disk"};
  // Half the disk, freed once the recording has failed.
  TempDir::write("disk/filler", std::string(8192, 'f'));
  expect_recording_stops_at_the_failure("disk/s.vel", ENOSPC, [] { unlink("disk/filler"); });
}

TEST(RecordingE2E, AFileSizeLimitLeavesWholeLinesAndStopsTheRecording) {
  TempDir dir;
  expect_recording_stops_at_the_failure(
      "s.vel", EFBIG, [] {}, 1000);
}

// Loading the file being recorded, directly or from a command file, or
// recording into the command file being read, or into the file or pipe that
// standard input reads, would go round for ever: each is refused with a
// message, and the files stay as they were.
TEST(RecordingE2E, TheFileBeingRecordedIsNeverTheFileBeingLoaded) {
  const std::string kUnknown = "\nUnknown command\n";
  const struct {
    const char* what;
    std::map<std::string, std::string> files;
    std::vector<std::string> args;
    std::string input, body, g;
    std::string input_file = "";  // standard input: this file instead of input
    std::string err = "";         // the lines of command files named as failed
  } cases[] = {
      {"loa of the save file, then after nos",
       {},
       {},
       "sav g.vel\nfoo\nloa g.vel\nnos\nloa g.vel\n",
       "* * " + kUnknown + "* \ncan't load g.vel: it is being recorded\n* * " + kUnknown + "* ",
       "foo\n",
       "",
       "vel: g.vel:1: Unknown command: foo\n"},
      {"a command file loading the save file by another path",
       {{"a.vel", "ver n\nloa ./g.vel\nfoo\n"}},
       {},
       "sav g.vel\nfoo\nloa a.vel\nnos\n",
       "* * " + kUnknown + "* \ncan't load ./g.vel: it is being recorded\n" + kUnknown + "* * ",
       "foo\nloa a.vel\nver n\nfoo\n",
       "",
       "vel: a.vel:2: can't load ./g.vel: it is being recorded: loa ./g.vel\nvel: a.vel:3: Unknown command: foo\n"},
      {"app into the command file",
       {{"g.vel", "foo\napp g.vel\nver\n"}},
       {"g.vel"},
       "",
       kUnknown + "\ncan't record into g.vel: it is being loaded\n* ",
       "foo\napp g.vel\nver\n",
       "",
       "vel: g.vel:1: Unknown command: foo\nvel: g.vel:2: can't record into g.vel: it is being loaded: app g.vel\n"},
      {"sav into the command file",
       {{"g.vel", "foo\nsav ./g.vel\nver\n"}},
       {"g.vel"},
       "",
       kUnknown + "\ncan't record into ./g.vel: it is being loaded\n* ",
       "foo\nsav ./g.vel\nver\n",
       "",
       "vel: g.vel:1: Unknown command: foo\nvel: g.vel:2: can't record into ./g.vel: it is being loaded: sav "
       "./g.vel\n"},
      {"sav into the file that is standard input",
       {{"g.vel", "foo\nsav g.vel\nver\n"}},
       {},
       "",
       "* " + kUnknown + "* \ncan't record into g.vel: it is being loaded\n* * ",
       "foo\nsav g.vel\nver\n",
       "g.vel"},
      {"app into the file that is standard input, by another path",
       {{"g.vel", "foo\napp ./g.vel\nver\n"}},
       {},
       "",
       "* " + kUnknown + "* \ncan't record into ./g.vel: it is being loaded\n* * ",
       "foo\napp ./g.vel\nver\n",
       "g.vel"},
      {"sav into the pipe that is standard input",
       {},
       {},
       "foo\nsav /dev/stdin\nver\n",
       "* " + kUnknown + "* \ncan't record into /dev/stdin: it is being loaded\n* * ",
       ""},
  };
  for (const auto& c : cases) {
    ProgramOptions o;
    o.file_size_limit = 1 << 20;  // a loop that is not refused ends here
    o.files = c.files;
    o.args = c.args;
    o.input = c.input;
    o.input_file = c.input_file;
    o.timeout_seconds = 5;
    const ProgramRun r = run_program(o);
    // Compared a little beyond the expected text: a loop shows in a few lines.
    EXPECT_EQ(r.body().substr(0, c.body.size() + 80), c.body) << c.what;
    EXPECT_EQ(r.file("g.vel").substr(0, c.g.size() + 80), c.g) << c.what;
    EXPECT_EQ(r.err, c.err) << c.what;
    EXPECT_EQ(r.status, 0) << c.what;
  }
}

// A kill can leave the last recorded line cut; app then starts its lines on
// a line of their own, the cut line as it was. When even the line end does
// not fit, that is said and nothing is recorded.
TEST(RecordingE2E, AppAfterACutLastLineStartsOnALineOfItsOwn) {
  const std::string kCut = "lin 1,1 2,2\nlin 3,3 4";
  const struct {
    const char* what;
    std::map<std::string, std::string> files;
    size_t file_size_limit;
    std::string saved, said;
  } cases[] = {
      {"a cut last line", {{"s.vel", kCut}}, 0, kCut + "\nlin 5,5 6,6\nver\n", ""},
      {"a whole last line", {{"s.vel", "lin 1,1 2,2\n"}}, 0, "lin 1,1 2,2\nlin 5,5 6,6\nver\n", ""},
      {"an empty file", {{"s.vel", ""}}, 0, "lin 5,5 6,6\nver\n", ""},
      {"no file yet", {}, 0, "lin 5,5 6,6\nver\n", ""},
      {"no room for the line end",
       {{"s.vel", kCut}},
       kCut.size(),
       kCut,
       "vel: cannot write to the save file s.vel: " + std::string(std::strerror(EFBIG)) + "; recording stopped\n"},
  };
  for (const auto& c : cases) {
    ProgramOptions o;
    o.files = c.files;
    o.input = "app s.vel\nlin 5,5 6,6\nver\nnos\n";
    o.env = {{"VEL_TRACE", ""}};
    o.file_size_limit = c.file_size_limit;
    const ProgramRun r = run_program(o);
    EXPECT_EQ(r.file("s.vel"), c.saved) << c.what;
    EXPECT_EQ(r.err, c.said) << c.what;
    EXPECT_EQ(r.status, 0) << c.what;
  }
}

// SIGKILL at random points of a long recording: whatever the moment, the save
// file holds the first lines executed, whole but for a line cut where a page
// of the file ends.
TEST(RecordingE2E, AKillAtAnyMomentLeavesWholeExecutedLines) {
  TempDir dir;
  const std::string recorded = numbered_lines(60000);
  TempDir::write("c.vel", "sav s.vel\n" + recorded);
  std::mt19937 random(20240611);
  std::uniform_int_distribution<int> delay_us(0, 80000);
  int cut_mid_way = 0;
  for (int run = 0; run < 10; ++run) {
    unlink("s.vel");
    Running r = start(".", "c.vel");
    close(r.in);
    std::this_thread::sleep_for(std::chrono::microseconds(delay_us(random)));
    kill(r.pid, SIGKILL);
    std::string err;
    finish(r, err);
    const std::string saved = TempDir::read("s.vel");
    // SIGKILL can stop the kernel between the pages of one write: a line
    // that straddles a 4 KiB page of the file may be cut there, and only
    // there, still a prefix of what was executed.
    std::string whole = saved;
    if (!whole.empty() && whole.back() != '\n' && whole.size() % 4096 == 0) {
      EXPECT_EQ(recorded.compare(0, saved.size(), saved), 0) << "run " << run;
      whole.erase(whole.rfind('\n') + 1);
    }
    ASSERT_EQ(whole_line_prefix_fault(whole, recorded), "") << "run " << run;
    if (!saved.empty() && saved.size() < recorded.size()) ++cut_mid_way;
  }
  EXPECT_GT(cut_mid_way, 0) << "no kill landed while lines were being recorded";
}

}  // namespace
}  // namespace vel::testing
