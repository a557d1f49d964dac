// The outputs a run writes, by the options and the file.
#include "cli/outputs.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vel::cli {
namespace {

// Each output as its name, with "*" when it follows the workstation opened.
std::string names(const std::vector<driver::OutputName>& outputs) {
  std::string s;
  for (const driver::OutputName& o : outputs) s += (s.empty() ? "" : " ") + o.name + (o.format ? "" : "*");
  return s;
}

TEST(Outputs, ByTheOptionsAndTheFile) {
  using F = driver::Format;
  const struct {
    bool batch;
    const char* output;
    bool given;
    std::vector<const char*> more;
    std::vector<F> formats;
    std::vector<std::string> files;
    const char* outputs;
  } cases[] = {
      {false, nullptr, false, {}, {}, {"a.vel"}, ""},  // each workstation its default
      {false, "x.svg", true, {"y.png", "z"}, {}, {"a.vel"}, "x.svg y.png z*"},
      {true, nullptr, false, {}, {}, {"a.vel", "b.vel"}, "b.png*"},  // the picture as ever
      {true, "x.pdf", false, {}, {}, {"a.vel", "b.vel"}, "b.pdf"},
      {true, "x.png", true, {"y.svg"}, {}, {"a.vel"}, "x.png y.svg"},  // -o names a lone file's
      {true, "x.png", true, {"y.svg"}, {}, {"a.vel", "d/b.vel"}, "d/b.png d/b.svg"},
      {true, nullptr, false, {}, {F::kSvg, F::kPdf}, {"a.vel", "d/b.vel"}, "d/b.svg d/b.pdf"},
  };
  for (const auto& c : cases) {
    Options o;
    o.batch = c.batch;
    o.settings.output = c.output;
    o.output_given = c.given;
    o.settings.more_outputs = c.more;
    o.formats = c.formats;
    o.files = c.files;
    EXPECT_EQ(names(outputs_of(o, c.files.back())), c.outputs) << c.files.back();
  }
}

TEST(Outputs, EveryPathAFileMayBeWrittenTo) {
  std::vector<driver::OutputName> outputs(2);
  outputs[0].name = "pic";
  outputs[1].name = "x.svg";
  outputs[1].format = driver::Format::kSvg;
  EXPECT_EQ(every_path(outputs), (std::vector<std::string>{"pic", "x.svg", "pic.pdf", "pic.svg"}));
  EXPECT_EQ(every_path({}), (std::vector<std::string>{"vel.png", "vel.pdf", "vel.svg"}));
}

}  // namespace
}  // namespace vel::cli
