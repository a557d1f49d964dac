// Files a user may not write, met as that user: run as nobody in a folder
// only root may write, the program says what it cannot write and goes on.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "support/temp_dir.hpp"

namespace vel::testing {
namespace {

constexpr uid_t kNobody = 65534;

struct NobodyRun {
  int status = -1;
  std::string out, err;
};

// Runs the program as nobody in dir with the given standard input.
NobodyRun run_as_nobody(const std::string& dir, const std::string& input) {
  TempDir::write("in.txt", input);
  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(126);
    freopen("in.txt", "r", stdin);
    // Opened before the switch: nobody could not make them here.
    freopen("out.txt", "w", stdout);
    freopen("err.txt", "w", stderr);
    if (setgid(kNobody) != 0 || setuid(kNobody) != 0) _exit(125);
    setenv("VEL_DISPLAY", "none", 1);
    setenv("VEL_OUTPUT", "picture.png", 1);
    unsetenv("VEL_TRACE");
    unsetenv("VEL_INPUT");
    execl(VEL_BINARY, VEL_BINARY, static_cast<char*>(nullptr));
    _exit(127);
  }
  NobodyRun r;
  int st = 0;
  waitpid(pid, &st, 0);
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
  r.out = TempDir::read("out.txt");
  r.err = TempDir::read("err.txt");
  return r;
}

TEST(UnwritableE2E, AsNobodyTheSaveFileAndThePictureAreRefusedAndTheProgramGoesOn) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to become nobody";
  TempDir dir;
  // The folder is root's and not writable by others; the binary must be
  // reachable by nobody.
  chmod(dir.path().c_str(), 0755);
  const NobodyRun r = run_as_nobody(dir.path(), "ope 1\nsav s.vel\nbar 0,0 100,100\nupd\nver\n");
  if (r.status == 125 || r.status == 127) GTEST_SKIP() << "nobody cannot run the program from here";
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("can't open file s.vel"), std::string::npos) << r.out;
  EXPECT_NE(r.err.find("cannot write the picture"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("Permission denied"), std::string::npos) << r.err;
  EXPECT_EQ(r.out.rfind("* "), r.out.size() - 2) << "the prompt came back after every line:\n" << r.out;
  struct stat st;
  EXPECT_NE(stat("s.vel", &st), 0);
  EXPECT_NE(stat("picture.png", &st), 0);
}

}  // namespace
}  // namespace vel::testing
