// The trace file when it is in the way: full, or a pipe nobody reads.
#include "driver/trace.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "support/temp_dir.hpp"

namespace vel::driver {
namespace {

TEST(Trace, AFailedWriteIsSaidOnceAndEndsTheTrace) {
  char* said = nullptr;
  size_t said_length = 0;
  // What the trace reports lands in memory. said and said_length are dependable only once the
  // stream is flushed or closed, so fclose has to come before the comparison.
  std::FILE* diagnostics = open_memstream(&said, &said_length);
  std::string error;
  // This device opens like an ordinary file and then refuses each write with ENOSPC.
  auto trace = Trace::open("/dev/full", error, diagnostics);
  ASSERT_TRUE(trace) << error;
  Request q;
  q.opcode = 5;
  int16_t intout[4], ptsout[4];
  const Reply r(intout, ptsout);
  for (int i = 0; i < 3; ++i) trace->record(q, r);
  std::fclose(diagnostics);
  EXPECT_EQ(std::string(said, said_length),
            std::string("vel: cannot write the trace to /dev/full: ") + std::strerror(ENOSPC) + "\n");
  std::free(said);
}

TEST(Trace, APipeWithoutAReaderIsNotWaitedFor) {
  testing::TempDir dir;
  ASSERT_EQ(mkfifo("pipe", 0600), 0);
  std::string error;
  // Opening a FIFO for writing normally blocks until a reader appears; ENXIO is what a
  // non-blocking open gives instead.
  EXPECT_EQ(Trace::open("pipe", error), nullptr);
  EXPECT_EQ(error, std::string("cannot open trace file pipe: ") + std::strerror(ENXIO));
}

}  // namespace
}  // namespace vel::driver
