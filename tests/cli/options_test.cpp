#include "cli/options.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace vel::cli {
namespace {

const std::map<std::string, std::string>* g_env = nullptr;

const char* fake_env(const char* name) {
  const auto it = g_env->find(name);
  return it == g_env->end() ? nullptr : it->second.c_str();
}

Options parse(std::vector<const char*> args, const std::map<std::string, std::string>& env = {}) {
  g_env = &env;
  args.insert(args.begin(), "vel");
  return parse_options(static_cast<int>(args.size()), args.data(), fake_env);
}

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
  const Case cases[] = {
      {{}, {}, false},
      {{"-"}, {"-"}, false},
      {{"--", "-o"}, {"-o"}, false},
      {{"a.vel", "-o", "x"}, {"a.vel", "-o", "x"}, false},  // options stop at the first file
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

TEST(Options, LinesThatCannotBeUsed) {
  const std::vector<std::vector<const char*>> bad = {
      {"--bogus"}, {"-x"}, {"-o"}, {"-b"}, {"--output=a.png"},
  };
  for (const auto& args : bad) {
    const Options o = parse(args);
    EXPECT_FALSE(o.error.empty()) << args.front();
  }
  EXPECT_TRUE(parse({"--help"}).help);
  EXPECT_TRUE(parse({"-h"}).help);
  EXPECT_TRUE(parse({"--version"}).version);
}

}  // namespace
}  // namespace vel::cli
