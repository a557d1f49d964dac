/*
 * Checks the commands that steer a session, in two ways. Where the printed text or the saved files
 * matter, a whole script goes through run_interpreter as console input. Where one command's effect
 * on the interpreter's state matters, the test fills the line buffer with set_line and calls the
 * command function itself, so it must also set up the state the loop would have left. Tests that
 * make files create a TempDir first, because scripts and checks name their files relative to the
 * working directory.
 */
#include "core/control_commands.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "core/files.hpp"
#include "core/interpreter.hpp"
#include "support/interpreter_fixture.hpp"
#include "support/temp_dir.hpp"

namespace vel {
namespace {

using testing::InterpreterFixture;
using testing::TempDir;

// Its length is what body cuts off, so the text must match the program's greeting to the
// character.
const std::string kBanner = "Veltria Graphics Interpreter V2.2 August 18, 1983\n";

// Runs input as typed lines and returns what was printed after the banner, prompts included.
// Output shorter than the banner makes substr throw. The fixture is destroyed on return, so a test
// that looks at the interpreter's state afterwards needs a fixture of its own.
std::string body(const char* input, int* status = nullptr) {
  InterpreterFixture f(input);
  const char* argv[] = {"vel"};
  const int s = run_interpreter(f.in, 1, argv);
  if (status) *status = s;
  return f.out().substr(kBanner.size());
}

// app words its failure differently from loa and sav, with a leading space and a capital C.
// Without a name the message still ends in the space that would come before it. The last "* " in
// each row is the prompt at which the input ends.
TEST(ControlCommands, OpenFailuresShowTheCommandsMessage) {
  TempDir dir;
  mkdir("adir", 0755);
  const struct {
    const char* input;
    std::string body;
  } cases[] = {
      {"loa\nsav\napp\n", "* \ncan't open file \n* \ncan't open file \n* \n Can't open file \n* "},
      {"loa nope.txt\n", "* \ncan't open file nope.txt\n* "},
      {"loa adir\n", "* \ncan't open file adir\n* "},
      {"sav adir\n", "* \ncan't open file adir\n* "},
      {"app adir\n", "* \n Can't open file adir\n* "},
      {"sav no/such/dir/x\n", "* \ncan't open file no/such/dir/x\n* "},
  };
  for (const auto& c : cases) EXPECT_EQ(body(c.input), c.body) << c.input;
}

TEST(ControlCommands, FileNameIsOneWordRememberedAcrossCommands) {
  TempDir dir;
  // The second word, b.txt, is dropped. The bare app reopens a.txt, the name sav left behind, so
  // "ver n" lands after the first "ver". Neither nos is recorded.
  body("sav a.txt b.txt\nver\nnos\napp\nver n\nnos\n");
  EXPECT_EQ(TempDir::read("a.txt"), "ver\nver n\n");
  struct stat st;
  EXPECT_NE(stat("b.txt", &st), 0);
}

TEST(ControlCommands, LongFileNamesAreUsedWhole) {
  TempDir dir;
  // 200 characters fit in the usual limit of 255 bytes for a file name, and 300 below do not.
  const std::string name(200, 'n');
  body(("sav " + name + "\nver\nnos\n").c_str());
  EXPECT_EQ(TempDir::read(name), "ver\n");
  // One prompt comes before loa and one after the file has run out; the "ver" read from the file
  // gets none.
  EXPECT_EQ(body(("loa " + name + "\n").c_str()), "* * ");
  // Longer than the system allows: the message shows the whole name.
  const std::string too_long(300, 'm');
  EXPECT_EQ(body(("sav " + too_long + "\n").c_str()), "* \ncan't open file " + too_long + "\n* ");
}

TEST(ControlCommands, SavEmptiesAppAppendsAndCreates) {
  TempDir dir;
  TempDir::write("s.txt", "old\n");
  TempDir::write("t.txt", "old\n");
  // The last app has no nos after it: u.txt must hold its line when the input simply ends.
  body("sav s.txt\nnos\napp t.txt\nver\nnos\napp u.txt\nver\n");
  EXPECT_EQ(TempDir::read("s.txt"), "");
  EXPECT_EQ(TempDir::read("t.txt"), "old\nver\n");
  EXPECT_EQ(TempDir::read("u.txt"), "ver\n");
}

TEST(ControlCommands, SavWhileRecordingClosesTheOldFile) {
  TempDir dir;
  // There is no nos between the two sav lines. The second sav line appears in neither file, unlike
  // a sav that fails, which is recorded as an ordinary line.
  body("sav a.txt\nver\nsav b.txt\nver n\nnos\n");
  EXPECT_EQ(TempDir::read("a.txt"), "ver\n");
  EXPECT_EQ(TempDir::read("b.txt"), "ver n\n");
}

TEST(ControlCommands, FailedSavKeepsTheCurrentRecording) {
  TempDir dir;
  mkdir("adir", 0755);
  // The new file has to be opened before the old one is given up. Were a.txt closed first, the
  // failed "sav adir" and the "ver n" after it would be lost.
  body("sav a.txt\nver\nsav adir\nver n\n");
  EXPECT_EQ(TempDir::read("a.txt"), "ver\nsav adir\nver n\n");
}

TEST(ControlCommands, EachRecordedLineIsOnDiskAtOnce) {
  TempDir dir;
  InterpreterFixture f("");
  f.set_line("sav s.txt");
  sav_command(f.in);
  // sav_command is called outside the main loop here, so the test switches the recording mode on
  // itself before it records a line.
  f.in.main.save_mode = SaveMode::kRecording;
  record_line(f.in, "lin 0,0 1,1\n");
  EXPECT_EQ(TempDir::read("s.txt"), "lin 0,0 1,1\n") << "flushed without closing";
}

// The message names the save file, not the file named last (here by loa).
TEST(ControlCommands, AFailedWriteStopsTheRecordingWithTheReason) {
  // On Linux /dev/full opens normally and fails writes with ENOSPC, so sav succeeds and the
  // trouble starts with the first recorded line. Several lines follow it, to show that the reason
  // is given once and not for each of them.
  InterpreterFixture f("sav /dev/full\nloa nope.vel\nver\nver n\nfoo\n");
  const char* argv[] = {"vel"};
  run_interpreter(f.in, 1, argv);
  const std::string err = f.streams.err_text();
  // rfind with position 0 looks at the start of the text alone, so this asks whether err begins
  // with the message.
  EXPECT_EQ(err.rfind("vel: cannot write to the save file /dev/full: " + std::string(std::strerror(ENOSPC)), 0), 0u)
      << err;
  // The first line end is also the last character, which rules out a second message.
  EXPECT_EQ(err.find('\n'), err.size() - 1) << "one line: " << err;
  EXPECT_EQ(f.out().find("save"), std::string::npos) << "standard output stays the program's text";
  EXPECT_EQ(f.in.main.save_mode, SaveMode::kOff);
  EXPECT_FALSE(f.in.main.save_file);
}

// Replaying the save file would record it into itself without end, whichever
// path reaches it; the refused line is not recorded either.
TEST(ControlCommands, LoaRefusesTheFileBeingRecorded) {
  TempDir dir;
  TempDir::write("g.vel", "");
  ASSERT_EQ(link("g.vel", "hard.vel"), 0);
  ASSERT_EQ(symlink("g.vel", "soft.vel"), 0);
  // Four paths lead to one file: its name, a longer spelling, a hard link and a symbolic link. A
  // comparison of names would catch just the first.
  for (const std::string name : {"g.vel", "./g.vel", "hard.vel", "soft.vel"}) {
    InterpreterFixture f("");
    f.set_line("sav g.vel");
    sav_command(f.in);
    f.set_line("loa " + name);
    loa_command(f.in);
    EXPECT_EQ(f.out(), "\ncan't load " + name + ": it is being recorded\n");
    EXPECT_FALSE(f.in.main.command_file) << name;
    EXPECT_EQ(f.in.main.reading_file, 0) << name;
    // The emptied line buffer goes with a line that is not recorded; a line left in the buffer, as
    // when hel finds no file, is.
    EXPECT_EQ(f.in.main.line_buffer[0], '\0') << name;
    EXPECT_TRUE(f.in.main.save_file) << "recording goes on";
  }
}

TEST(ControlCommands, SavAndAppRefuseTheFileBeingLoaded) {
  TempDir dir;
  TempDir::write("g.vel", "ver\n");
  ASSERT_EQ(link("g.vel", "hard.vel"), 0);
  for (const std::string line : {"sav g.vel", "app g.vel", "sav hard.vel", "app ./g.vel"}) {
    InterpreterFixture f("");
    // These two assignments stand in for a load in progress: the open command file and the flag
    // that says lines come from it.
    f.in.main.command_file = open_text_file("g.vel", "r");
    f.in.main.reading_file = 1;
    f.set_line(line);
    (line[0] == 's' ? sav_command : app_command)(f.in);
    // substr(4) drops the command word and its space, so "app ./g.vel" must be answered with
    // "./g.vel", the name as typed.
    EXPECT_EQ(f.out(), "\ncan't record into " + line.substr(4) + ": it is being loaded\n");
    EXPECT_FALSE(f.in.main.save_file) << line;
    EXPECT_EQ(f.in.main.save_mode, SaveMode::kOff) << line;
    // Opening for writing with sav would already have emptied the file, so intact contents show
    // that the check comes before the open.
    EXPECT_EQ(TempDir::read("g.vel"), "ver\n") << line;
  }
}

TEST(ControlCommands, HelpListsTheFileUnchangedAndIsNotRecorded) {
  TempDir dir;
  // The %s and %d would be replaced or read stray arguments if the help text were used as a printf
  // format.
  const std::string doc = "HELP TEXT line 1\n  line 2 with %s and %d\n";
  TempDir::write("vel.doc", doc);
  EXPECT_EQ(body("sav s.txt\nhel\nnos\n"), "* * " + doc + "* * ");
  EXPECT_EQ(TempDir::read("s.txt"), "");
}

TEST(ControlCommands, HelpFallsBackToTheInstalledCopy) {
  TempDir dir;
  TempDir::write("installed.doc", "installed help\n");
  // The directory holds no vel.doc, so hel has to turn to the installed copy.
  InterpreterFixture f("");
  f.in.services.installed_help = "installed.doc";
  f.set_line("hel");
  hel_command(f.in);
  EXPECT_EQ(f.out(), "installed help\n");
  EXPECT_EQ(f.in.main.line_buffer[0], '\0');

  InterpreterFixture g("");
  g.in.services.installed_help = "missing.doc";
  g.set_line("hel");
  hel_command(g.in);
  EXPECT_EQ(g.out(), "Help file not found.\n");
  EXPECT_STREQ(g.in.main.line_buffer, "hel");
}

// The count goes to the pauser as one pause, 32767 included. Zero, a negative number, a missing
// one or a word gives no pause at all.
TEST(ControlCommands, SleepCounts) {
  const struct {
    const char* line;
    std::vector<int> pauses;
  } cases[] = {{"sle 3", {3}}, {"sle 0", {}}, {"sle -1", {}}, {"sle", {}}, {"sle x", {}}, {"sleep 32767", {32767}}};
  for (const auto& c : cases) {
    InterpreterFixture f("");
    f.set_line(c.line);
    sle_command(f.in);
    EXPECT_EQ(f.pauser.pauses, c.pauses) << c.line;
  }
}

// A bare ver switches the flag on and an argument starting with a small n switches it off,
// "nothing" included. Other arguments leave it as it was: "ver NO" keeps 1 and "ver yes" keeps 0.
TEST(ControlCommands, VerboseWords) {
  const struct {
    const char* line;
    int from, to;
  } cases[] = {{"ver", 0, 1},    {"ver   ", 0, 1},  {"ver n", 1, 0},   {"ver no", 1, 0}, {"ver nothing", 1, 0},
               {"ver NO", 1, 1}, {"ver off", 1, 1}, {"ver yes", 0, 0}, {"verbose", 0, 1}};
  for (const auto& c : cases) {
    InterpreterFixture f("");
    f.in.control.verbose = static_cast<uint8_t>(c.from);
    f.set_line(c.line);
    ver_command(f.in);
    EXPECT_EQ(f.in.control.verbose, c.to) << c.line;
  }
}

TEST(ControlCommands, DisplayModeAndQuitEscapes) {
  TempDir dir;
  int status = 0;
  // ter sends sub 3, gra sends 2 and qui sends 3 again, which gives the ids below. The extra words
  // "junk", "5" and "7" change nothing, and the exit status stays 1 despite the 7.
  InterpreterFixture f("ter junk\ngra 5\nsav s.txt\nver\nqui 7\n");
  const char* argv[] = {"vel"};
  status = run_interpreter(f.in, 1, argv);
  EXPECT_EQ(status, 1);
  ASSERT_EQ(f.driver.requests.size(), 3u);
  const int ids[] = {3, 2, 3};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(f.driver.requests[i].opcode(), 5);
    EXPECT_EQ(f.driver.requests[i].sub(), ids[i]);
    EXPECT_EQ(f.driver.requests[i].contrl[1], 0);
  }
  EXPECT_EQ(TempDir::read("s.txt"), "ver\n");
  EXPECT_FALSE(f.in.main.save_file) << "qui closes the save file";
}

}  // namespace
}  // namespace vel
