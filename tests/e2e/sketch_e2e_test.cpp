// Sketch mode on the built program: scripted locator and string input,
// the records it writes while recording, and the replay of those records;
// with the locator in sample mode, the loop that does not wait.
#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "support/run_program.hpp"
#include "support/temp_dir.hpp"
#include "support/wait_until.hpp"

namespace vel::testing {
namespace {

ProgramRun sketch(const std::string& script) {
  ProgramOptions o;
  o.input = "ope 1\nsav s.txt\nscr\nnos\n";
  o.input_script = script;
  return run_program(o);
}

ProgramRun replay(const std::string& saved) {
  ProgramOptions o;
  o.input = "ope 1\nloa s.txt\n";
  o.files = {{"s.txt", saved}};
  return run_program(o);
}

using Shape = std::tuple<int, int, std::vector<int>, std::vector<int>, std::vector<int>>;

// Polylines, text, fill areas and the drawing primitives: opcode, the
// sub-function, CONTRL words 1 and 3, PTSIN and INTIN.
std::vector<Shape> shapes(const ProgramRun& r) {
  std::vector<Shape> out;
  for (const TraceLine& t : r.trace) {
    if (t.op != 6 && t.op != 8 && t.op != 9 && t.op != 11) continue;
    out.emplace_back(t.op, t.op == 11 ? t.sub() : 0, std::vector<int>{t.contrl[1], t.contrl[3]}, t.ptsin, t.intin);
  }
  return out;
}

std::string source_file(const std::string& path) {
  std::ifstream f(std::string(VEL_SOURCE_DIR) + "/" + path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// Each shape from the points 100,200 and 300,400, and a text, while recording.
const char* const kEveryShape =
    "1,1 c\n100,200 #13\n300,400 #13\n"
    "1,1 b\n100,200 #13\n300,400 #32\n"
    "1,1 R\n100,200 #13\n300,400 #13\n"
    "1,1 l\n100,200 #32\n300,400 #13\n"
    "1,1 F\n100,200 #32\n300,400 #13\n"
    "5,5 q\n"
    "16000,16000 t\nABC\n"
    "0,0 x\n";

TEST(SketchE2E, EveryShapeWritesExactlyItsRecordLine) {
  const ProgramRun r = sketch(kEveryShape);
  ASSERT_TRUE(r.trace_ok);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.file("s.txt"),
            "circle 100,200 200\n"
            "bar 100,200 300,400\n"
            "line 100,200 100,400 300,400 300,200 100,200\n"
            "line 100,200 300,400 \n"
            "fill 100,200 300,400 \n"
            "text 16000,16000 /ABC\n");
  EXPECT_EQ(r.body(), "* * * * * ") << "sketch mode prints nothing";
  // Nothing is left in XOR mode, and every marker drawn was removed.
  EXPECT_EQ(r.ops(7).size() % 2, 0u);
  ASSERT_FALSE(r.ops(32).empty());
  EXPECT_EQ(r.ops(32).back().intin, std::vector<int>{2});
}

TEST(SketchE2E, ReplayingTheSaveFileSendsTheSameShapeRequests) {
  const ProgramRun drawn = sketch(kEveryShape);
  ASSERT_TRUE(drawn.trace_ok);
  const ProgramRun replayed = replay(drawn.file("s.txt"));
  ASSERT_TRUE(replayed.trace_ok);
  EXPECT_EQ(shapes(drawn).size(), 6u);
  EXPECT_EQ(shapes(replayed), shapes(drawn));
  EXPECT_TRUE(replayed.ops(28).empty()) << "no sketch mode in the replay";
}

TEST(SketchE2E, SixtyPointPolylineEndsAtTheLimitAndReplaysTheSame) {
  std::string script = "5,5 l\n";
  for (int i = 1; i <= 60; ++i) script += std::to_string(i) + "," + std::to_string(i) + " #32\n";
  script += "1,1 #13\n0,0 x\n";
  const ProgramRun drawn = sketch(script);
  ASSERT_TRUE(drawn.trace_ok);
  const std::string saved = drawn.file("s.txt");
  ASSERT_EQ(std::count(saved.begin(), saved.end(), '\n'), 1) << saved;
  EXPECT_LE(saved.size(), 256u);
  ASSERT_EQ(drawn.ops(6).size(), 1u);
  const TraceLine line = drawn.ops(6)[0];
  EXPECT_GT(line.contrl[1], 0);
  EXPECT_LE(line.contrl[1], 50);
  const ProgramRun replayed = replay(saved);
  ASSERT_EQ(replayed.ops(6).size(), 1u);
  EXPECT_EQ(replayed.ops(6)[0].ptsin, line.ptsin);
  EXPECT_EQ(replayed.ops(6)[0].contrl[1], line.contrl[1]);
}

TEST(SketchE2E, BundledExampleReproducesItsSaveFileAndReplays) {
  ProgramOptions o;
  o.args = {"sketch.vel"};
  o.files = {{"sketch.vel", source_file("examples/sketch/sketch.vel")}};
  o.input_script = source_file("examples/sketch/sketch.input");
  const ProgramRun drawn = run_program(o);
  ASSERT_TRUE(drawn.trace_ok);
  EXPECT_EQ(drawn.status, 0) << drawn.err;
  const std::string committed = source_file("examples/sketch/sketch.sav");
  ASSERT_FALSE(committed.empty());
  EXPECT_EQ(drawn.file("sketch.sav"), committed);

  ProgramOptions again;
  again.args = {"replay.vel"};
  again.files = {{"replay.vel", source_file("examples/sketch/replay.vel")}, {"sketch.sav", committed}};
  const ProgramRun replayed = run_program(again);
  ASSERT_TRUE(replayed.trace_ok);
  EXPECT_EQ(shapes(replayed), shapes(drawn));
  EXPECT_EQ(replayed.file("sketch.sav"), committed) << "replaying leaves the file alone";
}

using Clock = std::chrono::steady_clock;

// Draws a line, puts the locator in sample mode and enters sketch mode.
constexpr const char* kSampledSketch = "ope 1\nlin 0,0 32767,32767\nimo 2 1\nscr\n";

// vel running in the current directory with the trace in trace.txt and the
// picture in picture.png; killed when the test leaves it running.
struct Running {
  pid_t pid = -1;
  int stdin_fd = -1;  // the write end of its standard input, without a terminal
  Running() = default;
  Running(const Running&) = delete;
  Running& operator=(const Running&) = delete;
  ~Running() {
    if (stdin_fd >= 0) close(stdin_fd);
    if (pid <= 0) return;
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
};

// terminal, when given, becomes its controlling terminal and its standard
// streams; otherwise standard input is a pipe.
void start_vel(Running& vel, const char* file, int terminal = -1) {
  int p[2] = {-1, -1};
  if (terminal < 0 && pipe(p) != 0) return;
  const pid_t pid = fork();
  if (pid == 0) {
    setsid();
    if (terminal >= 0) {
      ioctl(terminal, TIOCSCTTY, 0);
      for (int fd = 0; fd < 3; ++fd) dup2(terminal, fd);
    } else {
      dup2(p[0], 0);
      close(p[0]);
      close(p[1]);
      const int null = open("/dev/null", O_WRONLY);
      dup2(null, 1);
      dup2(null, 2);
    }
    setenv("VEL_DISPLAY", "none", 1);
    setenv("VEL_TRACE", "trace.txt", 1);
    setenv("VEL_OUTPUT", "picture.png", 1);
    unsetenv("VEL_INPUT");
    execl(VEL_BINARY, VEL_BINARY, file, static_cast<char*>(nullptr));
    _exit(127);
  }
  vel.pid = pid;
  if (terminal >= 0) return;
  close(p[0]);
  vel.stdin_fd = p[1];
}

// Until the trace shows a locator request; false after 10 s.
bool wait_for_locator_request() {
  return wait_until([] { return TempDir::read("trace.txt").find("op=28 ") != std::string::npos; });
}

bool is_png(const char* name) { return TempDir::read(name).rfind("\x89PNG", 0) == 0; }

long file_size(const char* name) {
  struct stat st;
  return stat(name, &st) == 0 ? static_cast<long>(st.st_size) : -1;
}

struct Ended {
  int status = -1;  // -1: still running at the deadline, then killed
  double cpu_seconds = 0;
};

Ended wait_end(Running& vel, std::chrono::milliseconds within) {
  Ended e;
  const pid_t pid = vel.pid;
  vel.pid = -1;
  const bool ended = wait_until(
      [&] {
        int st = 0;
        struct rusage use = {};
        if (wait4(pid, &st, WNOHANG, &use) != pid) return false;
        e.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
        e.cpu_seconds = static_cast<double>(use.ru_utime.tv_sec + use.ru_stime.tv_sec) +
                        static_cast<double>(use.ru_utime.tv_usec + use.ru_stime.tv_usec) / 1e6;
        return true;
      },
      within);
  if (!ended) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
  return e;
}

// In sample mode the locator answers at once. The loop must give the
// processor away, keep the trace small and still end promptly at Ctrl-C, with
// the picture written.
TEST(SketchE2E, SampledLocatorYieldsAndEndsAtInterruptWithThePicture) {
  TempDir dir;
  Running vel;
  start_vel(vel, nullptr);
  ASSERT_GT(vel.pid, 0);
  const std::string lines = kSampledSketch;
  ASSERT_EQ(write(vel.stdin_fd, lines.data(), lines.size()), static_cast<ssize_t>(lines.size()));
  ASSERT_TRUE(wait_for_locator_request());
  // A rate needs a span of time to be measured over.
  const long before = file_size("trace.txt");
  std::this_thread::sleep_for(std::chrono::seconds(1));
  const long after = file_size("trace.txt");
  const auto t0 = Clock::now();
  kill(vel.pid, SIGINT);
  const Ended end = wait_end(vel, std::chrono::milliseconds(5000));
  const auto took = Clock::now() - t0;
  EXPECT_EQ(end.status, 130);
  EXPECT_LT(took, std::chrono::milliseconds(1000)) << "ended at the signal, not by the grace exit";
  EXPECT_LT(end.cpu_seconds, 0.3) << "the loop gave the processor away";
  EXPECT_LT(after - before, 64 * 1024) << "trace bytes in one second of sampling";
  EXPECT_TRUE(is_png("picture.png"));
}

// ESC on the terminal ends sketch mode in sample mode as it ends a command
// file: status 0, the picture written.
TEST(SketchE2E, EscapeOnTheTerminalEndsASampledSketch) {
  TempDir dir;
  TempDir::write("sketch.vel", kSampledSketch);
  int master = -1, slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  Running vel;
  start_vel(vel, "sketch.vel", slave);
  close(slave);
  ASSERT_GT(vel.pid, 0);
  // The banner and the prompts wait in the terminal; nobody needs to read them.
  ASSERT_TRUE(wait_for_locator_request());
  ASSERT_EQ(write(master, "\x1b", 1), 1);
  const Ended end = wait_end(vel, std::chrono::milliseconds(3000));
  close(master);
  EXPECT_EQ(end.status, 0);
  EXPECT_TRUE(is_png("picture.png"));
}

}  // namespace
}  // namespace vel::testing
