// What an output says when it cannot be written: the reason, once while the
// writes keep failing, and again after one went through.
#include "platform/write_failure.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "support/said_stream.hpp"

namespace vel::platform {
namespace {

using vel::testing::Said;

TEST(WriteFailure, SaidOnceUntilAWriteSucceedsAgain) {
  Said err;
  WriteFailure w;
  EXPECT_FALSE(w.failed_last());
  w.failed(err.stream(), "the picture", "No space left on device");
  w.failed(err.stream(), "the picture", "No space left on device");
  EXPECT_TRUE(w.failed_last());
  EXPECT_EQ(err.text(), "vel: cannot write the picture: No space left on device\n");
  w.succeeded();
  EXPECT_FALSE(w.failed_last());
  w.failed(err.stream(), "the picture", "Permission denied");
  EXPECT_EQ(err.text(),
            "vel: cannot write the picture: No space left on device\n"
            "vel: cannot write the picture: Permission denied\n");
}

TEST(WriteFailure, NamesTheTargetWhenGivenOne) {
  Said err;
  WriteFailure w;
  w.failed(err.stream(), "the printer's page", "/gone/x.pdf", "No such file or directory");
  EXPECT_EQ(err.text(), "vel: cannot write the printer's page to /gone/x.pdf: No such file or directory\n");
}

// Without a stream nothing is said, but the failure still counts: the write
// after it that fails too is not the first.
TEST(WriteFailure, WithoutAStreamOnlyCounted) {
  Said err;
  WriteFailure w;
  w.failed(nullptr, "the picture", "full");
  EXPECT_TRUE(w.failed_last());
  w.failed(err.stream(), "the picture", "full");
  EXPECT_EQ(err.text(), "");
}

}  // namespace
}  // namespace vel::platform
