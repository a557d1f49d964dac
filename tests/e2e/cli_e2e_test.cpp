// The command line as a user scripts it: options and their errors, standard
// input as the command file, batch runs, and an installed copy.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "support/run_program.hpp"
#include "support/temp_dir.hpp"
#include "support/shell_output.hpp"

namespace vel::testing {
namespace {

// Width and height from a PNG's header; 0,0 when it is not one.
std::pair<int, int> png_size(const std::string& png) {
  // The 24 bytes are the 8 of the signature, 4 of chunk length, 4 of chunk type, and 4 each for
  // width and height. The compare starts at byte 1 because the signature's first byte is not a
  // letter.
  if (png.size() < 24 || png.compare(1, 3, "PNG") != 0) return {0, 0};
  auto be32 = [&](size_t at) {
    // PNG stores numbers high byte first, so the bytes 0, 0, 4, 0 make 1024. Each goes through
    // unsigned char first: where char is signed, a byte of 128 or more would turn negative and
    // spoil the bits above it.
    return (static_cast<unsigned char>(png[at]) << 24) | (static_cast<unsigned char>(png[at + 1]) << 16) |
           (static_cast<unsigned char>(png[at + 2]) << 8) | static_cast<unsigned char>(png[at + 3]);
  };
  // The header chunk comes first in a PNG, which puts the width at byte 16 and the height at byte
  // 20.
  return {static_cast<int>(be32(16)), static_cast<int>(be32(20))};
}

// A small drawing whose bar shows in the trace as one op=11 request, which is what the tests
// count. It has no upd or qui, so the program draws it and then meets the end of the file.
const char* kDraw = "ope 1\nfin 1\nfco 2\nbar 0,0 16000,16000\n";

TEST(CliE2E, AnOptionItDoesNotKnowIsAUsageError) {
  // The last of these, -o, is an option the program knows, but it stands here without its value
  // and ends the same way.
  for (const char* bad : {"--bogus", "-x", "-o"}) {
    const ProgramRun r = run_program({.input = "ver\n", .args = {bad}});
    EXPECT_EQ(r.status, 2) << bad;
    EXPECT_EQ(r.out, "") << "nothing runs";
    EXPECT_NE(r.err.find("usage: vel"), std::string::npos) << r.err;
  }
}

// The browser view's options mean nothing without it: a usage error, before
// anything runs.
TEST(CliE2E, TheBrowserViewsOptionsWithoutItAreAUsageError) {
  // The first three cases lack the browser view. The last two have it, and fail because --serve is
  // joined with a batch and because --listen has no value.
  const struct {
    std::vector<std::string> args;
    std::map<std::string, std::string> env;
    const char* said;
  } cases[] = {
      {{"--listen", "8080"}, {}, "vel: --listen is for the browser view: add -d browser"},
      {{"--token", "t.txt"}, {{"VEL_DISPLAY", "none"}}, "vel: --token is for the browser view"},
      {{"-d", "window", "--serve"}, {}, "vel: --serve is for the browser view"},
      {{"-d", "browser", "--serve", "-b", "a.vel"}, {}, "vel: --serve runs a session at the page's prompt"},
      {{"-d", "browser", "--listen"}, {}, "vel: option --listen needs a value"},
  };
  for (const auto& c : cases) {
    const ProgramRun r = run_program({.input = "ver\n", .args = c.args, .env = c.env});
    EXPECT_EQ(r.status, 2) << c.args.front();
    EXPECT_EQ(r.out, "") << "nothing runs";
    // Finding the text at position 0 means that standard error begins with it. Only the beginning
    // is compared, since the usage text is printed too.
    EXPECT_EQ(r.err.rfind(c.said, 0), 0u) << r.err;
    EXPECT_NE(r.err.find("usage: vel"), std::string::npos) << r.err;
  }
}

// A browser view that cannot be had is said, and ends the program with
// status 2 before anything runs, in each mode that makes a view.
TEST(CliE2E, ABrowserViewThatCannotListenEndsTheProgramWithStatus2) {
  // Holds a port for the whole test, so that the program finds it in use. SOCK_CLOEXEC keeps the
  // socket out of the programs started below, which leaves this process its only holder.
  const int taken = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(taken, 0);
  sockaddr_in at{};
  at.sin_family = AF_INET;
  at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof at;
  // The address was zeroed and its port never set, so the system picks a free one and the test
  // cannot clash with another server.
  ASSERT_EQ(bind(taken, reinterpret_cast<sockaddr*>(&at), sizeof at), 0);
  // On Linux a port that is bound but not listening can still be bound by a program that sets
  // SO_REUSEADDR; listening makes it taken in that case too.
  ASSERT_EQ(listen(taken, 1), 0);
  // Reads back the port the system picked, so it has to follow the bind. The port is in network
  // byte order, hence the ntohs below.
  ASSERT_EQ(getsockname(taken, reinterpret_cast<sockaddr*>(&at), &length), 0);
  const std::string port = "127.0.0.1:" + std::to_string(ntohs(at.sin_port));
  const struct {
    std::string listen;
    std::string said;
  } places[] = {
      {"nonsense", "vel: --listen nonsense is not [ADDRESS:]PORT\n"},
      {port, "vel: cannot listen on " + port + ": the port is in use\n"},
  };
  // The empty list is the ordinary session. Only the watch names f.vel, though each run is given
  // it.
  const std::vector<std::string> modes[] = {{}, {"--watch", "f.vel"}, {"--test-page"}};
  for (const auto& place : places) {
    for (const auto& mode : modes) {
      std::vector<std::string> args = {"-d", "browser", "--listen", place.listen};
      args.insert(args.end(), mode.begin(), mode.end());
      const ProgramRun r = run_program({.input = "ope 1\n", .args = args, .files = {{"f.vel", "ope 1\n"}}});
      SCOPED_TRACE(place.listen + (mode.empty() ? "" : " " + mode.front()));
      EXPECT_EQ(r.status, 2) << r.err;
      // Compared whole, unlike the usage errors above: one line, with no usage text after it.
      EXPECT_EQ(r.err, place.said);
      EXPECT_EQ(r.out, "") << "nothing runs";
    }
  }
  // Closed only after the last run, because the port must stay taken through all six.
  close(taken);
}

// Standard input still feeds the console beside the page, and its end ends
// the program as ever, whether the view could be had or not.
TEST(CliE2E, BesideTheBrowserViewStandardInputStillRuns) {
  const ProgramRun r = run_program({.input = std::string(kDraw) + "upd\n", .args = {"-d", "browser", "-o", "b.png"}});
  EXPECT_EQ(r.status, 0) << r.err;
  // The bar came from standard input, so the console was read although a browser view had been
  // asked for.
  EXPECT_EQ(r.ops(11).size(), 1u) << "the bar was drawn";
  EXPECT_TRUE(r.has_file("b.png"));
  EXPECT_EQ(r.err.find("VEL_DISPLAY"), std::string::npos) << "browser is a display it knows: " << r.err;
}

TEST(CliE2E, OptionsWinOverTheEnvironment) {
  const ProgramRun r = run_program({.input = kDraw,
                                    .args = {"-o", "opt.png", "-s", "64x48", "-t", "mine.txt"},
                                    .env = {{"VEL_OUTPUT", "env.png"}, {"VEL_SIZE", "320x200"}}});
  EXPECT_EQ(r.status, 0) << r.err;
  // -o replaces VEL_OUTPUT and does not add a second picture; the size below shows the same for -s
  // against VEL_SIZE.
  EXPECT_FALSE(r.has_file("env.png"));
  EXPECT_EQ(png_size(r.file("opt.png")), (std::pair{64, 48}));
  EXPECT_NE(r.file("mine.txt").find("op=1 "), std::string::npos) << "the trace goes where -t says";
}

TEST(CliE2E, InputScriptOption) {
  // The point that inl asks for comes from answers.txt and not from the next line of standard
  // input, which has already ended there.
  const ProgramRun r = run_program(
      {.input = "ope 1\ninl\n", .args = {"-i", "answers.txt"}, .files = {{"answers.txt", "123,456 x\n"}}});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("X = 123, Y = 456"), std::string::npos) << r.out;
}

TEST(CliE2E, DashIsStandardInputAndDoubleDashEndsTheOptions) {
  // An option may still follow the dash, which stands in the place of a command file.
  const ProgramRun dash = run_program({.input = std::string(kDraw) + "upd\n", .args = {"-", "-o", "x"}});
  EXPECT_EQ(dash.status, 0) << dash.err;
  EXPECT_EQ(dash.out, std::string(kBanner) + "* ") << "the file prints no prompts; then the input is at its end";
  EXPECT_EQ(dash.ops(11).size(), 1u) << "the bar was drawn";

  // After the double dash a name that begins with a dash is taken as a command file, where
  // "-odd.vel" would otherwise read as an option.
  const ProgramRun odd = run_program({.input = "", .args = {"--", "-odd.vel"}, .files = {{"-odd.vel", kDraw}}});
  EXPECT_EQ(odd.status, 0) << odd.err;
  EXPECT_EQ(odd.ops(11).size(), 1u);
}

TEST(CliE2E, HelpNamesTheHelpFile) {
  const ProgramRun h = run_program({.args = {"--help"}});
  EXPECT_EQ(h.status, 0);
  EXPECT_NE(h.out.find("hel"), std::string::npos);
  EXPECT_NE(h.out.find("vel.doc"), std::string::npos);
  EXPECT_NE(h.out.find("-b "), std::string::npos);
}

TEST(CliE2E, BatchWritesEachPictureBesideItsFileAndNamesWhatFailed) {
  // The missing file stands between two good ones, so the picture of round.vel shows that the
  // batch went on after the failure, although the status is still 2.
  const ProgramRun r = run_program(
      {.input = "never read\n",
       .args = {"-b", "house.vel", "missing.vel", "round.vel"},
       .files = {{"house.vel", kDraw}, {"round.vel", "ope 1\ncir 16000,16000 8000\nqui\n"}}});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "") << "no banner, no prompt";
  EXPECT_NE(r.err.find("missing.vel"), std::string::npos) << r.err;
  // Only the file that failed is named in the errors.
  EXPECT_EQ(r.err.find("house.vel"), std::string::npos) << r.err;
  EXPECT_EQ(png_size(r.file("house.png")), (std::pair{1024, 768}));
  EXPECT_EQ(png_size(r.file("round.png")), (std::pair{1024, 768})) << "qui ends its file only";

  // VEL_OUTPUT names one picture but there are two files, so it supplies only the extension: a.vel
  // gives a.png and b.txt gives b.png.
  const ProgramRun all = run_program({.args = {"-b", "-s", "80x60", "a.vel", "b.txt"},
                                      .files = {{"a.vel", kDraw}, {"b.txt", kDraw}},
                                      .env = {{"VEL_OUTPUT", "pictures.png"}}});
  EXPECT_EQ(all.status, 0) << all.err;
  EXPECT_EQ(png_size(all.file("a.png")), (std::pair{80, 60}));
  EXPECT_EQ(png_size(all.file("b.png")), (std::pair{80, 60}));

  // With a single file -o is the picture's whole name, and nothing is written under the command
  // file's own name.
  const ProgramRun one = run_program({.args = {"-b", "-o", "named.png", "a.vel"}, .files = {{"a.vel", kDraw}}});
  EXPECT_EQ(one.status, 0) << one.err;
  EXPECT_TRUE(one.has_file("named.png"));
  EXPECT_FALSE(one.has_file("a.png"));

  const ProgramRun unwritable = run_program(
      {.args = {"-b", "-o", "no/such/dir/x.png", "a.vel"}, .files = {{"a.vel", kDraw}}});
  // A folder that does not exist makes the write fail, which counts as a failed run and names the
  // path.
  EXPECT_EQ(unwritable.status, 2);
  EXPECT_NE(unwritable.err.find("no/such/dir/x.png"), std::string::npos) << unwritable.err;
}

// With more than one file, -o gives only the extension: each picture goes
// beside its own file, never all into the one named.
TEST(CliE2E, ABatchOfSeveralFilesWritesEachPictureBesideItsFile) {
  const ProgramRun r = run_program({.args = {"-b", "-s", "80x60", "-o", "one.png", "a.vel", "b.vel"},
                                    .files = {{"a.vel", kDraw}, {"b.vel", "ope 1\ncir 16000,16000 8000\n"}}});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_FALSE(r.has_file("one.png"));
  EXPECT_EQ(png_size(r.file("a.png")), (std::pair{80, 60}));
  EXPECT_EQ(png_size(r.file("b.png")), (std::pair{80, 60}));
  // One file draws a bar and the other a circle, so equal contents would mean that one drawing had
  // been written twice.
  EXPECT_NE(r.file("a.png"), r.file("b.png")) << "each file's own picture";
}

// A batch whose picture, printer page, metafile or trace would be written
// over one of its own command files, under whatever name, runs none of them:
// status 2, each such output named, every file as it was.
TEST(CliE2E, ARunNeverWritesOverItsOwnCommandFiles) {
  TempDir dir;
  TempDir::write("a.vel", kDraw);
  // A second name for the same file. Comparing paths, however they are tidied, would not match the
  // two names, so the file behind each name has to be compared.
  ASSERT_EQ(link("a.vel", "hard.vel"), 0);
  // Absolute, because the hard link case hands run_program no files and names this folder's file
  // directly.
  const std::string a = dir.path() + "/a.vel";
  const struct {
    const char* what;
    std::vector<std::string> args;
    std::map<std::string, std::string> files;
    std::vector<std::string> named;  // one line of standard error each
    // Has a default so that most cases can leave it out.
    std::map<std::string, std::string> env = {};
  } cases[] = {
      {"-o's extension for several files",
       {"-b", "-o", "pic.vel", "a.vel", "b.vel"},
       {{"a.vel", kDraw}, {"b.vel", kDraw}},
       {"to a.vel, which is the command file a.vel", "to b.vel, which is the command file b.vel"}},
      {"the default extension",
       {"-b", "cmds.png"},
       {{"cmds.png", kDraw}},
       {"to cmds.png, which is the command file cmds.png"}},
      {"another spelling",
       {"-b", "-o", "./a.vel", "a.vel"},
       {{"a.vel", kDraw}},
       {"to ./a.vel, which is the command file a.vel"}},
      {"another file's picture",
       {"-b", "-o", "x.vel", "a.png", "a.vel"},
       {{"a.vel", kDraw}, {"a.png", kDraw}},
       {"the picture of a.png would be written to a.vel, which is the command file a.vel",
        "the picture of a.vel would be written to a.vel"}},
      {"a hard link", {"-b", "-o", dir.path() + "/hard.vel", a}, {}, {"which is the command file " + a}},
      {"the printer's page",
       {"-b", "notes.pdf"},
       {{"notes.pdf", kDraw}},
       {"the printer's page of notes.pdf would be written to notes.pdf"},
       {{"VEL_OUTPUT", ""}}},  // no format named: each workstation writes its own
      {"the trace",
       {"-b", "-t", "b.vel", "a.vel", "b.vel"},
       {{"a.vel", kDraw}, {"b.vel", kDraw}},
       {"the trace would be written to b.vel, which is the command file b.vel"}},
      {"a session's picture",
       {"-o", "a.vel", "a.vel"},
       {{"a.vel", kDraw}},
       {"the picture of a.vel would be written to a.vel, which is the command file a.vel"}},
      {"the default picture", {"vel.png"}, {{"vel.png", kDraw}}, {"would be written to vel.png"}, {{"VEL_OUTPUT", ""}}},
      {"a watch's picture",
       {"-w", "-d", "none", "-o", "./w.vel", "w.vel"},
       {{"w.vel", kDraw}},
       {"to ./w.vel, which is the command file w.vel"}},
  };
  for (const auto& c : cases) {
    const ProgramRun r = run_program({.args = c.args, .files = c.files, .env = c.env});
    EXPECT_EQ(r.status, 2) << c.what;
    EXPECT_EQ(r.out, "") << c.what;
    EXPECT_TRUE(r.trace_lines.empty()) << c.what << ": nothing runs";
    size_t lines = 0;
    // Counts the line ends in standard error; starting again at at + 1 steps past the one just
    // found. The first case names two files and so must give exactly two lines, with no other
    // message among them.
    for (size_t at = r.err.find('\n'); at != std::string::npos; at = r.err.find('\n', at + 1)) ++lines;
    EXPECT_EQ(lines, c.named.size()) << c.what << "\n" << r.err;
    for (const std::string& named : c.named) EXPECT_NE(r.err.find(named), std::string::npos) << c.what << "\n" << r.err;
    EXPECT_EQ(r.err.rfind("vel: ", 0), 0u) << c.what << "\n" << r.err;
    // The refusal has to come before an output is opened for writing, since opening it could
    // already empty the command file.
    for (const auto& [name, content] : c.files) EXPECT_EQ(r.file(name), content) << c.what << ": " << name;
    // The hard link shares its contents with a.vel, so a write through hard.vel would show here.
    EXPECT_EQ(TempDir::read(a), kDraw) << c.what;
  }
}

// An installed copy under a prefix of the test's own finds its help file,
// window module and manual page.
TEST(CliE2E, InstalledUnderAnyPrefix) {
  // Everything before the last slash: a binary at /x/build/vel gives /x/build, the folder the
  // install is run from.
  const std::string build = std::string(VEL_BINARY).substr(0, std::string(VEL_BINARY).rfind('/'));
  char tmpl[] = "/tmp/vel-prefix-XXXXXX";
  // mkdtemp puts the folder's real name over the X's in place, so it needs a writable array and
  // not a literal.
  const std::string prefix = mkdtemp(tmpl);
  ASSERT_EQ(std::system(("cmake --install " + build + " --prefix " + prefix + " >/dev/null").c_str()), 0);
  const std::string vel = prefix + "/bin/vel";
  // From a folder without vel.doc of its own.
  const std::string help = "cd / && echo hel | VEL_DISPLAY=none " + vel + " 2>&1";
  const std::string out = shell_output(help);
  EXPECT_NE(out.find("Example session"), std::string::npos) << out;
  EXPECT_EQ(out.find("Help file not found"), std::string::npos);
  struct stat st;
  const std::string manual = prefix + "/share/man/man1/vel.1";
  ASSERT_EQ(stat(manual.c_str(), &st), 0);
  // The option -l reads this very page and not one found on the manual path. man may overstrike
  // letters to make them bold, and col -b removes that, so that the headings can be found as plain
  // text.
  const std::string page = shell_output("MANWIDTH=80 man -l " + manual + " 2>&1 | col -b");
  for (const char* section :
       {"NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "ENVIRONMENT", "FILES", "EXIT STATUS", "EXAMPLES"}) {
    EXPECT_NE(page.find(section), std::string::npos) << section << "\n" << page;
  }
  std::system(("rm -rf " + prefix).c_str());
}

}  // namespace
}  // namespace vel::testing
