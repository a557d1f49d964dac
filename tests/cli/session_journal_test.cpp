// The session's lines as the page offers them: every line the interpreter
// runs, as a save file begun at the start records it (a sketch's shapes
// among them; hel, sav, app, nos and scr leaving nothing), but for the loa
// lines, whose file's own lines follow; in a private folder that goes with
// the journal.
#include "cli/session_journal.hpp"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/interpreter.hpp"
#include "support/interpreter_fixture.hpp"
#include "support/temp_dir.hpp"
#include "../sketch/sketch_script.hpp"

namespace vel::cli {
namespace {

using testing::TempDir;

bool exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

TEST(SessionJournal, HoldsTheLinesASaveFileFromTheStartWouldButTheLoadLines) {
  TempDir dir;
  setenv("TMPDIR", dir.path().c_str(), 1);
  TempDir::write("vel.doc", "help\n");
  TempDir::write("c.vel", "bar 1,1 2,2\nLOAD d.vel\n");
  TempDir::write("d.vel", "cir 5,5 3\n");
  testing::InterpreterFixture f("ver\nhel\nsav s.vel\nlin 1,1 2,2\nscr\nloa c.vel\nfoo\nnos\napp s.vel\nmar 3,3\n");
  testing::SketchScript script{f.driver};
  script.at(10, 20, 'b').at(100, 200, testing::kReturn).at(300, 400, testing::kReturn).at(0, 0, 'x');
  std::string path;
  {
    SessionJournal journal(f.streams.err());
    path = journal.path();
    ASSERT_FALSE(path.empty()) << f.streams.err_text();
    EXPECT_EQ(path.rfind(dir.path() + "/vel-session-", 0), 0u) << path;
    f.in.services.journal = &journal;
    const char* argv[] = {"vel", nullptr};
    EXPECT_EQ(run_interpreter(f.in, 1, argv), 0);
    const std::string saved = TempDir::read("s.vel");
    const std::string shape = saved.substr(saved.find("lin 1,1 2,2\n") + 12);
    ASSERT_EQ(shape.rfind("bar ", 0), 0u) << "the sketch's bar is recorded: " << saved;
    const std::string bar = shape.substr(0, shape.find('\n') + 1);
    EXPECT_EQ(saved, "lin 1,1 2,2\n" + bar + "loa c.vel\nbar 1,1 2,2\nLOAD d.vel\ncir 5,5 3\nfoo\nmar 3,3\n")
        << "the save file as ever";
    journal.flush();
    EXPECT_EQ(TempDir::read(path), "ver\nlin 1,1 2,2\n" + bar + "bar 1,1 2,2\ncir 5,5 3\nfoo\nmar 3,3\n");
  }
  EXPECT_FALSE(exists(path));
  EXPECT_FALSE(exists(path.substr(0, path.rfind('/')))) << "the folder goes with it";
  unsetenv("TMPDIR");
}

}  // namespace
}  // namespace vel::cli
