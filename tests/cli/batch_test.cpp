// Where a batch writes each file's picture, and what a run may not write over.
#include "cli/batch.hpp"

#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "support/temp_dir.hpp"

namespace vel::cli {
namespace {

using vel::testing::TempDir;

TEST(BatchPicture, BesideItsFileWithTheOutputsExtension) {
  const struct {
    bool batch;
    const char* output;
    bool output_given;
    std::vector<std::string> files;
    const char* file;
    const char* picture;
  } cases[] = {
      {false, nullptr, false, {"a.vel"}, "a.vel", "vel.png"},
      {false, "", false, {"a.vel"}, "a.vel", "vel.png"},
      {false, "out/x.svg", true, {"a.vel"}, "a.vel", "out/x.svg"},
      {true, nullptr, false, {"a.vel", "b.vel"}, "a.vel", "a.png"},
      {true, "x.pdf", false, {"a.vel"}, "a.vel", "a.pdf"},  // VEL_OUTPUT gives only the extension
      {true, "x.pdf", true, {"a.vel"}, "a.vel", "x.pdf"},   // -o names a lone file's picture
      {true, "x.pdf", true, {"a.vel", "b.vel"}, "b.vel", "b.pdf"},
      {true, "dir.d/x", true, {"a", "b"}, "a", "a.png"},  // an output without one gives .png
      {true, nullptr, false, {"house"}, "house", "house.png"},
      {true, nullptr, false, {"my.dir/house"}, "my.dir/house", "my.dir/house.png"},
      {true, nullptr, false, {"dir/.vel"}, "dir/.vel", "dir/.vel.png"},  // a hidden name is no extension
      {true, nullptr, false, {"a.b.vel"}, "a.b.vel", "a.b.png"},
  };
  for (const auto& c : cases) {
    Options o;
    o.batch = c.batch;
    o.settings.output = c.output;
    o.output_given = c.output_given;
    o.files = c.files;
    EXPECT_EQ(picture_of(o, c.file), c.picture) << c.file << " with " << (c.output ? c.output : "no output");
  }
}

// Said once for each output that is a command file, under whatever name.
TEST(BatchOutputs, ThoseThatAreCommandFilesAreNamed) {
  TempDir dir;
  TempDir::write("a.vel", "ope 1\n");
  TempDir::write("b.vel", "ope 1\n");
  ASSERT_EQ(symlink("a.vel", "a.svg"), 0);
  Options o;
  o.batch = true;
  o.files = {"a.vel", "b.vel"};
  o.settings.trace = "./b.vel";
  char* said = nullptr;
  size_t length = 0;
  std::FILE* err = open_memstream(&said, &length);
  EXPECT_FALSE(outputs_spare_the_command_files(o, err));
  std::fclose(err);
  EXPECT_EQ(std::string(said, length),
            "vel: the metafile of a.vel would be written to a.svg, which is the command file a.vel; nothing was run\n"
            "vel: the trace would be written to ./b.vel, which is the command file b.vel; nothing was run\n");
  std::free(said);

  o.settings.trace = "trace.txt";
  ASSERT_EQ(unlink("a.svg"), 0);
  EXPECT_TRUE(outputs_spare_the_command_files(o, stderr));
}

}  // namespace
}  // namespace vel::cli
