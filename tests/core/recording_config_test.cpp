// The recording configuration: the three phases of applyConfig with their messages and codes, the
// time-stamped names, the header and footer switches, and the switch to a new pair of files.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <regex>
#include <string>
#include <vector>

#include "VylDolvan.h"
#include "core/dolvan_recorder.h"
#include "core/recording_config.h"
#include "emit/program_frame.h"
#include "tests/core/core_test_support.h"
#include "tests/replay/replay_runner.h"
#include "tests/support/test_support.h"

namespace {

using dolvan::DolvanRecorder;
using dolvan_test::containsText;
using dolvan_test::DolvanConfigList;
using dolvan_test::fileExists;
using dolvan_test::readFile;
using dolvan_test::takeLogTexts;

// Closes with a blank line, so expected files can be put together by appending it to a header or
// to existing text.
const std::string kBlock =
    "   VALIDATE(error, interface.propertyHasCapability((VylProperty_Key_t)5));\n\n";

// Compares the names the recorder holds, not files on disk, so it also works before anything is
// opened. A failure is reported at these lines, not at the caller's, so callers that loop add a
// SCOPED_TRACE.
void expectNames(const std::string& model, const std::string& data) {
  EXPECT_EQ(DolvanRecorder::getInstance().getModelFileName(), model);
  EXPECT_EQ(DolvanRecorder::getInstance().getDataFileName(), data);
}

TEST(RecordingConfig, NullAndEmptyArraysResetTheNamesBeforeTheFirstCall) {
  dolvan_test::ScratchDir dir;
  DolvanRecorder& recorder = DolvanRecorder::getInstance();
  DolvanConfigList named;
  named.files("a.c", "b.bin");
  ASSERT_EQ(VylDolvan_initialize(named.get()), 0u);
  expectNames("a.c", "b.bin");
  EXPECT_EQ(VylDolvan_initialize(nullptr), 0u);
  expectNames("dolvan_output.c", "params.bin");

  // The null call has already restored the defaults, so other names are set again; otherwise the
  // empty list would pass without doing anything.
  ASSERT_EQ(VylDolvan_initialize(named.get()), 0u);
  DolvanConfigList empty;
  EXPECT_EQ(VylDolvan_initialize(empty.get()), 0u);
  expectNames("dolvan_output.c", "params.bin");
  EXPECT_FALSE(fileExists("dolvan_output.c"));  // configuring opens nothing
  EXPECT_FALSE(recorder.isInitialized());
}

TEST(RecordingConfig, ACallWithoutFileNamesSetsTheDefaultsButKeepsTheBackendId) {
  DolvanConfigList named;
  named.files("a.c", "b.bin");
  ASSERT_EQ(VylDolvan_initialize(named.get()), 0u);
  DolvanConfigList backend;
  backend.backendId(7);
  ASSERT_EQ(VylDolvan_initialize(backend.get()), 0u);
  // Names do not carry over from one call to the next before the output is open: a list without
  // them brings back the defaults. The backend id from the same list is still stored.
  expectNames("dolvan_output.c", "params.bin");
  EXPECT_EQ(DolvanRecorder::getInstance().getBackendId(), 7u);
}

TEST(RecordingConfig, ConfiguredNamesAndDirectoryTakeEffectAtTheOutputCheck) {
  dolvan_test::ScratchDir dir;
  dolvan_test::captureLogs();
  DolvanRecorder& recorder = DolvanRecorder::getInstance();
  DolvanConfigList config;
  // The percent sign is deliberate: a name used as a format string would come out changed, and
  // both the header comparison and the file check below would show it.
  config.directory("out/").files("model.c", "100%.bin");
  ASSERT_EQ(VylDolvan_initialize(config.get()), 0u);
  EXPECT_EQ(recorder.getOutputDirectory(), "out/");
  ASSERT_EQ(recorder.ensureOutputOpen(), 0u);
  EXPECT_EQ(readFile("model.c"), dolvan::programHeader({}, "100%.bin"));
  EXPECT_TRUE(fileExists("100%.bin"));
  EXPECT_FALSE(fileExists("out"));  // stored and copied, never joined to the names
  EXPECT_EQ(recorder.modelWriter().directory, "out/");
  EXPECT_EQ(recorder.dataWriter().directory, "out/");
  EXPECT_TRUE(takeLogTexts().empty());
}

TEST(RecordingConfig, NullOrEmptyDirectoryFallsBackWithAWarning) {
  dolvan_test::captureLogs();
  DolvanRecorder& recorder = DolvanRecorder::getInstance();
  DolvanConfigList nullDirectory;
  // The same option appears twice in one list. The null entry replaces "elsewhere/", so the result
  // is the default directory plus one warning.
  nullDirectory.directory("elsewhere/").directory(nullptr);  // the later entry wins
  ASSERT_EQ(VylDolvan_initialize(nullDirectory.get()), 0u);
  EXPECT_EQ(recorder.getOutputDirectory(), "./dolvan_output/");
  // Taking the texts also clears them, which is why the second check below expects its own warning
  // and not both.
  EXPECT_EQ(takeLogTexts(),
            std::vector<std::string>{"NULL output path provided, defaulting to ./dolvan_output/"});
  DolvanConfigList emptyDirectory;
  emptyDirectory.directory("");
  ASSERT_EQ(VylDolvan_initialize(emptyDirectory.get()), 0u);
  EXPECT_EQ(takeLogTexts(),
            std::vector<std::string>{"Empty output path provided, defaulting to ./dolvan_output/"});
}

TEST(RecordingConfig, TimestampReplacesTheGivenNames) {
  DolvanRecorder& recorder = DolvanRecorder::getInstance();
  DolvanConfigList ignored;
  ignored.timestamp(0).files("a.c", "b.bin");
  ASSERT_EQ(VylDolvan_initialize(ignored.get()), 0u);
  expectNames("a.c", "b.bin");  // a zero value is ignored

  DolvanConfigList stamped;
  // The stamped names are built from the default stems, so nothing of "a.c" or "b.bin" is left in
  // them.
  stamped.files("a.c", "b.bin").timestamp(1);
  ASSERT_EQ(VylDolvan_initialize(stamped.get()), 0u);
  std::smatch model;
  std::smatch data;
  // Kept in local strings because an smatch holds iterators into the string it searched; with a
  // temporary, model[1] would point to freed text.
  const std::string modelName = recorder.getModelFileName();
  const std::string dataName = recorder.getDataFileName();
  // The single pair of parentheses makes the whole stamp group 1, which is compared between the
  // two names at the end.
  const std::string stamp = "([0-9]{2}-[0-9]{2}-[0-9]{4}_[0-9]{2}:[0-9]{2}:[0-9]{2})";
  ASSERT_TRUE(std::regex_match(modelName, model, std::regex("dolvan_output_" + stamp + "\\.c")))
      << modelName;
  ASSERT_TRUE(std::regex_match(dataName, data, std::regex("params_" + stamp + "\\.bin")))
      << dataName;
  // Both names must carry one and the same stamp. Reading the clock separately for each name would
  // break this whenever a second passes in between.
  EXPECT_EQ(model[1].str(), data[1].str());
}

TEST(RecordingConfig, TimestampFormatIsMonthDayYearAndTime) {
  // The format uses local time, so the zone is fixed to UTC and tzset makes the C library take it
  // up before the first conversion.
  setenv("TZ", "UTC0", 1);
  tzset();
  EXPECT_EQ(dolvan::formatFileTimestamp(0), "01-01-1970_00:00:00");
  // Hour 22 shows the 24-hour clock, and day 14 rules out month and day having changed places.
  EXPECT_EQ(dolvan::formatFileTimestamp(1700000000), "11-14-2023_22:13:20");
  // 1000000000 is 9 September 2001, 01:46:40 UTC. 300 days later is 6 July 2002 at the same time,
  // which checks the step into a new year and the leading zeros of month, day and hour.
  EXPECT_EQ(dolvan::formatFileTimestamp(1000000000 + 3600 * 24 * 300), "07-06-2002_01:46:40");
}

// Phase 1 and 2 refusals change nothing, even when earlier entries of the call were valid.
TEST(RecordingConfig, RefusedCallsChangeNothing) {
  dolvan_test::captureLogs();
  DolvanRecorder& recorder = DolvanRecorder::getInstance();
  DolvanConfigList start;
  // The names and the id differ from the defaults, so a refused call that reset the settings would
  // be noticed just like one that stored its own values.
  start.files("keep.c", "keep.bin").backendId(3).header(1).footer(1);
  ASSERT_EQ(VylDolvan_initialize(start.get()), 0u);

  // One refused list with the code and the single message it must produce. The text in what goes
  // into the trace, to tell which case failed.
  struct Case {
    const char* what;
    DolvanConfigList list;
    Vyl_ErrorHandle_t code;
    const char* message;
  };
  std::vector<Case> cases;
  cases.push_back(
      {"slash in the data name", {}, 1004, "Model filename or data filename contain slashes"});
  // The slash is in the last entry; the id 9 and the first pair of names are valid on their own.
  // Storing entries while reading them would leave id 9 or "a.c" behind, so the whole list has to
  // be checked first.
  cases.back().list.backendId(9).files("a.c", "b.bin").files("a.c", "sub/b.bin");
  cases.push_back({"backslash in the source name",
                   {},
                   1004,
                   "Model filename or data filename contain slashes"});
  cases.back().list.files("..\\a.c", "b.bin");
  cases.push_back({"NULL name", {}, 1004, "Model filename or data filename are NULL"});
  cases.back().list.files("a.c", nullptr);
  cases.push_back(
      {"unknown option after a valid one", {}, 1004, "Unknown Dolvan config option provided: 9"});
  // The unknown option comes after valid names, so those must not have been stored by the time it
  // is reached.
  cases.back().list.files("a.c", "b.bin").option(9);
  cases.push_back({"header without file names",
                   {},
                   4951,
                   "VYL_DOLVAN_CONFIG_WRITE_OUTPUT_HEADER must be provided concurrently with "
                   "VYL_DOLVAN_CONFIG_OPTION_FILE_CONFIG"});
  // The value is acceptable here; what is refused is the combination, hence 4951 and not the 1004
  // used for bad contents.
  cases.back().list.header(0);
  cases.push_back({"footer without file names",
                   {},
                   4951,
                   "VYL_DOLVAN_CONFIG_WRITE_OUTPUT_FOOTER must be provided concurrently with "
                   "VYL_DOLVAN_CONFIG_OPTION_FILE_CONFIG"});
  // Backend id 4 alone would be accepted before the output is open, but it must fall together with
  // the footer switch.
  cases.back().list.backendId(4).footer(0);

  // Drops anything logged so far, so that each case can be compared with exactly one message.
  takeLogTexts();
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    // get() is called here, after the vector has stopped growing; earlier push_back calls may
    // still have moved the lists to new storage.
    EXPECT_EQ(VylDolvan_initialize(c.list.get()), c.code);
    EXPECT_EQ(takeLogTexts(), std::vector<std::string>{c.message});
    expectNames("keep.c", "keep.bin");
    EXPECT_EQ(recorder.getBackendId(), 3u);
    EXPECT_TRUE(recorder.modelWriter().writeHeader);
    EXPECT_TRUE(recorder.modelWriter().writeFooter);
    // Switching the header off also switches the data file to appending, so this shows that the
    // refused header(0) did not get halfway.
    EXPECT_FALSE(recorder.dataWriter().append);
  }
}

TEST(RecordingConfig, AfterTheFirstCallOnlyTheFileOptionChangesAnything) {
  dolvan_test::ScratchDir dir;
  dolvan_test::captureLogs();
  DolvanRecorder& recorder = DolvanRecorder::getInstance();
  // Opening the output is the turning point: a backend id on its own was accepted before it and is
  // refused with 4951 after it.
  ASSERT_EQ(recorder.ensureOutputOpen(), 0u);
  const std::string timestampRule =
      "VYL_DOLVAN_CONFIG_OPTION_APPEND_TIMESTAMP must be provided before any other VYL APIs are "
      "called";
  const std::string backendRule =
      "VYL_DOLVAN_CONFIG_OPTION_BACKEND_ID must be provided concurrently with "
      "VYL_DOLVAN_CONFIG_OPTION_FILE_CONFIG if provided after any other VYL APIs have been called";
  const std::string directoryRule =
      "VYL_DOLVAN_CONFIG_OPTION_OUTPUT_DIRECTORY must be provided concurrently with "
      "VYL_DOLVAN_CONFIG_OPTION_FILE_CONFIG if provided after any other VYL APIs have been called";

  DolvanConfigList backend;
  backend.backendId(2);
  EXPECT_EQ(VylDolvan_initialize(backend.get()), 4951u);
  EXPECT_EQ(takeLogTexts(), std::vector<std::string>{backendRule});
  EXPECT_EQ(recorder.getBackendId(), 0u);

  DolvanConfigList directory;
  directory.directory(nullptr);
  EXPECT_EQ(VylDolvan_initialize(directory.get()), 4951u);
  // Two texts in this order: the null path is replaced, with its warning, while the list is read,
  // and the rule is checked afterwards. The warning therefore appears even though the call is
  // refused.
  EXPECT_EQ(takeLogTexts(),
            (std::vector<std::string>{"NULL output path provided, defaulting to ./dolvan_output/",
                                      directoryRule}));

  DolvanConfigList all;
  all.directory("d/").backendId(2).timestamp(1);
  // The list breaks all three rules, yet one message comes out. Changing the order of the checks
  // would change which one.
  EXPECT_EQ(VylDolvan_initialize(all.get()), 4951u);
  EXPECT_EQ(takeLogTexts(), std::vector<std::string>{timestampRule});  // reported first

  DolvanConfigList stampedFiles;
  // File names in the list lift the rule for the backend id and the directory, but not the one for
  // the time stamp, so the call is refused and x.c is never created.
  stampedFiles.files("x.c", "x.bin").timestamp(1);
  EXPECT_EQ(VylDolvan_initialize(stampedFiles.get()), 4951u);

  // Before the output is open a null list resets the names; now it must leave the open pair alone
  // and still report success.
  EXPECT_EQ(VylDolvan_initialize(nullptr), 0u);  // collects nothing, switches nothing
  EXPECT_TRUE(recorder.modelWriter().isOpen());
  EXPECT_EQ(readFile("dolvan_output.c"), dolvan::programHeader({}, "params.bin"));
  EXPECT_FALSE(fileExists("x.c"));
}

TEST(RecordingConfig, HeaderOffAppendsToBothExistingFiles) {
  dolvan_test::ScratchDir dir;
  dolvan_test::writeFile("old.c", "// kept\n");
  dolvan_test::writeFile("old.bin", "XY");
  DolvanRecorder& recorder = DolvanRecorder::getInstance();
  DolvanConfigList config;
  // The header switch stands before the names here, while other cases put it after them: the rule
  // asks for both in one list, not for an order.
  config.header(0).files("old.c", "old.bin");
  ASSERT_EQ(VylDolvan_initialize(config.get()), 0u);
  EXPECT_FALSE(recorder.modelWriter().writeHeader);
  // The two files have to go together. A program already in old.c reads its data from the start of
  // old.bin, so new bytes must follow the old ones and not replace them.
  EXPECT_TRUE(recorder.dataWriter().append);
  ASSERT_EQ(recorder.ensureOutputOpen(), 0u);
  const char data[] = "zw";
  ASSERT_EQ(recorder.writeBlock(kBlock, {dolvan::DataRun{data, 1, 2}}),
            dolvan::BlockWrite::written);
  EXPECT_EQ(readFile("old.c"), "// kept\n" + kBlock);
  // "XY" was there before and the run adds 2 bytes, which gives "XYzw"; a truncated data file
  // would hold just "zw".
  EXPECT_EQ(readFile("old.bin"), "XYzw");
}

// A block that reads its bytes back, as the generated program does.
std::string readingBlock(const std::string& name, unsigned count) {
  // For "first" and 4 the result declares first[4] and reads 4 bytes from fp. The count must equal
  // the bytes in the DataRun passed with the block, or later reads in the program would start at
  // the wrong place.
  const std::string n = std::to_string(count);
  return "   static uint8_t " + name + "[" + n + "];\n   fread(" + name + ", 1, " + n +
         ", fp);\n\n";
}

// The old pair ends with its footer, the new pair starts with its header, later blocks go to the
// new pair; both programs compile and run.
TEST(RecordingConfig, FileSwitchEndsTheOldPairAndStartsTheNew) {
  dolvan_test::ScratchDir dir;
  // The second pair gets its footer when the process ends, so a child does the recording and both
  // programs are complete by the time the parent compiles them.
  const int status = dolvan_test::runInChildAndExit([] {
    DolvanRecorder& recorder = DolvanRecorder::getInstance();
    if (recorder.ensureOutputOpen() != 0) return 1;
    const char first[] = "1111";
    if (recorder.writeBlock(readingBlock("first", 4), {dolvan::DataRun{first, 1, 4}}) !=
        dolvan::BlockWrite::written) {
      return 2;
    }
    DolvanConfigList next;
    next.files("second.c", "second.bin").backendId(2);
    if (VylDolvan_initialize(next.get()) != 0) return 3;
    // The new pair is already open when the call returns: the next block is written without
    // another output check.
    if (recorder.getBackendId() != 2 || !recorder.isInitialized()) return 4;
    const char second[] = "22";
    if (recorder.writeBlock(readingBlock("second", 2), {dolvan::DataRun{second, 1, 2}}) !=
        dolvan::BlockWrite::written) {
      return 5;
    }
    return 0;
  });
  ASSERT_EQ(status, 0);
  const std::string footer(dolvan::programFooter());
  // The old source must hold its own block and a footer, and nothing of the second block; the new
  // one starts again with a header that names second.bin.
  EXPECT_EQ(readFile("dolvan_output.c"),
            dolvan::programHeader({}, "params.bin") + readingBlock("first", 4) + footer);
  EXPECT_EQ(readFile("params.bin"), "1111");
  EXPECT_EQ(readFile("second.c"),
            dolvan::programHeader({}, "second.bin") + readingBlock("second", 2) + footer);
  EXPECT_EQ(readFile("second.bin"), "22");

  for (const char* program : {"dolvan_output.c", "second.c"}) {
    SCOPED_TRACE(program);
    dolvan_replay::ReplayOptions options;
    options.compileFlags = dolvan_replay::kStrictFlags;
    // Each program has to run with the data file recorded for it: params.bin holds 4 bytes and
    // second.bin 2, matching the read in each block.
    const std::string data = std::string(program) == "second.c" ? "second.bin" : "params.bin";
    const dolvan_replay::ReplayResult run = dolvan_replay::replay(program, data, options);
    // An ASSERT, since the exit code says nothing about a program that did not compile.
    ASSERT_TRUE(run.compiled) << run.compilerOutput;
    EXPECT_EQ(run.exitCode, 0) << run.output << run.errorOutput;
  }
}

TEST(RecordingConfig, FileSwitchHeaderAndFooterSwitchesApplyToTheNewPair) {
  dolvan_test::ScratchDir dir;
  dolvan_test::writeFile("next.c", "// earlier\n");
  DolvanRecorder& recorder = DolvanRecorder::getInstance();
  ASSERT_EQ(recorder.ensureOutputOpen(), 0u);
  DolvanConfigList next;
  // Both switches belong to the pair named in this list. The old source still gets its footer, as
  // the comparison below shows, although the same call turns the footer off.
  next.files("next.c", "next.bin").header(0).footer(0);
  ASSERT_EQ(VylDolvan_initialize(next.get()), 0u);
  EXPECT_EQ(readFile("dolvan_output.c"),
            dolvan::programHeader({}, "params.bin") + std::string(dolvan::programFooter()));
  EXPECT_EQ(readFile("next.c"), "// earlier\n");  // appended to, no header
  EXPECT_TRUE(recorder.dataWriter().append);
  EXPECT_FALSE(recorder.modelWriter().writeFooter);
}

// A switch that fails changes nothing: its step is logged, the footer it wrote is taken back and
// the recording goes on in the current pair under the current names.
TEST(RecordingConfig, FailedFileSwitchReports4999AndKeepsRecordingInTheCurrentPair) {
  dolvan_test::ScratchDir dir;
  dolvan_test::captureLogs();
  DolvanRecorder& recorder = DolvanRecorder::getInstance();
  ASSERT_EQ(recorder.ensureOutputOpen(), 0u);
  // A directory in place of the new source file makes the switch fail at its first open, after the
  // old pair has been given its footer.
  ASSERT_EQ(mkdir("taken.c", 0755), 0);
  DolvanConfigList next;
  next.files("taken.c", "taken.bin").backendId(5);
  // Clears earlier texts, so the messages checked below come from the switch itself.
  takeLogTexts();
  // A failed switch has its own code, 4999, while a failed first output check returns 4000.
  EXPECT_EQ(VylDolvan_initialize(next.get()), 4999u);
  const std::vector<std::string> logs = takeLogTexts();
  // Two levels report: the open names the file, and the switch names the step that failed.
  EXPECT_TRUE(containsText(logs, "Could not open file: taken.c"));
  EXPECT_TRUE(containsText(logs, "Failure when opening model file"));
  // The footer must be gone again, because it closes the program and a block recorded after it
  // would no longer be part of it.
  EXPECT_EQ(readFile("dolvan_output.c"), dolvan::programHeader({}, "params.bin"));
  // The source is opened before the data file, so a failure there leaves no stray data file.
  EXPECT_FALSE(fileExists("taken.bin"));
  expectNames("dolvan_output.c", "params.bin");
  EXPECT_EQ(recorder.getBackendId(), 0u);
  EXPECT_TRUE(recorder.writeCode(kBlock));
  // Proves that the old file is still open at the right position: the block follows the header
  // directly, with no gap or remains of the footer between them.
  EXPECT_EQ(readFile("dolvan_output.c"), dolvan::programHeader({}, "params.bin") + kBlock);
}

}  // namespace
