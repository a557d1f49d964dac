/*
 * Checks how a command line and an environment together become one set of options. Each test goes
 * through parse, which puts a map in place of the process's environment, adds the program name and
 * calls parse_options with a lookup function that reads the map. A usable line leaves the error
 * text empty and an unusable one fills it, so the tests look at that text first or at it alone.
 * The tables cover precedence, files, outputs, the run modes and the browser view's options.
 */
#include "cli/options.hpp"

#include <gtest/gtest.h>

#include <list>
#include <map>
#include <string>
#include <vector>

namespace vel::cli {
namespace {

using Environment = std::map<std::string, std::string>;
// The lookup function receives only a name, so the map has to reach it through this pointer. It is
// null until parse sets it, and fake_env does not check.
const Environment* g_env = nullptr;

// Gives null for a name that is absent, as getenv does, so unset stays distinct from empty. The
// text returned belongs to the map and lives only as long as it.
const char* fake_env(const char* name) {
  const auto it = g_env->find(name);
  return it == g_env->end() ? nullptr : it->second.c_str();
}

// The settings point into the environment, as into the process's: each one
// is kept to the end of the tests.
Options parse(std::vector<const char*> args, const Environment& env = {}) {
  // A list does not move its elements as it grows, so pointers that earlier results hold into
  // their environments stay valid. The caller's map is often a temporary that is gone after the
  // call.
  static std::list<Environment> kept;
  g_env = &kept.emplace_back(env);
  // Takes the place of argv[0]. args is this function's own copy, so the tables of the tests stay
  // unchanged.
  args.insert(args.begin(), "vel");
  return parse_options(static_cast<int>(args.size()), args.data(), fake_env);
}

// A std::string cannot be built from a null pointer, so an unset value gets a text of its own that
// also reads well in a failed comparison.
std::string or_unset(const char* v) { return v != nullptr ? v : "(unset)"; }

TEST(Options, ValuesFromTheLineWinOverTheEnvironment) {
  // The settings point into the environment, which lives as long as the test.
  const std::map<std::string, std::string> env = {{"VEL_OUTPUT", "env.png"}, {"VEL_SIZE", "8x8"}, {"VEL_PROFILE", "1"}};
  const Options o = parse({"-o", "a.png", "-s640x480", "-d", "none", "-t", "t.txt", "-i", "in.txt", "house.vel"}, env);
  EXPECT_TRUE(o.error.empty()) << o.error;
  EXPECT_EQ(or_unset(o.settings.output), "a.png");
  EXPECT_EQ(or_unset(o.settings.size), "640x480");
  EXPECT_EQ(or_unset(o.settings.display), "none");
  EXPECT_EQ(or_unset(o.settings.trace), "t.txt");
  EXPECT_EQ(or_unset(o.settings.input), "in.txt");
  EXPECT_EQ(or_unset(o.settings.profile), "1") << "a setting without an option stays";
  // True for -o alone; the same setting taken from VEL_OUTPUT leaves it false, as checked below. A
  // batch needs the difference: for a lone a.vel, x.pdf from the environment gives a.pdf, while -o
  // x.pdf gives x.pdf.
  EXPECT_TRUE(o.output_given);
  EXPECT_EQ(o.files, std::vector<std::string>{"house.vel"});

  const std::map<std::string, std::string> output_only = {{"VEL_OUTPUT", "env.png"}};
  const Options env_only = parse({}, output_only);
  EXPECT_EQ(or_unset(env_only.settings.output), "env.png");
  EXPECT_FALSE(env_only.output_given);
}

TEST(Options, FilesAndTheEndOfTheOptions) {
  struct Case {
    std::vector<const char*> args;
    std::vector<std::string> files;
    bool batch;
  };
  // A lone "-" is a file, and after "--" every word is one. Without "--", "-odd.vel" would be read
  // as -o with the value "dd.vel". Several files without -b are no error here, and batch then
  // stays false.
  const Case cases[] = {
      {{}, {}, false},
      {{"-"}, {"-"}, false},
      {{"--", "-o"}, {"-o"}, false},
      {{"a.vel", "-o", "x"}, {"a.vel"}, false},  // options after the file too
      {{"a.vel", "--", "-o", "x"}, {"a.vel", "-o", "x"}, false},
      {{"a.vel", "-b", "b.vel"}, {"a.vel", "b.vel"}, true},
      {{"-b", "a.vel", "b.vel"}, {"a.vel", "b.vel"}, true},
      {{"-b", "--", "-odd.vel"}, {"-odd.vel"}, true},
  };
  for (const Case& c : cases) {
    const Options o = parse(c.args);
    EXPECT_TRUE(o.error.empty()) << o.error;
    EXPECT_EQ(o.files, c.files);
    EXPECT_EQ(o.batch, c.batch);
  }
}

TEST(Options, OutputsAndFormats) {
  // The first -o replaces the environment's output and later ones are added in order, so env.png
  // appears nowhere.
  const Options several = parse({"-o", "a.png", "f.vel", "-o", "a.pdf", "-oa.svg"}, {{"VEL_OUTPUT", "env.png"}});
  EXPECT_TRUE(several.error.empty()) << several.error;
  EXPECT_EQ(or_unset(several.settings.output), "a.png");
  ASSERT_EQ(several.settings.more_outputs.size(), 2u);
  EXPECT_EQ(std::string(several.settings.more_outputs[0]), "a.pdf");
  EXPECT_EQ(std::string(several.settings.more_outputs[1]), "a.svg");

  // A format named twice is kept once, at its first place: svg,png,svg gives svg, png.
  const Options batch = parse({"-b", "-T", "svg,png,svg", "a.vel"});
  EXPECT_TRUE(batch.error.empty()) << batch.error;
  EXPECT_EQ(batch.formats, (std::vector<driver::Format>{driver::Format::kSvg, driver::Format::kPng}));
  // Refused are an unknown format, an empty entry after a comma, a missing value, and -T without
  // -b.
  for (const std::vector<const char*>& bad : std::vector<std::vector<const char*>>{
           {"-b", "-T", "gif", "a.vel"}, {"-b", "-T", "png,", "a.vel"}, {"-b", "-T"}, {"-T", "png", "a.vel"}}) {
    EXPECT_FALSE(parse(bad).error.empty()) << bad[1];
  }
  // A watch writes every output it is given, in its format.
  for (const std::vector<const char*>& good : std::vector<std::vector<const char*>>{
           {"-w", "-o", "w.svg", "w.vel"}, {"-w", "-o", "w.png", "-o", "w2.png", "-o", "w.pdf", "w.vel"}}) {
    EXPECT_TRUE(parse(good).error.empty()) << parse(good).error;
  }
}

TEST(Options, WatchStepAndTestPage) {
  const Options watch = parse({"-w", "-s", "64x48", "house.vel"});
  EXPECT_TRUE(watch.error.empty()) << watch.error;
  EXPECT_TRUE(watch.watch);
  EXPECT_EQ(watch.files, std::vector<std::string>{"house.vel"});
  EXPECT_TRUE(parse({"--watch", "house.vel"}).watch);
  const Options after = parse({"-w", "house.vel", "-d", "none"});
  EXPECT_TRUE(after.error.empty()) << after.error;
  EXPECT_EQ(or_unset(after.settings.display), "none") << "an option after the file";

  const Options step = parse({"--step", "-"});
  EXPECT_TRUE(step.error.empty()) << step.error;
  EXPECT_TRUE(step.step) << "a file from standard input can be stepped through: the answers come from the terminal";

  struct Case {
    std::vector<const char*> args;
    int device;
    std::string output;
  };
  // Without a number the device is 1. In the last row an option follows --test-page, so the device
  // is still open when 5 arrives.
  const Case pages[] = {
      {{"--test-page"}, 1, "(unset)"},
      {{"--test-page", "21", "-o", "page.pdf"}, 21, "page.pdf"},  // the device at once, options after it
      {{"-o", "m.svg", "--test-page", "31"}, 31, "m.svg"},
      {{"--test-page", "-o", "p.png", "5"}, 5, "p.png"},  // or where a command file would stand
  };
  for (const Case& c : pages) {
    const Options o = parse(c.args);
    EXPECT_TRUE(o.error.empty()) << o.error;
    EXPECT_TRUE(o.test_page);
    EXPECT_EQ(o.test_page_device, c.device);
    EXPECT_EQ(or_unset(o.settings.output), c.output);
  }
}

// --listen, --token and --serve are the browser view's: with -d browser or
// VEL_DISPLAY=browser they are kept as given, without it they are no use.
TEST(Options, TheBrowserViewsOptions) {
  struct Case {
    std::vector<const char*> args;
    Environment env;
    const char* listen;
    const char* token;
    bool serve;
  };
  // The display may be chosen after the options that depend on it, as in the second --listen row,
  // so their use can be judged only once the whole line is read.
  const Case good[] = {
      {{"-d", "browser"}, {}, nullptr, nullptr, false},
      {{"-d", "browser", "--listen", "8080"}, {}, "8080", nullptr, false},
      {{"--listen=0.0.0.0:80", "-dbrowser"}, {}, "0.0.0.0:80", nullptr, false},
      {{"--token", "t.txt", "house.vel", "--serve"}, {{"VEL_DISPLAY", "browser"}}, nullptr, "t.txt", true},
      {{"--token=t", "--serve", "--listen", "[::1]:9"}, {{"VEL_DISPLAY", "browser"}}, "[::1]:9", "t", true},
      {{"-d", "browser", "-w", "h.vel", "--listen", "1"}, {}, "1", nullptr, false},
  };
  for (const Case& c : good) {
    const Options o = parse(c.args, c.env);
    EXPECT_TRUE(o.error.empty()) << c.args.front() << ": " << o.error;
    // EXPECT_STREQ takes null pointers too: two nulls are equal, and null differs from "", so an
    // option not given must stay null.
    EXPECT_STREQ(o.settings.browser.listen, c.listen) << c.args.front();
    EXPECT_STREQ(o.settings.browser.token_file, c.token) << c.args.front();
    EXPECT_EQ(o.settings.browser.serve, c.serve) << c.args.front();
  }
  // said is the start of the expected error; null marks the one row that must be accepted, where
  // the environment chooses the browser. "--listening" shows that a long option is matched whole,
  // and "--listen=" that an empty value counts as missing.
  const struct {
    std::vector<const char*> args;
    Environment env;
    const char* said;
  } bad[] = {
      {{"--listen", "8080"}, {}, "--listen is for the browser view: add -d browser"},
      {{"--token", "t"}, {{"VEL_DISPLAY", "window"}}, "--token is for the browser view"},
      {{"--serve", "-d", "window"}, {}, "--serve is for the browser view"},
      {{"--serve"}, {{"VEL_DISPLAY", "browser"}, {"X", "y"}}, nullptr},
      {{"-d", "browser", "--listen"}, {}, "option --listen needs a value"},
      {{"-d", "browser", "--listen="}, {}, "option --listen needs a value"},
      {{"-d", "browser", "--token"}, {}, "option --token needs a value"},
      {{"-d", "browser", "--listening", "1"}, {}, "unknown option --listening"},
      {{"-d", "browser", "--serve", "-b", "a.vel"}, {}, "--serve runs a session at the page's prompt"},
      {{"-d", "browser", "--serve", "--step", "a.vel"}, {}, "--serve runs a session at the page's prompt"},
      {{"-d", "browser", "--serve", "--test-page"}, {}, "--serve runs a session at the page's prompt"},
  };
  for (const auto& c : bad) {
    const Options o = parse(c.args, c.env);
    if (c.said == nullptr) {
      EXPECT_TRUE(o.error.empty()) << o.error;
      continue;
    }
    // Searching backwards from position 0 can match only at the start, so this tests a prefix and
    // leaves the rest of the message free.
    EXPECT_EQ(o.error.rfind(c.said, 0), 0u) << c.args.front() << ": " << o.error;
  }
}

TEST(Options, LinesThatCannotBeUsed) {
  // -b, -w and --step need a file, and a watch takes exactly one, which cannot be standard input.
  // The run modes exclude one another in the pairs listed. After "--", "screen" is not taken as a
  // device, and the devices 0 and 40000 are refused.
  const std::vector<std::vector<const char*>> bad = {
      {"--bogus"},
      {"-x"},
      {"-o"},
      {"-b"},
      {"--output=a.png"},
      {"-w"},
      {"-w", "a.vel", "b.vel"},
      {"-w", "-"},
      {"--step"},
      {"-w", "--step", "a.vel"},
      {"-b", "-w", "a.vel"},
      {"--test-page", "21", "31"},
      {"--test-page", "--", "screen"},
      {"--test-page", "0"},
      {"--test-page", "40000"},
      {"--test-page", "-b", "a.vel"},
  };
  for (const auto& args : bad) {
    const Options o = parse(args);
    EXPECT_FALSE(o.error.empty()) << args.front() << " " << (args.size() > 1 ? args[1] : "");
  }
  EXPECT_TRUE(parse({"--help"}).help);
  EXPECT_TRUE(parse({"-h"}).help);
  EXPECT_TRUE(parse({"--version"}).version);
}

}  // namespace
}  // namespace vel::cli
