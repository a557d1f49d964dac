// The printer and the metafile in the built program, as a user meets them.
// Each test is skipped while the program opens no printer (device 21).
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "driver/vector/paper_compare.hpp"
#include "support/run_program.hpp"
#include "support/temp_dir.hpp"

namespace vel::testing {
namespace {

// Holds no `ope` of its own: each test puts the device in front, so the same commands can go to
// the printer, the metafile or the screen. It ends with a newline, so more commands can be
// appended directly.
constexpr const char* kDrawing =
    "lwi 615\nlco 2\nlin 2000,2000 30000,30000\nfin 3\nfst 3\nfco 4\nbar 4000,18000 14000,30000\n"
    "mty 4\nmsc 2000\nmar 24000,8000\ntex 2000,4000 /Paper\n";

// The program started on a command file in dir, as a child of its own with
// the default signal dispositions, an empty signal mask and, when given, a
// limit to its address space: its pid, standard error going to err.
pid_t start_program(const std::string& dir, const std::string& script, const std::string& output,
                    const std::string& err, rlim_t address_space = RLIM_INFINITY) {
  const std::string out_setting = "VEL_OUTPUT=" + output;
  std::vector<const char*> argv = {VEL_BINARY, "-d", "none", script.c_str(), nullptr};
  std::vector<const char*> envp = {out_setting.c_str(), "VEL_DISPLAY=none", nullptr};
  const int in = open("/dev/null", O_RDWR | O_CLOEXEC);
  const int to = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  const pid_t pid = fork();
  if (pid == 0) {
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    for (int s : {SIGPIPE, SIGXFSZ, SIGINT, SIGTERM}) signal(s, SIG_DFL);
    const struct rlimit limit { address_space, address_space };
    if (address_space != RLIM_INFINITY) setrlimit(RLIMIT_AS, &limit);
    dup2(in, 0);
    dup2(in, 1);
    dup2(to, 2);
    if (chdir(dir.c_str()) != 0) _exit(126);
    execve(VEL_BINARY, const_cast<char* const*>(argv.data()), const_cast<char* const*>(envp.data()));
    _exit(127);
  }
  close(in);
  close(to);
  return pid;
}

// The exit status; 128 + the signal when one ended it.
int status_of(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

int run_script(const std::string& dir, const std::string& commands, const std::string& output, std::string& err,
               rlim_t address_space = RLIM_INFINITY) {
  TempDir::write(dir + "/script.vel", commands);
  const int status = status_of(start_program(dir, "script.vel", output, dir + "/err.txt", address_space));
  err = TempDir::read(dir + "/err.txt");
  return status;
}

std::vector<std::string> names_in(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

struct Kind {
  const char* open;
  const char* extension;
  const char* head;  // how the file starts
  const char* what;  // in the messages
};
constexpr Kind kKinds[] = {{"ope 21\n", ".pdf", "%PDF-", "the printer's page"},
                           {"ope 31\n", ".svg", "<?xml", "the metafile's picture"}};

// The probe runs the program once; the static keeps the answer for the later tests. An empty list
// counts as no printer and is ruled out before opens[0] is read.
bool program_has_paper() {
  static const bool has = [] {
    const ProgramRun r = run_program({.input = "ope 21\n"});
    const auto opens = r.ops(1);
    return !opens.empty() && opens[0].result == 0;
  }();
  return has;
}

TEST(PaperProgram, TwoPagesThatPdfinfoReads) {
  if (!program_has_paper()) GTEST_SKIP() << "the program opens no printer";
  if (!have_tool("pdfinfo")) GTEST_SKIP() << "pdfinfo is not installed";
  const ProgramRun r = run_program({.input = std::string("ope 21\n") + kDrawing + "cle\ncir 16000,16000 6000\nclo\n",
                                    .env = {{"VEL_OUTPUT", ".screen.pdf"}}});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(pdf_pages(r.dir + "/.screen.pdf"), 2);
}

TEST(PaperProgram, MetafileRendersAsTheScreenDraws) {
  if (!program_has_paper()) GTEST_SKIP() << "the program opens no printer";
  if (!have_tool("rsvg-convert")) GTEST_SKIP() << "rsvg-convert is not installed";
  const ProgramOptions size{.env = {{"VEL_SIZE", "160x120"}}};
  ProgramOptions screen_run = size, paper_run = size;
  screen_run.input = std::string("ope 1\n") + kDrawing;
  paper_run.input = std::string("ope 31\n") + kDrawing;
  paper_run.env["VEL_OUTPUT"] = ".screen.svg";
  const ProgramRun s = run_program(screen_run), p = run_program(paper_run);
  TempDir dir;
  RgbImage screen, paper, diff;
  ASSERT_TRUE(read_png_rgb(s.dir + "/.screen.png", screen));
  ASSERT_TRUE(render_paper(p.dir + "/.screen.svg", screen.width, screen.height, paper));
  EXPECT_EQ(differing(screen, paper, diff), 0u);
}

TEST(PaperProgram, UnwritablePageIsSaidOnceAndTheProgramGoesOn) {
  if (!program_has_paper()) GTEST_SKIP() << "the program opens no printer";
  const ProgramRun r = run_program({.input = std::string("ope 21\n") + kDrawing + "upd\nbar 0,0 99,99\nupd\nqui\n",
                                    .env = {{"VEL_OUTPUT", "no-such-dir/out.pdf"}}});
  EXPECT_EQ(r.status, 1) << "qui ran after the failures";
  EXPECT_EQ(r.err, "vel: cannot write the printer's page to no-such-dir/out.pdf: No such file or directory\n");
}

// The name the file used to be written through first: a link planted
// there is not followed, and nothing is left beside the file.
TEST(PaperProgram, ALinkPlantedAtTheOldTemporaryNameLeadsNowhere) {
  if (!program_has_paper()) GTEST_SKIP() << "the program opens no printer";
  for (const Kind& k : kKinds) {
    TempDir dir;
    const std::string victim = dir.path() + "/victim", file = dir.path() + "/out" + k.extension;
    TempDir::write(victim, "keep me");
    ASSERT_EQ(symlink(victim.c_str(), (file + ".tmp").c_str()), 0);
    std::string err;
    EXPECT_EQ(run_script(dir.path(), std::string(k.open) + kDrawing + "upd\n", file, err), 0);
    EXPECT_EQ(err, "") << k.extension;
    EXPECT_EQ(TempDir::read(victim), "keep me") << k.extension;
    struct stat st;
    ASSERT_EQ(lstat(file.c_str(), &st), 0) << k.extension;
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(TempDir::read(file).rfind(k.head, 0), 0u) << k.extension;
    const std::string ext = k.extension;
    const std::vector<std::string> expected = {"err.txt", "out" + ext, "out" + ext + ".tmp", "script.vel", "victim"};
    EXPECT_EQ(names_in(dir.path()), expected);
  }
}

// Two programs writing the same document at once, each writing it at every
// page: neither trips over the other's file, and the file is whole.
TEST(PaperProgram, TwoRunsWritingTheSameFileAtOnceBothSucceed) {
  if (!program_has_paper()) GTEST_SKIP() << "the program opens no printer";
  if (!have_tool("pdfinfo")) GTEST_SKIP() << "pdfinfo is not installed";
  for (const Kind& k : kKinds) {
    TempDir dir;
    std::string commands = k.open;
    for (int i = 0; i < 60; ++i) commands += "bar " + std::to_string(100 * i) + ",0 9000,9000\ncle\nupd\n";
    const std::string output = dir.path() + "/shared" + k.extension;
    TempDir::write(dir.path() + "/script.vel", commands);
    const pid_t a = start_program(dir.path(), "script.vel", output, dir.path() + "/a.txt");
    const pid_t b = start_program(dir.path(), "script.vel", output, dir.path() + "/b.txt");
    EXPECT_EQ(status_of(a), 0) << k.extension;
    EXPECT_EQ(status_of(b), 0) << k.extension;
    EXPECT_EQ(TempDir::read(dir.path() + "/a.txt"), "") << k.extension;
    EXPECT_EQ(TempDir::read(dir.path() + "/b.txt"), "") << k.extension;
    const std::string file = dir.path() + "/shared" + k.extension;
    if (std::string(k.extension) == ".pdf") EXPECT_EQ(pdf_pages(file), 61);
    else EXPECT_EQ(TempDir::read(file).rfind(k.head, 0), 0u);
    const std::string ext = k.extension;
    const std::vector<std::string> expected = {"a.txt", "b.txt", "script.vel", "shared" + ext};
    EXPECT_EQ(names_in(dir.path()), expected);
  }
}

// What a page holds in memory does not grow with what is drawn on it: 20,000
// hatched bars and texts, kilobytes each as calls kept until the page is
// written, draw within 64 MiB of address space, the whole file written.
TEST(PaperProgram, AFullPageDrawsInLittleMemory) {
  if (!program_has_paper()) GTEST_SKIP() << "the program opens no printer";
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "a sanitizer's shadow memory takes more than any limit";
#endif
  std::string drawing = "fin 3\nfst 5\n";
  for (int i = 0; i < 20000; ++i) {
    const std::string x = std::to_string(i * 37 % 30000), y = std::to_string(i * 53 % 30000);
    drawing += "bar " + x + "," + y + " " + std::to_string(i * 37 % 30000 + 2000) + "," +
               std::to_string(i * 53 % 30000 + 2000) + "\ntex " + x + "," + y + " /Paper\n";
  }
  for (const Kind& k : kKinds) {
    TempDir dir;
    std::string err;
    EXPECT_EQ(run_script(dir.path(), k.open + drawing, dir.path() + "/out" + k.extension, err, 64u << 20), 0)
        << k.extension;
    EXPECT_EQ(err, "") << k.extension;
    const std::string file = TempDir::read(dir.path() + "/out" + k.extension);
    EXPECT_EQ(file.rfind(k.head, 0), 0u) << k.extension;
    EXPECT_TRUE(file.ends_with(std::string(k.extension) == ".pdf" ? "%%EOF\n" : "</svg>\n")) << k.extension;
  }
}

// Memory that runs out for real, under a limit to the address space: the
// program says so and ends with a status that is not 0, and the file it had
// written stays as it was, byte for byte.
TEST(PaperProgram, RunningOutOfMemoryEndsTheRunAndLeavesTheWrittenFile) {
  if (!program_has_paper()) GTEST_SKIP() << "the program opens no printer";
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "a sanitizer's shadow memory takes more than any limit";
#endif
  for (const Kind& k : kKinds) {
    const std::string before = std::string(k.open) + kDrawing + "upd\nfin 2\nfco 1\n";
    // A new fill design at every bar: each colour is one more to keep.
    std::string commands = before;
    for (int i = 0; i < 300000; ++i)
      commands += "col 1 " + std::to_string(i % 1000) + " " + std::to_string(i / 1000) + " 0\nbar 0,0 99,99\n";
    TempDir whole, limited;
    std::string err;
    ASSERT_EQ(run_script(whole.path(), before, whole.path() + "/out" + k.extension, err), 0);
    const int status = run_script(limited.path(), commands, limited.path() + "/out" + k.extension, err, 16u << 20);
    EXPECT_NE(status, 0) << k.extension;
    EXPECT_LT(status, 128) << "ended by a signal: " << err;
    EXPECT_EQ(err, std::string("vel: out of memory drawing ") + k.what + "\n");
    const std::string file = std::string("/out") + k.extension;
    const std::string kept = TempDir::read(limited.path() + file);
    EXPECT_FALSE(kept.empty()) << k.extension;
    EXPECT_TRUE(kept == TempDir::read(whole.path() + file)) << k.extension << " changed to " << kept.size() << " bytes";
    const std::string ext = k.extension;
    const std::vector<std::string> expected = {"err.txt", "out" + ext, "script.vel"};
    EXPECT_EQ(names_in(limited.path()), expected);
  }
}

// Dashes and gaps along long lines of every line type, measured step by
// step against the screen's: lines across, up, at slopes either side of 45
// degrees and a shallow one. At each step along the major axis, whether the
// pixels about the line there hold ink; the dashes and gaps are the runs of
// those. Each line runs between pixel centres an odd number of pixels apart,
// so that no dash's end lands on a pixel's centre.
TEST(PaperProgram, DashesAndGapsAlongLongLinesAreTheScreens) {
  if (!program_has_paper()) GTEST_SKIP() << "the program opens no printer";
  if (!have_tool("pdftoppm") || !have_tool("rsvg-convert")) GTEST_SKIP() << "pdftoppm or rsvg-convert is missing";
  constexpr int kSide = 256;  // pixels of 128 units each way
  struct Line {
    int x0, y0, x1, y1;  // pixels, y up
  };
  const Line lines[] = {
      {5, 240, 240, 240}, {250, 5, 250, 230}, {10, 10, 111, 85}, {120, 10, 150, 111}, {160, 20, 241, 53}};
  std::string drawing = "lco 2\n";
  auto at = [](int px, int py) { return std::to_string(px * 128 + 64) + "," + std::to_string(py * 128 + 64); };
  for (const Line& l : lines) drawing += "lin " + at(l.x0, l.y0) + " " + at(l.x1, l.y1) + "\n";
  // The steps of a line, each 1 where a pixel within one of the line's
  // centre across the minor axis is red, or partly red: a viewer's smoothing
  // may split a pixel whose centre lies near the line's side, but never one
  // past a dash's end, which lies half a pixel from the nearest centre.
  auto steps_of = [&](const RgbImage& img, const Line& l) {
    std::string runs;
    const bool x_major = std::abs(l.x1 - l.x0) >= std::abs(l.y1 - l.y0);
    const int n = x_major ? std::abs(l.x1 - l.x0) : std::abs(l.y1 - l.y0);
    for (int i = 0; i <= n; ++i) {
      const double t = n == 0 ? 0 : static_cast<double>(i) / n;
      const int cx = static_cast<int>(std::lround(l.x0 + (l.x1 - l.x0) * t));
      const int cy = static_cast<int>(std::lround(l.y0 + (l.y1 - l.y0) * t));
      bool ink = false;
      for (int d = -1; d <= 1; ++d) {
        const int x = cx + (x_major ? 0 : d), row = kSide - 1 - (cy + (x_major ? d : 0));
        const uint8_t* c = img.at(x, row);
        ink = ink || (c[0] > 160 && c[1] < 224 && c[2] < 224);
      }
      runs += ink ? '1' : '0';
    }
    return runs;
  };
  const ProgramOptions size{.env = {{"VEL_SIZE", std::to_string(kSide) + "x" + std::to_string(kSide)}}};
  TempDir dir;  // where the read-backs are made
  for (int type = 1; type <= 6; ++type) {
    const std::string commands = "lty " + std::to_string(type) + "\n" + drawing;
    ProgramOptions screen_run = size;
    screen_run.input = "ope 1\n" + commands;
    const ProgramRun s = run_program(screen_run);
    RgbImage screen;
    ASSERT_TRUE(read_png_rgb(s.dir + "/.screen.png", screen));
    for (const Kind& k : kKinds) {
      ProgramOptions paper_run = size;
      paper_run.input = std::string(k.open) + commands;
      paper_run.env["VEL_OUTPUT"] = std::string(".screen") + k.extension;
      const ProgramRun p = run_program(paper_run);
      RgbImage paper;
      ASSERT_TRUE(render_paper(p.dir + "/.screen" + k.extension, kSide, kSide, paper));
      for (const Line& l : lines) {
        const std::string expected = steps_of(screen, l);
        ASSERT_NE(expected.find('1'), std::string::npos) << "no line on the screen";
        if (type > 1) {
          ASSERT_NE(expected.find('0'), std::string::npos) << "line type " << type << " has no gap";
        }
        EXPECT_EQ(steps_of(paper, l), expected)
            << "line type " << type << " on " << k.extension << " from " << l.x0 << "," << l.y0;
      }
    }
  }
}

}  // namespace
}  // namespace vel::testing
