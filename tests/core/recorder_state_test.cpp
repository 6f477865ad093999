// The recorder state: the output check with its failure and retry, unique names, backend names,
// and the exit-time order. Every case runs in its own process (the recorder is process-wide).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "core/dolvan_recorder.h"
#include "emit/program_frame.h"
#include "tests/core/core_test_support.h"
#include "tests/support/test_support.h"

namespace {

using dolvan::DolvanRecorder;
using dolvan_test::fileExists;
using dolvan_test::readFile;

// Ends in a blank line, so the expected contents of an output file can be built by plain
// concatenation: header, block, footer.
const std::string kBlock =
    "   VALIDATE(error, interface.propertyHasCapability((VylProperty_Key_t)5));\n\n";

// Takes the expected text from programHeader itself, so the tests pin that the file holds exactly
// one header, not how the header is worded. The second argument is the data file name that goes
// with it.
std::string defaultHeader() {
  return dolvan::programHeader({}, "params.bin");
}

TEST(RecorderState, FirstOutputCheckOpensDefaultFilesInWorkingDirectory) {
  dolvan_test::ScratchDir dir;
  DolvanRecorder& recorder = DolvanRecorder::getInstance();
  EXPECT_FALSE(fileExists("dolvan_output.c"));  // creating the recorder opens nothing
  EXPECT_FALSE(recorder.isInitialized());

  // An ASSERT, because the checks below read files that exist only once this call has succeeded.
  ASSERT_EQ(recorder.ensureOutputOpen(), 0u);
  EXPECT_TRUE(recorder.isInitialized());
  EXPECT_EQ(readFile("dolvan_output.c"), defaultHeader());
  EXPECT_TRUE(fileExists("params.bin"));
  EXPECT_EQ(readFile("params.bin"), "");
  EXPECT_FALSE(fileExists("dolvan_output"));  // the directory is stored, never used
  EXPECT_EQ(recorder.getOutputDirectory(), "./dolvan_output/");
  EXPECT_EQ(recorder.ensureOutputOpen(), 0u);  // open already: nothing written again
  EXPECT_EQ(readFile("dolvan_output.c"), defaultHeader());
}

TEST(RecorderState, UniqueNamesCountPerBase) {
  DolvanRecorder& recorder = DolvanRecorder::getInstance();
  EXPECT_EQ(recorder.uniqueName("context"), "context_0");
  EXPECT_EQ(recorder.uniqueName("context"), "context_1");
  EXPECT_EQ(recorder.uniqueName("context"), "context_2");
  EXPECT_EQ(recorder.uniqueName("profile"), "profile_0");
  // The whole string is the base. "context" has already used 0 to 2, but "context_0_config" has
  // its own counter and starts at 0.
  EXPECT_EQ(recorder.uniqueName("context_0_config"), "context_0_config_0");
}

TEST(RecorderState, DataFileFailureClosesSourceAndNextCheckStartsAfresh) {
  dolvan_test::ScratchDir dir;
  dolvan_test::captureLogs();
  // A directory under that name makes opening it for writing fail whatever the user's rights, so
  // the case also works for root.
  ASSERT_EQ(mkdir("params.bin", 0755), 0);  // the data file cannot be opened
  DolvanRecorder& recorder = DolvanRecorder::getInstance();

  // The source file is opened before the data file, so a failure at this point has to undo a step
  // that had already succeeded.
  EXPECT_EQ(recorder.ensureOutputOpen(), 4000u);
  EXPECT_FALSE(recorder.isInitialized());
  EXPECT_FALSE(recorder.modelWriter().isOpen());  // closed again
  EXPECT_FALSE(recorder.dataWriter().isOpen());
  EXPECT_TRUE(
      dolvan_test::containsText(dolvan_test::takeLogTexts(), "Could not open file: params.bin"));
  EXPECT_FALSE(recorder.writeCode(kBlock));  // nothing is open to write to

  // With the obstacle gone, the same recorder object must succeed: a failed check leaves no
  // lasting error state behind.
  ASSERT_EQ(rmdir("params.bin"), 0);
  EXPECT_EQ(recorder.ensureOutputOpen(), 0u);
  EXPECT_TRUE(recorder.isInitialized());
  // Opened afresh ("wb"): one header, not two.
  EXPECT_EQ(readFile("dolvan_output.c"), defaultHeader());
}

TEST(RecorderState, SourceFileFailureOpensNoDataFile) {
  dolvan_test::ScratchDir dir;
  ASSERT_EQ(mkdir("dolvan_output.c", 0755), 0);
  DolvanRecorder& recorder = DolvanRecorder::getInstance();
  EXPECT_EQ(recorder.ensureOutputOpen(), 4000u);
  // If the data file were opened first, an empty params.bin would be left here although the check
  // failed.
  EXPECT_FALSE(fileExists("params.bin"));
  ASSERT_EQ(rmdir("dolvan_output.c"), 0);
  EXPECT_EQ(recorder.ensureOutputOpen(), 0u);
  EXPECT_EQ(readFile("dolvan_output.c"), defaultHeader());
}

TEST(RecorderState, HeaderWriteFailureClosesSourceAndNextCheckStartsAfresh) {
  dolvan_test::ScratchDir dir;
  DolvanRecorder& recorder = DolvanRecorder::getInstance();
  {
    // Creating a file needs no bytes, so the open succeeds and the header write is what fails. The
    // inner braces end the limit's life before the retry below, which needs room for the full
    // header.
    dolvan_test::FileSizeLimit limit(16);  // far less than the header
    EXPECT_EQ(recorder.ensureOutputOpen(), 4000u);
  }
  EXPECT_FALSE(recorder.modelWriter().isOpen());
  EXPECT_FALSE(fileExists("params.bin"));
  EXPECT_EQ(recorder.ensureOutputOpen(), 0u);
  // Bytes of the header that still fitted under the limit must not remain in front of the new one.
  EXPECT_EQ(readFile("dolvan_output.c"), defaultHeader());
}

TEST(RecorderState, BackendNamesOfLiveHandlesOnly) {
  DolvanRecorder& recorder = DolvanRecorder::getInstance();
  EXPECT_EQ(recorder.getBackendName(0), "");
  // Asking for the next handle does not use it up: the addBackend call that follows still returns
  // 1. Handle 0 is never given out here and has an empty name before and after the additions.
  EXPECT_EQ(recorder.getNextBackendHandle(), 1u);
  EXPECT_EQ(recorder.addBackend("backend_0"), 1u);
  EXPECT_EQ(recorder.addBackend("backend_1"), 2u);
  EXPECT_EQ(recorder.getBackendName(1), "backend_0");
  EXPECT_EQ(recorder.getBackendName(2), "backend_1");
  EXPECT_TRUE(recorder.removeBackendName(1));
  EXPECT_FALSE(recorder.removeBackendName(1));
  EXPECT_EQ(recorder.getBackendName(1), "");        // freed
  EXPECT_EQ(recorder.addBackend("backend_2"), 3u);  // handles are never reused
  EXPECT_EQ(recorder.getBackendName(0), "");
}

TEST(RecorderState, ExitClosesDataThenWritesFooter) {
  dolvan_test::ScratchDir dir;
  // The footer is written when the process ends, so the recording runs in a child and the parent
  // reads the files afterwards. Distinct return values tell which step went wrong.
  const int status = dolvan_test::runInChildAndExit([] {
    DolvanRecorder& recorder = DolvanRecorder::getInstance();
    if (recorder.ensureOutputOpen() != 0) return 1;
    const char data[] = "abc";
    // The run covers 3 bytes of the 4-byte array, leaving out the terminating zero, so params.bin
    // must hold exactly "abc".
    const dolvan::BlockWrite written = recorder.writeBlock(kBlock, {dolvan::DataRun{data, 1, 3}});
    return written == dolvan::BlockWrite::written ? 0 : 2;
  });
  ASSERT_EQ(status, 0);
  EXPECT_EQ(readFile("dolvan_output.c"),
            defaultHeader() + kBlock + std::string(dolvan::programFooter()));
  EXPECT_EQ(readFile("params.bin"), "abc");
}

TEST(RecorderState, ExitWithoutFooterEndsWithLastBlock) {
  dolvan_test::ScratchDir dir;
  const int status = dolvan_test::runInChildAndExit([] {
    DolvanRecorder& recorder = DolvanRecorder::getInstance();
    dolvan_test::DolvanConfigList config;
    // The names equal the defaults but must be given all the same: a footer switch without file
    // names in the same list is refused with 4951.
    config.files("dolvan_output.c", "params.bin").footer(0);
    if (recorder.applyConfig(config.get()) != 0) return 1;
    if (recorder.ensureOutputOpen() != 0) return 2;
    return recorder.writeCode(kBlock) ? 0 : 3;
  });
  ASSERT_EQ(status, 0);
  EXPECT_EQ(readFile("dolvan_output.c"), defaultHeader() + kBlock);
}

TEST(RecorderState, ExitWritesNothingWhenOutputWasNeverOpened) {
  dolvan_test::ScratchDir dir;
  const int status = dolvan_test::runInChildAndExit([] {
    // Makes sure the recorder exists in the child, so that its exit-time work runs with no output
    // open.
    DolvanRecorder::getInstance().uniqueName("context");
    return 0;
  });
  ASSERT_EQ(status, 0);
  EXPECT_FALSE(fileExists("dolvan_output.c"));
  EXPECT_FALSE(fileExists("params.bin"));
}

// At exit the writers may log (here: the footer cannot be written); a host callback that calls
// back into the library then must neither deadlock nor write anything.
void callBackIntoLibrary(const char*, VylLog_Level_t, std::uint64_t, va_list) {
  DolvanRecorder& recorder = DolvanRecorder::getInstance();
  // The guard needs a name: it is held until the function returns, while an unnamed temporary
  // would be released at the end of this line.
  const DolvanRecorder::CallGuard guard = recorder.lockForCall();
  // Should the check wrongly succeed, this text would reach the output file, or a reopened file
  // would lose its block. Either way the comparison at the end of the test below fails.
  if (recorder.ensureOutputOpen() == 0) recorder.writeCode("   // from the callback\n");
}

TEST(RecorderState, CallbackIntoLibraryDuringExitIsRefused) {
  dolvan_test::ScratchDir dir;
  const int status = dolvan_test::runInChildAndExit([] {
    Vyl_LogHandle_t handle = nullptr;
    if (dolvan::logCreate(callBackIntoLibrary, VYL_LOG_LEVEL_ERROR, &handle) != 0) return 1;
    DolvanRecorder& recorder = DolvanRecorder::getInstance();
    if (recorder.ensureOutputOpen() != 0) return 2;
    if (!recorder.writeCode(kBlock)) return 3;
    // The footer will not fit: its write fails at exit and is logged.
    struct stat st;
    // stat sees what has reached the file system, so the size includes the header and the block
    // only because writeCode leaves nothing waiting in a buffer.
    if (stat("dolvan_output.c", &st) != 0) return 4;
    // By default this signal ends the process when a write passes the size limit. Ignored, it lets
    // the write fail with an error, which is what leads to the log call.
    signal(SIGXFSZ, SIG_IGN);
    rlimit limit{};
    getrlimit(RLIMIT_FSIZE, &limit);
    // Leaves room for 4 more bytes: with 1000 bytes on disk the limit becomes 1004. It is set last
    // because all earlier writes must succeed, and getrlimit comes first so that the hard limit
    // stays as it was.
    limit.rlim_cur = static_cast<rlim_t>(st.st_size) + 4;
    setrlimit(RLIMIT_FSIZE, &limit);
    return 0;
  });
  ASSERT_EQ(status, 0);
  // Not even the first 4 bytes of the footer, which would fit under the limit, may remain.
  EXPECT_EQ(readFile("dolvan_output.c"), defaultHeader() + kBlock);
}

}  // namespace
