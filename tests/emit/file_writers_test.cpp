// The two output file writers: open modes, per-write flush, every failure message, and the
// all-or-nothing writes, with the failures produced for real (/dev/full, an unopenable path, a
// file size limit).
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "emit/data_file_writer.h"
#include "emit/model_file_writer.h"
#include "emit/program_frame.h"
#include "tests/emit/writer_test_fixture.h"
#include "tests/replay/replay_runner.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/test_support.h"

namespace {

using dolvan::DataFileWriter;
using dolvan::DataRun;
using dolvan::FilePosition;
using dolvan::ModelFileWriter;
using dolvan_test::bytesOf;
using dolvan_test::fileExists;
using dolvan_test::FileSizeLimit;
using dolvan_test::readFile;
using dolvan_test::writeFile;
using ::testing::ElementsAre;
using ::testing::MatchesRegex;

// Every writer message is an error (level 1): the tests read the log with loggedErrors().
using FileWriters = dolvan_test::WriterTest;

TEST_F(FileWriters, FilesAreOpenedByTheirBareNamesAndNoDirectoryIsMade) {
  // The first argument is kept in the directory field but plays no part in opening: the files
  // appear in the current directory, and out/ need not exist.
  ModelFileWriter model("out/", "dolvan_output.c");
  DataFileWriter data("out/", "params.bin");
  ASSERT_TRUE(model.open());
  ASSERT_TRUE(data.open());
  EXPECT_TRUE(fileExists("dolvan_output.c"));
  EXPECT_TRUE(fileExists("params.bin"));
  EXPECT_FALSE(fileExists("out"));
  EXPECT_EQ(model.directory, "out/");
  EXPECT_TRUE(loggedErrors().empty());
}

TEST_F(FileWriters, SecondOpenIsRefusedAndWritesStillGoToTheFirstStream) {
  DataFileWriter data("", "first.bin");
  ASSERT_TRUE(data.open());
  // Changing the name before the second open shows that the refusal comes before any file is
  // touched. Otherwise second.bin would exist, or the write below would go there.
  data.fileName = "second.bin";
  EXPECT_FALSE(data.open());
  EXPECT_THAT(loggedErrors(), ElementsAre("File has already been opened"));
  ASSERT_TRUE(data.write("abc", 1, 3));
  EXPECT_EQ(readFile("first.bin"), "abc");
  EXPECT_FALSE(fileExists("second.bin"));

  ModelFileWriter model("", "first.c");
  ASSERT_TRUE(model.open());
  EXPECT_FALSE(model.open());
  // loggedErrors hands over what was logged since it was last called, so one entry is expected
  // here, not two.
  EXPECT_THAT(loggedErrors(), ElementsAre("File has already been opened"));
}

TEST_F(FileWriters, UnopenablePathLeavesTheWriterClosedAndALaterOpenMaySucceed) {
  DataFileWriter data("", "no_such_dir/params.bin");
  EXPECT_FALSE(data.open());
  EXPECT_FALSE(data.isOpen());
  ModelFileWriter model("", "no_such_dir/dolvan_output.c");
  EXPECT_FALSE(model.open());
  EXPECT_FALSE(model.isOpen());
  EXPECT_THAT(loggedErrors(), ElementsAre("Could not open file: no_such_dir/params.bin",
                                          "Could not open file: no_such_dir/dolvan_output.c"));
  // A failed open must leave no stream behind, or this second try would be refused as already
  // opened. Correcting the name on the same writer is enough.
  data.fileName = "params.bin";
  EXPECT_TRUE(data.open());
}

TEST_F(FileWriters, ClosedWritersRefuseWritesAndClose) {
  DataFileWriter data("", "params.bin");
  ModelFileWriter model("", "dolvan_output.c");
  EXPECT_FALSE(data.write("x", 1, 1));
  EXPECT_FALSE(model.write("x"));
  EXPECT_FALSE(data.close());
  EXPECT_FALSE(model.close());
  EXPECT_THAT(
      loggedErrors(),
      ElementsAre("Could not write data, FILE* is NULL", "Could not write data, FILE* is NULL",
                  "Could not close file, FILE* is NULL", "Could not close file, FILE* is NULL"));
  // A refused write must not open the file on its own account.
  EXPECT_FALSE(fileExists("params.bin"));
  EXPECT_FALSE(fileExists("dolvan_output.c"));
}

TEST_F(FileWriters, EmptyWritesWriteNothingAndSucceed) {
  DataFileWriter data("", "params.bin");
  ModelFileWriter model("", "dolvan_output.c");
  ASSERT_TRUE(data.open());
  ASSERT_TRUE(model.open());
  // A null pointer is fine as long as the count is 0, so the check for an empty write has to come
  // before the one that refuses null data.
  EXPECT_TRUE(data.write(nullptr, 4, 0));
  EXPECT_TRUE(model.write(""));
  EXPECT_TRUE(data.writeRuns({}));
  EXPECT_EQ(readFile("params.bin"), "");
  EXPECT_EQ(readFile("dolvan_output.c"), "");
  EXPECT_TRUE(loggedErrors().empty());
}

TEST_F(FileWriters, EveryWriteIsOnDiskWhenItReturns) {
  DataFileWriter data("", "params.bin");
  ModelFileWriter model("", "dolvan_output.c");
  ASSERT_TRUE(data.open());
  ASSERT_TRUE(model.open());
  const std::int32_t values[] = {1, -2, 3};
  ASSERT_TRUE(data.write(values, sizeof values[0], 3));
  ASSERT_TRUE(model.write("   block;\n\n"));
  // Both writers are still open, so the bytes can be read back only if each write flushed the
  // stream. Comparing with the raw memory of the three values, 12 bytes, keeps the test
  // independent of byte order.
  EXPECT_EQ(readFile("params.bin"), std::string(reinterpret_cast<const char*>(values), 12));
  EXPECT_EQ(readFile("dolvan_output.c"), "   block;\n\n");
}

TEST_F(FileWriters, DataFileIsTruncatedOrAppendedToByItsFlag) {
  writeFile("params.bin", "old");
  {
    DataFileWriter data("", "params.bin");
    // The flag picks the mode inside open, so it has to be set before that call.
    data.append = true;
    ASSERT_TRUE(data.open());
    ASSERT_TRUE(data.write("new", 1, 3));
  }
  EXPECT_EQ(readFile("params.bin"), "oldnew");
  {
    DataFileWriter data("", "params.bin");
    ASSERT_TRUE(data.open());  // append false: "wb"
    ASSERT_TRUE(data.write("x", 1, 1));
  }
  EXPECT_EQ(readFile("params.bin"), "x");
}

TEST_F(FileWriters, SourceFileWithoutHeaderIsAppendedToAndGetsNoHeader) {
  writeFile("dolvan_output.c", "earlier\n");
  {
    ModelFileWriter model("", "dolvan_output.c");
    // This flag does two jobs: it turns the header off and makes open append instead of
    // truncating, so it too must be set before open. With the flags off, emitHeader and emitFooter
    // return true and write nothing, which callers can treat as success.
    model.writeHeader = false;
    model.writeFooter = false;
    ASSERT_TRUE(model.open());  // "ab"
    EXPECT_TRUE(model.emitHeader({}, "params.bin"));
    ASSERT_TRUE(model.write("   block;\n\n"));
    EXPECT_TRUE(model.emitFooter());
  }  // no footer from the destructor either
  EXPECT_EQ(readFile("dolvan_output.c"), "earlier\n   block;\n\n");
  {
    ModelFileWriter model("", "dolvan_output.c");
    // Keeps the destructor from writing a footer, so that the empty file below shows the
    // truncation alone.
    model.writeFooter = false;
    ASSERT_TRUE(model.open());  // writeHeader: "wb"
  }
  EXPECT_EQ(readFile("dolvan_output.c"), "");
  EXPECT_TRUE(loggedErrors().empty());
}

TEST_F(FileWriters, DestructorWritesTheFooterOnlyForAnOpenFile) {
  {
    ModelFileWriter model("", "open.c");
    ASSERT_TRUE(model.open());
  }
  EXPECT_EQ(readFile("open.c"), std::string(dolvan::programFooter()));
  {
    ModelFileWriter model("", "closed.c");
    ASSERT_TRUE(model.open());
    // An explicit close does not write the footer; a caller that closes by hand has to call
    // emitFooter first, or the file stays as it is, here empty.
    ASSERT_TRUE(model.close());
  }
  EXPECT_EQ(readFile("closed.c"), "");
  EXPECT_TRUE(loggedErrors().empty());  // a closed writer's destructor does not try to close again
}

TEST_F(FileWriters, RunsAreWrittenInOrderWithZeroRuns) {
  DataFileWriter data("", "params.bin");
  ASSERT_TRUE(data.open());
  const std::uint16_t halves[] = {0x4142, 0x4344};
  // A run with a null pointer stands for zero bytes of its full size: three elements of 2 bytes
  // give six zeros between the neighbours, 13 bytes in all.
  const std::vector<DataRun> runs = {{halves, 2, 2}, {nullptr, 2, 3}, {"xyz", 1, 3}};
  ASSERT_TRUE(data.writeRuns(runs));
  std::string expected(reinterpret_cast<const char*>(halves), 4);
  expected += std::string(6, '\0') + "xyz";
  EXPECT_EQ(readFile("params.bin"), expected);
}

TEST(PaddedRuns, LastPartialElementIsPaddedWithZeroBytes) {
  // The bytes after a short case are not zero. With size 3 and element size 4, the next byte in
  // memory is 4, so a stored 0 shows that padding does not read past the given size.
  const unsigned char bytes[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  struct Case {
    std::uint64_t size;
    std::uint32_t elementSize;
    std::uint64_t elements;
    std::vector<unsigned char> stored;
  };
  const std::vector<Case> cases = {
      {8, 4, 2, {1, 2, 3, 4, 5, 6, 7, 8}},
      {10, 4, 3, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 0, 0}},
      {3, 4, 1, {1, 2, 3, 0}},
      {0, 4, 0, {}},
      {3, 0, 3, {1, 2, 3}},  // element size 0 is taken as 1
  };
  for (const Case& c : cases) {
    dolvan_test::ScratchDir scratch;
    std::vector<DataRun> runs;
    // The result counts elements, rounded up, not bytes or runs: 10 bytes at element size 4 give
    // 3, which makes 12 bytes in the file.
    EXPECT_EQ(dolvan::appendPaddedRuns(runs, bytes, c.size, c.elementSize), c.elements);
    DataFileWriter data("", "params.bin");
    ASSERT_TRUE(data.open());
    ASSERT_TRUE(data.writeRuns(runs));
    EXPECT_EQ(readFile("params.bin"), bytesOf(c.stored)) << c.size << "/" << c.elementSize;
  }
}

TEST_F(FileWriters, NullDataIsRefusedByWriteAndIsZeroBytesInRuns) {
  DataFileWriter data("", "params.bin");
  ASSERT_TRUE(data.open());
  EXPECT_FALSE(data.write(nullptr, 4, 2));
  EXPECT_THAT(loggedErrors(), ElementsAre("Could not write data, the data pointer is NULL"));
  std::vector<DataRun> runs;
  // Six bytes at element size 4 round up to two elements, so null data gives 8 zero bytes. The
  // file holding exactly those also shows that the refused write left nothing behind.
  EXPECT_EQ(dolvan::appendPaddedRuns(runs, nullptr, 6, 4), 2u);
  ASSERT_TRUE(data.writeRuns(runs));
  EXPECT_EQ(readFile("params.bin"), std::string(8, '\0'));
}

TEST_F(FileWriters, TruncateToTakesTheFileBackAndWritingGoesOnThere) {
  // The two modes differ after a truncation. An appending stream writes at the end of the file
  // wherever that is, but a "wb" stream goes on at its own position, so it has to be moved back to
  // 4 or nine zero bytes would fill the gap before "+next".
  for (const bool append : {false, true}) {
    writeFile("params.bin", "");
    DataFileWriter data("", "params.bin");
    data.append = append;
    ASSERT_TRUE(data.open());
    ASSERT_TRUE(data.write("keep", 1, 4));
    FilePosition mark = 0;
    ASSERT_TRUE(data.position(mark));
    EXPECT_EQ(mark, 4u);
    ASSERT_TRUE(data.write("drop this", 1, 9));
    ASSERT_TRUE(data.truncateTo(mark));
    ASSERT_TRUE(data.write("+next", 1, 5));
    EXPECT_EQ(readFile("params.bin"), "keep+next") << "append " << append;  // no hole
  }
  ModelFileWriter model("", "dolvan_output.c");
  ASSERT_TRUE(model.open());
  ASSERT_TRUE(model.write("a\n"));
  FilePosition mark = 0;
  ASSERT_TRUE(model.position(mark));
  ASSERT_TRUE(model.write("b\n"));
  ASSERT_TRUE(model.truncateTo(mark));
  ASSERT_TRUE(model.write("c\n"));
  EXPECT_EQ(readFile("dolvan_output.c"), "a\nc\n");
  EXPECT_TRUE(loggedErrors().empty());
}

TEST_F(FileWriters, MarkAndRollbackNeedAnOpenFile) {
  DataFileWriter data("", "params.bin");
  FilePosition mark = 0;
  EXPECT_FALSE(data.position(mark));
  EXPECT_FALSE(data.truncateTo(0));
  // A closed writer fails at both calls, and each logs one error.
  EXPECT_EQ(loggedErrors().size(), 2u);
}

TEST_F(FileWriters, FlushIntoAFullDeviceFailsAndTheWriterStaysOpen) {
  // On Linux /dev/full can be opened for writing, but writing to it fails as if the disk were
  // full. The link lets the writers reach it under their usual file names.
  ASSERT_EQ(symlink("/dev/full", "params.bin"), 0);
  ASSERT_EQ(symlink("/dev/full", "dolvan_output.c"), 0);
  DataFileWriter data("", "params.bin");
  ModelFileWriter model("", "dolvan_output.c");
  ASSERT_TRUE(data.open());
  ASSERT_TRUE(model.open());
  // Four bytes fit in the stream's buffer, so the write itself seems to succeed and the error
  // appears only at the flush.
  EXPECT_FALSE(data.write("abcd", 1, 4));
  EXPECT_FALSE(model.write("   block;\n\n"));
  EXPECT_THAT(loggedErrors(),
              ElementsAre("Failed to flush the file stream", "Failed to flush the file stream"));
  EXPECT_TRUE(data.isOpen());
  EXPECT_TRUE(model.isOpen());
  // Nothing of the failed write is left in the buffer to turn up later: the next write fails on
  // its own bytes, and closing has nothing left to flush.
  EXPECT_FALSE(data.write("e", 1, 1));
  EXPECT_THAT(loggedErrors(), ElementsAre("Failed to flush the file stream"));
  // Succeeds only because the failed bytes were dropped from the buffer; had they stayed, fclose
  // would try to write them again and fail.
  EXPECT_TRUE(data.close());
  model.writeFooter = false;
  EXPECT_TRUE(model.close());
  EXPECT_TRUE(loggedErrors().empty());
}

TEST_F(FileWriters, FailedCloseIsReportedAndTheWriterIsClosed) {
  ASSERT_EQ(symlink("/dev/full", "params.bin"), 0);
  DataFileWriter data("", "params.bin");
  ASSERT_TRUE(data.open());
  // Goes straight to the stream because write() flushes, and would leave nothing for fclose to
  // fail on.
  std::fputs("pending", data.file);  // bytes that only fclose tries to write
  EXPECT_FALSE(data.close());
  EXPECT_THAT(loggedErrors(), ElementsAre("Failed to close the file"));
  // After fclose the stream may not be used again, even when it reported an error, so the writer
  // has to forget it. The second close then fails on the missing stream instead of closing it
  // twice.
  EXPECT_FALSE(data.isOpen());
  EXPECT_FALSE(data.close());
  EXPECT_THAT(loggedErrors(), ElementsAre("Could not close file, FILE* is NULL"));
}

TEST_F(FileWriters, ShortDataWriteIsReportedAndTakenBack) {
  DataFileWriter data("", "params.bin");
  ASSERT_TRUE(data.open());
  ASSERT_TRUE(data.write("0123456789", 1, 10));
  std::vector<std::uint32_t> big(16384, 0xA5A5A5A5u);  // 64 KiB
  {
    // Ten bytes are already in the file, so 100 more fit under the limit. The big write is 65536
    // bytes and comes up short.
    FileSizeLimit limit(110);
    EXPECT_FALSE(data.write(big.data(), 4, static_cast<std::uint32_t>(big.size())));
    const std::vector<std::string> messages = loggedErrors();
    ASSERT_EQ(messages.size(), 1u);
    // How many elements got through depends on buffering in the C library, so the pattern leaves
    // that number open and fixes only the 16384 requested.
    EXPECT_THAT(messages[0], MatchesRegex("Number of elements written\\([0-9]+\\) does not match "
                                          "number of elements requested\\(16384\\)"));
    // Back to the ten bytes from before the call, not the 110 that the limit would have let
    // through.
    EXPECT_EQ(readFile("params.bin"), "0123456789");
    // A write that fits in the stream's buffer fails at its flush, and is taken back as well.
    const std::vector<char> small(200, 'z');
    EXPECT_FALSE(data.write(small.data(), 1, static_cast<std::uint32_t>(small.size())));
    EXPECT_THAT(loggedErrors(), ElementsAre("Failed to flush the file stream"));
    EXPECT_EQ(readFile("params.bin"), "0123456789");
  }
  ASSERT_TRUE(data.write("ab", 1, 2));  // the writer is still open and continues at the old end
  EXPECT_EQ(readFile("params.bin"), "0123456789ab");
}

TEST_F(FileWriters, ShortTextWriteLeavesTheProgramCompilable) {
  {
    // Leaves an empty params.bin behind for the replay at the end, which is given that name as its
    // data file.
    DataFileWriter data("", "params.bin");
    ASSERT_TRUE(data.open());
  }
  ModelFileWriter model("", "dolvan_output.c");
  ASSERT_TRUE(model.open());
  ASSERT_TRUE(model.emitHeader({}, "params.bin"));
  ASSERT_TRUE(model.write("   error = 0;\n\n"));
  const std::string before = readFile("dolvan_output.c");
  {
    // Leaves room for 1000 more bytes, so a part of the block could reach the file. If it stayed
    // there, the footer would follow half a statement and the program would not compile.
    FileSizeLimit limit(before.size() + 1000);
    std::string block;
    while (block.size() < 65536) block += "   error = 0;\n";
    block.resize(65536);  // ends in the middle of a statement
    EXPECT_FALSE(model.write(block));
    const std::vector<std::string> messages = loggedErrors();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_THAT(messages[0],
                MatchesRegex("Size of string written\\([0-9]+\\) does not match size of "
                             "original string\\(65536\\)"));
    EXPECT_EQ(readFile("dolvan_output.c"), before);
    // A block that fits in the stream's buffer fails at its flush, and is taken back as well.
    EXPECT_FALSE(model.write(std::string(1001, '/') + "\n"));
    EXPECT_THAT(loggedErrors(), ElementsAre("Failed to flush the file stream"));
    EXPECT_EQ(readFile("dolvan_output.c"), before);
  }
  // The limit ended with the scope above, so the footer can be written, and it goes right after
  // the last complete block.
  ASSERT_TRUE(model.emitFooter());
  ASSERT_TRUE(model.close());

  dolvan_replay::ReplayOptions options;
  options.compileFlags = dolvan_replay::kStrictFlags;
  const dolvan_replay::ReplayResult r =
      dolvan_replay::replay("dolvan_output.c", "params.bin", options);
  // Compiling and running the file is the real check that both rollbacks left a whole program.
  ASSERT_TRUE(r.compiled) << r.compilerOutput;
  EXPECT_EQ(r.exitCode, 0) << r.output;
}

// The mark and rollback that make one block's commit atomic across both files: the data went in,
// the text could not, so the data is taken back and the files stay in step.
TEST_F(FileWriters, BlockWhoseTextFailsTakesItsDataBack) {
  DataFileWriter data("", "params.bin");
  ModelFileWriter model("", "dolvan_output.c");
  ASSERT_TRUE(data.open());
  ASSERT_TRUE(model.open());
  ASSERT_TRUE(model.write(std::string(3000, '/') + "\n"));
  // The limit holds for each file by itself: the source file has 3001 bytes and room for 999 more,
  // while the data file is far below it. Declared last, it is also lifted first, before the model
  // writer's destructor adds its footer.
  FileSizeLimit limit(4000);
  // The mark has to be taken before the data is written, because it is the length the file is cut
  // back to when the text fails.
  FilePosition dataMark = 0;
  ASSERT_TRUE(data.position(dataMark));
  ASSERT_TRUE(data.write("tensor", 1, 6));
  EXPECT_FALSE(model.write(std::string(2000, '/') + "\n"));
  // The failed text write has already restored its own file, but it knows nothing of the data
  // file, so the caller has to roll that one back.
  ASSERT_TRUE(data.truncateTo(dataMark));
  EXPECT_EQ(readFile("params.bin"), "");
  EXPECT_EQ(readFile("dolvan_output.c").size(), 3001u);
}

}  // namespace
