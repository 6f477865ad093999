// The output streams' buffer and the one look at the data file's end per block: a block up to the
// buffer's size reaches its file in one write(2) (counted by the kernel's per-thread count of
// write calls, /proc/thread-self/io), a block larger than the buffer falls short at fwrite on a
// full device while one that fits fails at its flush, the buffer is kept across a reopen, and
// writeRuns reports where its runs began for the rollback of a block whose text fails.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "emit/data_file_writer.h"
#include "emit/model_file_writer.h"
#include "emit/output_file.h"
#include "tests/emit/writer_test_fixture.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/test_support.h"

#if __has_include(<stdio_ext.h>)
#include <stdio_ext.h>
#define DOLVAN_TEST_HAVE_FBUFSIZE 1
#endif

namespace {

using dolvan::DataFileWriter;
using dolvan::DataRun;
using dolvan::FilePosition;
using dolvan::ModelFileWriter;
using dolvan::output_file::kStreamBufferSize;
using dolvan_test::FileSizeLimit;
using dolvan_test::readFile;
using dolvan_test::writeFile;
using ::testing::ElementsAre;

// write(2) calls made by this thread so far, -1 when the kernel does not count them.
long long writeCalls() {
  std::ifstream io("/proc/thread-self/io");
  std::string key;
  long long value = 0;
  while (io >> key >> value) {
    if (key == "syscw:") return value;
  }
  return -1;
}

using OutputStreams = dolvan_test::WriterTest;

TEST_F(OutputStreams, ABlockUpToTheBufferSizeIsOneWriteCall) {
  if (writeCalls() < 0) GTEST_SKIP() << "no /proc/thread-self/io";
  ModelFileWriter model("", "dolvan_output.c");
  DataFileWriter data("", "params.bin");
  ASSERT_TRUE(model.open());
  ASSERT_TRUE(data.open());

  for (const std::size_t size : {std::size_t{100}, std::size_t{6177}, kStreamBufferSize}) {
    const std::string text(size, '/');
    const long long before = writeCalls();
    ASSERT_TRUE(model.write(text));
    EXPECT_EQ(writeCalls() - before, 1) << size;
  }
  EXPECT_EQ(readFile("dolvan_output.c").size(), 100 + 6177 + kStreamBufferSize);

  // Three 4 KiB runs and a padded tail: the data of a graphExecute block, in one write.
  const std::vector<std::uint8_t> tensor(4096, 0x5A);
  std::vector<DataRun> runs(3, DataRun{tensor.data(), 4, 1024});
  dolvan::appendPaddedRuns(runs, tensor.data(), 7, 4);
  const long long before = writeCalls();
  FilePosition start = 0;
  ASSERT_TRUE(data.writeRuns(runs, start));
  EXPECT_EQ(writeCalls() - before, 1);
  EXPECT_EQ(readFile("params.bin").size(), 3u * 4096 + 8);
  EXPECT_TRUE(logged().empty());
}

TEST_F(OutputStreams, TheBufferIsMadeOnceAndKeptAcrossReopening) {
  DataFileWriter data("", "params.bin");
  ModelFileWriter model("", "dolvan_output.c");
  EXPECT_EQ(data.streamBuffer, nullptr);
  ASSERT_TRUE(data.open());
  ASSERT_TRUE(model.open());
  const char* const dataBuffer = data.streamBuffer.get();
  ASSERT_NE(dataBuffer, nullptr);
  ASSERT_NE(model.streamBuffer, nullptr);
  EXPECT_NE(model.streamBuffer.get(), dataBuffer);
#ifdef DOLVAN_TEST_HAVE_FBUFSIZE
  ASSERT_TRUE(data.write("x", 1, 1));
  EXPECT_EQ(__fbufsize(data.file), kStreamBufferSize);
  EXPECT_EQ(__fbufsize(model.file), kStreamBufferSize);
#endif
  ASSERT_TRUE(data.close());
  data.fileName = "second.bin";
  ASSERT_TRUE(data.open());
  EXPECT_EQ(data.streamBuffer.get(), dataBuffer);
  ASSERT_TRUE(data.write("y", 1, 1));
  ASSERT_TRUE(data.close());  // the buffer outlives the stream it served
  EXPECT_EQ(readFile("params.bin"), "x");
  EXPECT_EQ(readFile("second.bin"), "y");
}

// On a full device a block smaller than the buffer is refused at its flush; a larger one is
// written out (and fails) within fwrite, which then reports a short count.
TEST_F(OutputStreams, OnAFullDeviceTheBufferSizeDecidesWhichStepFails) {
  ASSERT_EQ(symlink("/dev/full", "dolvan_output.c"), 0);
  ASSERT_EQ(symlink("/dev/full", "params.bin"), 0);
  ModelFileWriter model("", "dolvan_output.c");
  DataFileWriter data("", "params.bin");
  ASSERT_TRUE(model.open());
  ASSERT_TRUE(data.open());
  const std::string fits(kStreamBufferSize - 1, '/');
  const std::string over(kStreamBufferSize + 1, '/');
  const std::string size = std::to_string(kStreamBufferSize);
  const std::string sizeOver = std::to_string(kStreamBufferSize + 1);

  EXPECT_FALSE(model.write(fits));
  EXPECT_THAT(logged(), ElementsAre("Failed to flush the file stream"));
  EXPECT_FALSE(model.write(over));
  EXPECT_THAT(logged(), ElementsAre("Size of string written(" + size +
                                    ") does not match size of original string(" + sizeOver + ")"));
  EXPECT_FALSE(data.write(fits.data(), 1, static_cast<std::uint32_t>(fits.size())));
  EXPECT_THAT(logged(), ElementsAre("Failed to flush the file stream"));
  EXPECT_FALSE(data.write(over.data(), 1, static_cast<std::uint32_t>(over.size())));
  EXPECT_THAT(logged(),
              ElementsAre("Number of elements written(" + size +
                          ") does not match number of elements requested(" + sizeOver + ")"));
  model.writeFooter = false;
}

// writeRuns(runs, start): `start` is the end of the file before the runs, as position() gives it,
// so the recorder can take the data back when the block's text then fails.
TEST_F(OutputStreams, WriteRunsReportsWhereTheRunsBegan) {
  for (const bool append : {false, true}) {
    writeFile("params.bin", "");
    DataFileWriter data("", "params.bin");
    data.append = append;
    ASSERT_TRUE(data.open());
    ASSERT_TRUE(data.write("keep", 1, 4));
    FilePosition mark = 0;
    ASSERT_TRUE(data.position(mark));
    FilePosition start = 99;
    ASSERT_TRUE(data.writeRuns({DataRun{"tensor", 1, 6}, DataRun{nullptr, 2, 1}}, start));
    EXPECT_EQ(start, mark) << append;
    EXPECT_EQ(readFile("params.bin"), std::string("keeptensor\0\0", 12)) << append;
    ASSERT_TRUE(data.truncateTo(start));
    ASSERT_TRUE(data.write("+next", 1, 5));
    EXPECT_EQ(readFile("params.bin"), "keep+next") << append;
  }
  EXPECT_TRUE(logged().empty());

  DataFileWriter closed("", "params.bin");
  FilePosition start = 7;
  EXPECT_FALSE(closed.writeRuns({DataRun{"x", 1, 1}}, start));
  EXPECT_THAT(logged(), ElementsAre("Could not write data, FILE* is NULL"));
}

// The end of each file is kept in memory from its open on: every mark, rollback and block start
// must still be where the file really ends, through an append to an existing file, a failed
// write, a truncation and a reopen.
TEST_F(OutputStreams, TheKeptEndFollowsAppendsFailuresTruncationsAndReopens) {
  writeFile("params.bin", "old");
  DataFileWriter data("", "params.bin");
  data.append = true;
  ASSERT_TRUE(data.open());
  FilePosition mark = 0;
  ASSERT_TRUE(data.position(mark));
  EXPECT_EQ(mark, 3u);  // the existing bytes
  FilePosition start = 0;
  ASSERT_TRUE(data.writeRuns({DataRun{"abc", 1, 3}}, start));
  EXPECT_EQ(start, 3u);
  {
    FileSizeLimit limit(8);
    const std::string tooLong(200, 'z');
    EXPECT_FALSE(data.write(tooLong.data(), 1, static_cast<std::uint32_t>(tooLong.size())));
    EXPECT_FALSE(logged().empty());
  }
  ASSERT_TRUE(data.writeRuns({DataRun{"d", 1, 1}}, start));
  EXPECT_EQ(start, 6u);  // where the failed write began, as it was taken back
  ASSERT_TRUE(data.truncateTo(4));
  ASSERT_TRUE(data.position(mark));
  EXPECT_EQ(mark, 4u);
  ASSERT_TRUE(data.writeRuns({DataRun{"+", 1, 1}}, start));
  EXPECT_EQ(start, 4u);
  ASSERT_TRUE(data.close());
  ASSERT_TRUE(data.open());  // appends again, after the bytes of the first open
  ASSERT_TRUE(data.writeRuns({DataRun{"!", 1, 1}}, start));
  EXPECT_EQ(start, 5u);
  {
    FileSizeLimit limit(6);
    EXPECT_FALSE(data.write("late", 1, 4));
  }
  EXPECT_EQ(readFile("params.bin"), "olda+!");
  ASSERT_TRUE(data.close());

  // The source file: truncated at its open ("wb"), so its blocks start from 0 again.
  writeFile("dolvan_output.c", "an older program\n");
  ModelFileWriter model("", "dolvan_output.c");
  model.writeFooter = false;
  ASSERT_TRUE(model.open());
  ASSERT_TRUE(model.write("a\n"));
  {
    FileSizeLimit limit(4);
    EXPECT_FALSE(model.write("too long\n"));
  }
  ASSERT_TRUE(model.position(mark));
  EXPECT_EQ(mark, 2u);
  ASSERT_TRUE(model.write("b\n"));
  EXPECT_EQ(readFile("dolvan_output.c"), "a\nb\n");
  logged();  // the failures' messages are the writers' usual ones, tested elsewhere
}

}  // namespace
