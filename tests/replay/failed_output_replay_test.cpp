// Output files that cannot be opened or written, end to end: each row makes one step of opening
// the output fail for real (a directory in the way, a name no file can have, a full disk), checks
// what the failure leaves on disk and in the recording, lifts the fault, retries, and replays
// every program the session wrote against the test backend.
//
// A failed file switch changes nothing: the recording goes on in the pair it was writing, and a
// later switch opens its files. A failed first call leaves no file that was not there before it,
// and never a program without its footer; a complete header with an empty data file, left when
// only the first block fails, is an empty recording and compiles.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "VylDolvan.h"
#include "emit/program_frame.h"
#include "tests/core/core_test_support.h"
#include "tests/replay/recorded_program.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/test_support.h"

namespace {

using dolvan_replay::createContext;
using dolvan_replay::createTensor;
using dolvan_replay::ExpectedProgram;
using dolvan_replay::expectReplays;
using dolvan_replay::switchFiles;
using dolvan_test::DolvanConfigList;
using dolvan_test::fileExists;
using dolvan_test::readFile;

// Faults and how to lift them. The file-size limit covers every file the process writes.
struct Faults {
  std::optional<dolvan_test::FileSizeLimit> sizeLimit;
  void directoryIn(const char* name) { ASSERT_EQ(mkdir(name, 0755), 0); }
  void limitToCurrentSource() { limitTo(fileSize("dolvan_output.c")); }
  void limitTo(off_t bytes) { sizeLimit.emplace(static_cast<rlim_t>(bytes)); }
  static off_t fileSize(const char* name) {
    struct stat st {};
    return stat(name, &st) == 0 ? st.st_size : 0;
  }
};

// ---------------------------------------------------------------------------------------------
// A file switch that fails

struct FailedSwitchCase {
  const char* what;
  std::function<void(Faults&)> fault;
  std::string model, data;  // the switch that fails
  const char* message;      // the step it fails at
  std::function<void(Faults&)> lift;
  std::string retryModel, retryData;  // the switch that then succeeds
};

void PrintTo(const FailedSwitchCase& c, std::ostream* os) {
  *os << c.what;
}

class FailedSwitch : public ::testing::TestWithParam<FailedSwitchCase> {};

TEST_P(FailedSwitch, RecordingGoesOnInTheCurrentPairAndALaterSwitchOpensItsFiles) {
  const FailedSwitchCase& c = GetParam();
  dolvan_test::ScratchDir scratch;
  dolvan_test::captureLogs();
  ExpectedProgram first;
  Vyl_ContextHandle_t context = nullptr;
  ASSERT_EQ(createContext(first, context), 0u);
  ASSERT_EQ(createTensor(first, context, "a", 8), 0u);
  const std::string source = readFile("dolvan_output.c");
  const std::string data = readFile("params.bin");

  Faults faults;
  c.fault(faults);
  dolvan_test::takeLogTexts();
  EXPECT_EQ(switchFiles(c.model, c.data), 4999u);
  EXPECT_TRUE(dolvan_test::containsText(dolvan_test::takeLogTexts(), c.message));
  c.lift(faults);
  // Nothing of the new pair is left, and the current pair is as it was: no footer.
  for (const std::string& name : {c.model, c.data}) {
    struct stat st {};
    EXPECT_TRUE(lstat(name.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) << name;
  }
  EXPECT_EQ(readFile("dolvan_output.c"), source);
  EXPECT_EQ(readFile("params.bin"), data);

  ASSERT_EQ(createTensor(first, context, "b", 4), 0u);  // still recorded in the current pair
  ASSERT_EQ(switchFiles(c.retryModel, c.retryData), 0u);
  ExpectedProgram second;
  dolvan_replay::recordContextWithTensor(second, "c");
  ASSERT_EQ(switchFiles("after.c", "after.bin"), 0u);  // ends the second program

  expectReplays("dolvan_output.c", "params.bin", first);
  expectReplays(c.retryModel, c.retryData, second);
}

const auto noFault = [](Faults&) {};

INSTANTIATE_TEST_SUITE_P(
    Faults, FailedSwitch,
    ::testing::Values(
        FailedSwitchCase{"a directory has the source file's name",
                         [](Faults& f) { f.directoryIn("taken.c"); }, "taken.c", "next.bin",
                         "Failure when opening model file",
                         [](Faults&) { ASSERT_EQ(rmdir("taken.c"), 0); }, "taken.c", "next.bin"},
        FailedSwitchCase{"the source file is the working directory", noFault, ".", "next.bin",
                         "Failure when opening model file", noFault, "next.c", "next.bin"},
        FailedSwitchCase{"the source file has an empty name", noFault, "", "next.bin",
                         "Failure when opening model file", noFault, "next.c", "next.bin"},
        FailedSwitchCase{"the source file's name is too long", noFault, std::string(300, 'n'),
                         "next.bin", "Failure when opening model file", noFault, "next.c",
                         "next.bin"},
        FailedSwitchCase{"a directory has the data file's name",
                         [](Faults& f) { f.directoryIn("taken.bin"); }, "next.c", "taken.bin",
                         "Failure when opening data file",
                         [](Faults&) { ASSERT_EQ(rmdir("taken.bin"), 0); }, "next.c", "taken.bin"},
        FailedSwitchCase{"the disk is full for the footer",
                         [](Faults& f) { f.limitToCurrentSource(); }, "next.c", "next.bin",
                         "Failure when writing model footer",
                         [](Faults& f) { f.sizeLimit.reset(); }, "next.c", "next.bin"}));

// ---------------------------------------------------------------------------------------------
// The first recorded call, when opening the output or writing its first block fails

const std::optional<std::string> kAbsent;

struct FirstCallCase {
  const char* what;
  std::function<void(Faults&)> fault;
  bool outputCheckFails;  // the call answers 4000; else its block's write-failure code
  // What the failed call leaves: a file's content, or kAbsent (a directory in the way is skipped).
  std::vector<std::pair<std::string, std::optional<std::string>>> left;
  std::function<void(Faults&)> lift;
};

void PrintTo(const FirstCallCase& c, std::ostream* os) {
  *os << c.what;
}

class FailedFirstCall : public ::testing::TestWithParam<FirstCallCase> {};

TEST_P(FailedFirstCall, LeavesNoIncompleteProgramAndTheRetryRecords) {
  const FirstCallCase& c = GetParam();
  dolvan_test::ScratchDir scratch;
  dolvan_test::captureLogs();
  Faults faults;
  c.fault(faults);
  ExpectedProgram program;
  Vyl_ContextHandle_t context = nullptr;
  const Vyl_ErrorHandle_t answer = createContext(program, context);
  if (c.outputCheckFails) {
    EXPECT_EQ(answer, 4000u);
  } else {
    EXPECT_NE(answer, 0u);
    EXPECT_NE(answer, 4000u);
  }
  for (const auto& [name, content] : c.left) {
    SCOPED_TRACE(name);
    EXPECT_EQ(fileExists(name), content.has_value());
    if (content) {
      EXPECT_EQ(readFile(name), *content);
    }
  }

  c.lift(faults);
  ASSERT_EQ(createContext(program, context), 0u);
  ASSERT_EQ(createTensor(program, context, "t", 16), 0u);
  ASSERT_EQ(switchFiles("after.c", "after.bin"), 0u);
  expectReplays("dolvan_output.c", "params.bin", program);
}

const std::string kHeader = dolvan::programHeader({}, "params.bin");

INSTANTIATE_TEST_SUITE_P(
    Faults, FailedFirstCall,
    ::testing::Values(FirstCallCase{"a directory has the source file's name",
                                    [](Faults& f) { f.directoryIn("dolvan_output.c"); },
                                    true,
                                    {{"params.bin", kAbsent}},
                                    [](Faults&) { ASSERT_EQ(rmdir("dolvan_output.c"), 0); }},
                      FirstCallCase{"the disk is full inside the header",
                                    [](Faults& f) { f.limitTo(16); },
                                    true,
                                    {{"dolvan_output.c", kAbsent}, {"params.bin", kAbsent}},
                                    [](Faults& f) { f.sizeLimit.reset(); }},
                      FirstCallCase{"a directory has the data file's name",
                                    [](Faults& f) { f.directoryIn("params.bin"); },
                                    true,
                                    {{"dolvan_output.c", kAbsent}},
                                    [](Faults&) { ASSERT_EQ(rmdir("params.bin"), 0); }},
                      // The output check succeeded: the complete header stays, with the empty data
                      // file, and the output stays open.
                      FirstCallCase{
                          "the disk is full inside the first block",
                          [](Faults& f) { f.limitTo(static_cast<off_t>(kHeader.size())); },
                          false,
                          {{"dolvan_output.c", kHeader}, {"params.bin", std::string()}},
                          [](Faults& f) { f.sizeLimit.reset(); }}));

// With the header off both files are appended to: a failed open takes back only what it did, so
// a file that was there keeps its content and one it created is removed again.
TEST(FailedFirstCallAppending, KeepsFilesThatWereThereAndRemovesTheOneItCreated) {
  dolvan_test::ScratchDir scratch;
  DolvanConfigList appending;
  ASSERT_EQ(VylDolvan_initialize(appending.files("earlier.c", "params.bin").header(0).get()), 0u);
  dolvan_test::writeFile("earlier.c", "// earlier\n");
  ASSERT_EQ(mkdir("params.bin", 0755), 0);
  ExpectedProgram program;
  Vyl_ContextHandle_t context = nullptr;
  EXPECT_EQ(createContext(program, context), 4000u);
  EXPECT_EQ(readFile("earlier.c"), "// earlier\n");

  DolvanConfigList fresh;
  ASSERT_EQ(VylDolvan_initialize(fresh.files("fresh.c", "params.bin").header(0).get()), 0u);
  EXPECT_EQ(createContext(program, context), 4000u);
  EXPECT_FALSE(fileExists("fresh.c"));

  ASSERT_EQ(rmdir("params.bin"), 0);
  ASSERT_EQ(createContext(program, context), 0u);
  const std::string appended = readFile("fresh.c");
  EXPECT_NE(appended.find("interface.contextCreate("), std::string::npos) << appended;
  EXPECT_EQ(appended.find("#include"), std::string::npos);  // no header
}

}  // namespace
