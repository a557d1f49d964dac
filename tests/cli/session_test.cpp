#include "cli/session.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "driver/origins/origin_probe.hpp"
#include "driver/raster/raster_screen.hpp"
#include "support/fake_session_link.hpp"
#include "support/fake_view.hpp"
#include "support/temp_dir.hpp"

namespace vel::cli {
namespace {

using testing::TempDir;

// What a front end is told, in order.
class Recorder final : public SessionObserver {
 public:
  void started(SessionAccess& access) override {
    events.push_back(std::string("started") + (access.view == nullptr ? ", no view" : ""));
  }
  void opened(const char* path, std::FILE* file) override {
    events.push_back(std::string("opened ") + path + (file != nullptr ? "" : " (no file)"));
  }
  void before_line(const char* line, uint32_t number) override {
    // strcspn stops at the newline or at the end of the string, so a last line without a newline
    // is copied whole.
    events.push_back(std::to_string(number) + ": " + std::string(line, std::strcspn(line, "\n")));
  }
  void finished() override { events.push_back("finished"); }
  std::vector<std::string> events;
};

// In-memory standard output and error for the session.
struct Captured {
  // The texts and sizes are declared before the streams and so are initialised first. With the
  // streams first, the null and zero initialisers would run after open_memstream had been given
  // these variables.
  Captured() : out(open_memstream(&out_text, &out_size)), err(open_memstream(&err_text, &err_size)) {}
  ~Captured() {
    // Closing a stream writes out what it still holds and may move its buffer, so the texts are
    // freed after both closes.
    std::fclose(out);
    std::fclose(err);
    std::free(out_text);
    std::free(err_text);
  }
  std::string text_out() {
    std::fflush(out);
    return std::string(out_text, out_size);
  }
  char* out_text = nullptr;
  char* err_text = nullptr;
  size_t out_size = 0, err_size = 0;
  std::FILE* out;
  std::FILE* err;
};

// Settings keeps the pointer it is given, so output must outlive the session; the callers pass
// literals. At 32x24 a pixel is about 1024 units wide in the 0 to 32767 coordinates the command
// files use.
Settings small(const char* output) {
  Settings s;
  s.output = output;
  s.size = "32x24";
  s.display = "none";
  return s;
}

TEST(Session, TheObserverFollowsEachCommandFileLineByLine) {
  TempDir dir;
  TempDir::write("house.vel", "ope 1\nloa walls.vel\nnever read\n");
  TempDir::write("walls.vel", "fin 1\nbar 0,0 16000,16000\nxyz\n");
  Recorder recorder;
  Captured io;
  SessionHooks hooks;
  hooks.observer = &recorder;
  hooks.out = io.out;
  hooks.err = io.err;
  const SessionResult r = run_session(small("out.png"), "house.vel", true, hooks);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(recorder.events,
            (std::vector<std::string>{"started, no view", "opened house.vel", "1: ope 1", "2: loa walls.vel",
                                      "opened walls.vel", "1: fin 1", "2: bar 0,0 16000,16000", "3: xyz", "finished"}))
      << "numbers count from 1 in each file; loa goes on in the file it opens";
  EXPECT_EQ(io.text_out(), "\nUnknown command\n") << "the interpreter's text where the hooks say";
  EXPECT_FALSE(TempDir::read("out.png").empty()) << "the picture written as usual";
}

TEST(Session, AKeptPictureIsHandedBackAndWrittenNowhere) {
  TempDir dir;
  TempDir::write("house.vel", "ope 1\nfin 1\nfco 2\nbar 0,0 32767,32767\nupd\n");
  SessionHooks hooks;
  hooks.keep_picture = true;
  // The run is given the same output name as an ordinary one, so a file left in the directory
  // would show that keep_picture was ignored.
  const SessionResult r = run_session(small("out.png"), "house.vel", true, hooks);
  ASSERT_TRUE(r.picture.has_value());
  EXPECT_EQ(r.picture->width, 32);
  EXPECT_EQ(r.picture->at(5, 5), 2) << "the bar, in red";
  EXPECT_TRUE(TempDir::read("out.png").empty()) << "not even at upd";

  TempDir::write("nothing.vel", "lty 2\n");
  EXPECT_FALSE(run_session(small("out.png"), "nothing.vel", true, hooks).picture.has_value())
      << "a file that never opens the screen has no picture";
}

TEST(Session, TheConsoleCanBeGivenItsInput) {
  TempDir dir;
  // Commands at the console, which a batch otherwise reads from nothing.
  char answers[] = "ope 1\nver\nope 1\n";
  // The size leaves out the terminating zero, which would otherwise be read as one more character
  // of input. With no command file named below, the session takes its commands from this stream.
  std::FILE* in = fmemopen(answers, sizeof answers - 1, "r");
  Captured io;
  SessionHooks hooks;
  hooks.console_in = in;
  hooks.out = io.out;
  const SessionResult r = run_session(small("out.png"), nullptr, true, hooks);
  std::fclose(in);
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(io.text_out().find("Error code =  0"), std::string::npos) << io.text_out();
}

// With a view, every line that runs, from the file or the console, is named
// for the pixels it painted last; the front end's observer still hears them.
TEST(Session, WithAViewEachPixelNamesTheLineThatPaintedItLast) {
  TempDir dir;
  TempDir::write("g.vel", "ope 1\nfin 1\nbar 0,0 32767,32767\nbar 0,0 16000,32767\n");
  char typed[] = "bar 24000,0 32767,32767\n";
  std::FILE* in = fmemopen(typed, sizeof typed - 1, "r");
  class Asking final : public SessionObserver {
   public:
    void started(SessionAccess& access) override { access_.emplace(access); }
    void before_line(const char*, uint32_t) override { ++lines; }
    void finished() override {
      ASSERT_NE(access_->origins, nullptr);
      const driver::OriginProbe probe(*access_->view, access_->screen, *access_->origins, stderr);
      for (int x : {1, 20, 31}) said.push_back(probe.describe({x, 1}));
    }
    std::optional<SessionAccess> access_;
    int lines = 0;
    std::vector<std::string> said;
  } asking;
  testing::FakeView view;
  SessionHooks hooks;
  hooks.view = &view;
  hooks.observer = &asking;
  hooks.console_in = in;
  run_session(small("out.png"), "g.vel", true, hooks);
  std::fclose(in);
  EXPECT_EQ(asking.lines, 4);
  EXPECT_EQ(asking.said,
            (std::vector<std::string>{"drawn by g.vel:4: bar 0,0 16000,32767", "drawn by g.vel:3: bar 0,0 32767,32767",
                                      "drawn by a line typed at the prompt: bar 24000,0 32767,32767"}));
}

// A view with a console of its own: it is shown what the console writes, its
// lines run as typed at the prompt, and it is offered each output by the
// name it is written under and the session's lines, which go with the
// session.
TEST(Session, AViewsConsoleRunsLinesAndIsOfferedTheOutputsAndTheLines) {
  TempDir dir;
  setenv("TMPDIR", dir.path().c_str(), 1);
  TempDir::write("c.vel", "fin 1\n");
  class Journal final : public SessionObserver {
   public:
    explicit Journal(const testing::FakeSessionLink& link) : link_(link) {}
    void finished() override {
      for (const auto& [name, path] : link_.offers) {
        if (name == "session.vel") lines = TempDir::read(path), path_ = path;
      }
    }
    std::string lines, path_;

   private:
    const testing::FakeSessionLink& link_;
  };
  testing::FakeSessionLink link;
  link.lines = {"ope 1", "loa c.vel", "bar 0,0 100,100", "ver"};
  Journal journal(link);
  testing::FakeView view;
  view.link = &link;
  char none[] = "";
  std::FILE* in = fmemopen(none, 0, "r");
  Captured io;
  SessionHooks hooks;
  hooks.view = &view;
  hooks.observer = &journal;
  hooks.console_in = in;
  hooks.out = io.out;
  hooks.err = io.err;
  Settings settings = small("out.png");
  settings.more_outputs = {"more"};
  const SessionResult r = run_session(settings, nullptr, false, hooks);
  std::fclose(in);
  EXPECT_EQ(r.status, 0);
  // A pipe is not shown the lines typed elsewhere; the page is, as typed.
  const std::string banner = "Veltria Graphics Interpreter V2.2 August 18, 1983\n";
  EXPECT_EQ(io.text_out(), banner + "* * * * * ");
  EXPECT_EQ(link.shown, banner + "* ope 1\n* loa c.vel\n* bar 0,0 100,100\n* ver\n* ");
  // The screen writes a name without an extension as it is; paper adds its own.
  using Offer = std::pair<std::string, std::string>;
  ASSERT_EQ(link.offers.size(), 5u);
  EXPECT_EQ(link.offers[0], (Offer{"out.png", "out.png"}));
  EXPECT_EQ(link.offers[1], (Offer{"more", "more"}));
  EXPECT_EQ(link.offers[2], (Offer{"more.pdf", "more.pdf"}));
  EXPECT_EQ(link.offers[3], (Offer{"more.svg", "more.svg"}));
  EXPECT_EQ(link.offers[4].first, "session.vel");
  EXPECT_EQ(journal.lines, "ope 1\nfin 1\nbar 0,0 100,100\nver\n");
  EXPECT_NE(TempDir::read("out.png"), "") << "written as ever";
  EXPECT_EQ(std::fopen(journal.path_.c_str(), "r"), nullptr) << "gone with the session";
  unsetenv("TMPDIR");
}

// --serve reads no standard input, which here is at its end from the start:
// the session waits for the page's lines, and ends at qui.
TEST(Session, ServedTheConsoleWaitsForThePageAlone) {
  TempDir dir;
  const int kept = dup(0);
  const int null = open("/dev/null", O_RDONLY);
  ASSERT_EQ(dup2(null, 0), 0);
  close(null);
  testing::FakeSessionLink link;
  link.lines = {"ver", "qui"};
  link.late_by = 5;
  testing::FakeView view;
  view.link = &link;
  Captured io;
  SessionHooks hooks;
  hooks.view = &view;
  hooks.out = io.out;
  hooks.err = io.err;
  Settings settings = small("out.png");
  settings.browser.serve = true;
  const SessionResult r = run_session(settings, nullptr, false, hooks);
  dup2(kept, 0);
  close(kept);
  EXPECT_EQ(r.status, 1) << "qui, from the page";
  EXPECT_GE(view.idles, 5) << "the view was kept up while the console waited";
  EXPECT_NE(link.shown.find("* ver\n* qui\n"), std::string::npos) << link.shown;

  // Without a page there is nothing to serve.
  Captured none;
  SessionHooks no_view;
  no_view.err = none.err;
  EXPECT_EQ(run_session(settings, nullptr, false, no_view).status, 2);
  std::fflush(none.err);
  EXPECT_EQ(std::string(none.err_text, none.err_size),
            "vel: --serve: the lines come from the browser view's page, and there is none\n");
}

}  // namespace
}  // namespace vel::cli
