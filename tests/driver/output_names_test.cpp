// Which workstation writes which file, by the outputs' names.
#include "driver/output_names.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vel::driver {
namespace {

std::vector<OutputName> read(const std::vector<std::string>& names) {
  std::vector<OutputName> out;
  for (const std::string& n : names) {
    std::string error;
    EXPECT_TRUE(read_output_name(n, out.emplace_back(), error)) << n << ": " << error;
  }
  return out;
}

// What the plan says, as "own | mirror mirror": png:, pdf:, svg: before each mirror's path.
std::string said(const OutputPlan& p) {
  std::string s = p.own + " |";
  for (const OutputPlan::Mirror& m : p.mirrors) s += std::string(" ") + (extension(m.format) + 1) + ":" + m.path;
  return s;
}

TEST(OutputPlan, TheOpenedOneWritesItsOwnFormatAndMirrorsTheRest) {
  const struct {
    std::vector<std::string> names;
    Format opened;
    const char* plan;
  } cases[] = {
      {{}, Format::kPng, "vel.png |"},
      {{}, Format::kSvg, "vel.svg |"},
      {{"out"}, Format::kPdf, "out.pdf |"},  // no extension: the opened one's own
      {{"out"}, Format::kPng, "out |"},
      {{"dir.d/out"}, Format::kSvg, "dir.d/out.svg |"},
      {{"/dev/null"}, Format::kPdf, "/dev/null |"},   // a device as it is
      {{"out.png"}, Format::kPdf, " | png:out.png"},  // the printer answers, the screen draws the picture
      {{"out.PDF"}, Format::kPdf, "out.PDF |"},
      {{"a.png", "a.pdf", "a.svg"}, Format::kPng, "a.png | pdf:a.pdf svg:a.svg"},
      {{"a.png", "a.pdf", "a.svg"}, Format::kSvg, "a.svg | png:a.png pdf:a.pdf"},
      {{"a.png", "b.png"}, Format::kPng, "a.png | png:b.png"},
      {{"x.svg", "f"}, Format::kPdf, "f.pdf | svg:x.svg"},
      {{"f", "g"}, Format::kSvg, "f.svg | svg:g.svg"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(said(plan_outputs(read(c.names), c.opened)), c.plan)
        << (c.names.empty() ? "(none)" : c.names.front()) << " opened " << extension(c.opened);
  }
}

TEST(OutputPlan, OtherExtensionsAreRefused) {
  for (const char* name : {"a.jpg", "a.png.bak", "dir/a.vel"}) {
    OutputName out;
    std::string error;
    EXPECT_FALSE(read_output_name(name, out, error)) << name;
    EXPECT_NE(error.find(".png, .pdf or .svg"), std::string::npos) << error;
  }
  for (const char* name : {"a", ".hidden", "dir.d/a", "/dev/stdout"}) {
    OutputName out;
    std::string error;
    EXPECT_TRUE(read_output_name(name, out, error)) << name;
    EXPECT_FALSE(out.format) << name << " follows the workstation";
  }
}

}  // namespace
}  // namespace vel::driver
