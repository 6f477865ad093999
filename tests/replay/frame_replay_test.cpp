// The generated program's frame, compiled and run against the test backend: its command line, the
// data file and the optional log handle, with the trace compared to what the frame must call.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "emit/data_file_writer.h"
#include "emit/model_file_writer.h"
#include "tests/replay/replay_runner.h"
#include "tests/replay/trace_line.h"
#include "tests/support/test_support.h"

namespace {

using dolvan_replay::HandleNames;
using dolvan_replay::ReplayOptions;
using dolvan_replay::ReplayResult;
using dolvan_replay::TraceLine;

// Writes the empty recording (header directly followed by footer) for the data file `dataName`,
// and an empty data file of that name, through the product's writers.
void writeEmptyRecording(const std::string& dataName) {
  dolvan::ModelFileWriter model("./dolvan_output/", "dolvan_output.c");
  ASSERT_TRUE(model.open());
  ASSERT_TRUE(model.emitHeader({}, dataName));
  dolvan::DataFileWriter data("./dolvan_output/", dataName);
  ASSERT_TRUE(data.open());
  ASSERT_TRUE(data.close());
  ASSERT_TRUE(model.emitFooter());
  ASSERT_TRUE(model.close());
}

ReplayResult replayEmpty(const std::vector<std::string>& args, bool withDataFile = true) {
  ReplayOptions options;
  options.args = args;
  options.copyDataFile = withDataFile;
  options.compileFlags = dolvan_replay::kStrictFlags;
  return dolvan_replay::replay("dolvan_output.c", "params.bin", options);
}

// What the frame calls with logging on at `level`: logCreate with a NULL callback, then logFree of
// the handle that logCreate returned.
std::vector<std::string> loggingTrace(int level) {
  HandleNames names;
  const void* logger = reinterpret_cast<const void*>(1);  // the handle the replay was given
  return {TraceLine(names, "logCreate")
              .pointer("callback", nullptr)
              .i32("maxLogLevel", level)
              .createdHandle("*logger", logger),
          TraceLine(names, "logFree").handle("logger", logger)};
}

const char kUsage[] =
    "Usage: ./dolvan_replay [options]\n\n"
    "-l <level>, --logging <level>      Enable logging, acceptable levels are: "
    "error,warn,info,debug,verbose\n";

TEST(FrameReplay, EmptyRecordingCompilesCleanlyAndExitsZero) {
  dolvan_test::ScratchDir scratch;
  writeEmptyRecording("params.bin");
  const ReplayResult r = replayEmpty({});
  ASSERT_TRUE(r.compiled) << r.compilerOutput;
  EXPECT_EQ(r.compilerOutput, "");
  EXPECT_EQ(r.exitCode, 0) << r.output;
  EXPECT_EQ(r.output, "");
  EXPECT_TRUE(r.trace.empty());  // no logging option: no log handle
}

struct CommandLineCase {
  std::vector<std::string> args;
  int exitCode;
  std::string output;
  int logLevel;  // 0: no log handle is created
};

void PrintTo(const CommandLineCase& c, std::ostream* os) {
  *os << "args:";
  for (const std::string& a : c.args) *os << " " << a;
}

class FrameCommandLine : public ::testing::TestWithParam<CommandLineCase> {};

TEST_P(FrameCommandLine, RunsAsTheFrameSays) {
  const CommandLineCase& c = GetParam();
  dolvan_test::ScratchDir scratch;
  writeEmptyRecording("params.bin");
  const ReplayResult r = replayEmpty(c.args);
  ASSERT_TRUE(r.compiled) << r.compilerOutput;
  EXPECT_EQ(r.exitCode, c.exitCode);
  EXPECT_EQ(r.output, c.output);
  EXPECT_EQ(r.trace, c.logLevel == 0 ? std::vector<std::string>{} : loggingTrace(c.logLevel));
}

INSTANTIATE_TEST_SUITE_P(
    Arguments, FrameCommandLine,
    ::testing::Values(
        // An unknown option prints the usage text and ends with -1 before the data file is opened.
        CommandLineCase{{"-x"}, 255, kUsage, 0},
        CommandLineCase{{"-l", "info", "-x"}, 255, kUsage, 0},
        // "-l" as the last argument: logging on at the error level.
        CommandLineCase{{"-l"}, 0, "No log level provided, defaulting to VYL_LOG_LEVEL_ERROR\n", 1},
        CommandLineCase{{"-l", "debug", "-l", "info"}, 0, "", 3},
        CommandLineCase{{"--logging", "error"}, 0, "", 1},
        CommandLineCase{{"--logging", "warn"}, 0, "", 2},
        CommandLineCase{{"-l", "verbose"}, 0, "", 4}, CommandLineCase{{"-l", "debug"}, 0, "", 5},
        CommandLineCase{{"--logging", "foo"},
                        0,
                        "WARNING: Unknown log level provided: foo, defaulting to "
                        "VYL_LOG_LEVEL_ERROR\n",
                        1}));

TEST(FrameReplay, MissingDataFilePrintsTheNameAndExitsMinusOne) {
  dolvan_test::ScratchDir scratch;
  writeEmptyRecording("params.bin");
  const ReplayResult r = replayEmpty({"-l", "info"}, /*withDataFile=*/false);
  ASSERT_TRUE(r.compiled) << r.compilerOutput;
  EXPECT_EQ(r.exitCode, 255);
  EXPECT_EQ(r.output,
            "ERROR! Could not open params.bin, ensure this file is in the current working "
            "directory when executing this program.\n");
  EXPECT_TRUE(r.trace.empty());  // it stops before the provider list is asked for
}

// Data-file names that would break an unescaped program: a quote or backslash ends or bends the
// literal, '%' is a conversion in the printf format, '?' could start a trigraph.
class FrameDataFileName : public ::testing::TestWithParam<std::string> {};

TEST_P(FrameDataFileName, CompilesOpensAndPrintsTheName) {
  const std::string& name = GetParam();
  dolvan_test::ScratchDir scratch;
  writeEmptyRecording(name);

  ReplayOptions options;
  options.compileFlags = dolvan_replay::kStrictFlags;
  options.dataFileName = name;
  const ReplayResult found = dolvan_replay::replay("dolvan_output.c", name, options);
  ASSERT_TRUE(found.compiled) << found.compilerOutput;
  EXPECT_EQ(found.exitCode, 0) << found.output;  // it opened the data file by its exact name
  EXPECT_EQ(found.output, "");

  options.copyDataFile = false;
  const ReplayResult missing = dolvan_replay::replay("dolvan_output.c", "", options);
  ASSERT_TRUE(missing.compiled) << missing.compilerOutput;
  EXPECT_EQ(missing.exitCode, 255);
  EXPECT_EQ(missing.output, "ERROR! Could not open " + name +
                                ", ensure this file is in the current working directory when "
                                "executing this program.\n");
}

INSTANTIATE_TEST_SUITE_P(Names, FrameDataFileName,
                         ::testing::Values("100%.bin", "%s%n%d.bin", "a\"b.bin", "back\\slash.bin",
                                           "what?\?=.bin", "tab\tand 'quote'.bin", "%\"\\?.bin"));

}  // namespace

namespace {

// The test backend itself, driven by a small program of our own: one provider, fresh log handles,
// a NULL out-pointer traced as such, and reserved slots left null.
TEST(TestBackend, HandsOutFreshHandlesAndTracesEveryArgument) {
  dolvan_test::ScratchDir scratch;
  dolvan_test::writeFile("empty.bin", "");
  dolvan_test::writeFile("program.c", R"(#include <stdio.h>
#include "VylInterface.h"
int main(void) {
  const VylInterface_t** list = NULL;
  uint32_t n = 0;
  if (VylInterface_getProviders(&list, &n) != 0 || n != 1) return 1;
  VYL_INTERFACE_VER_TYPE t = list[0]->VYL_INTERFACE_VER_NAME;
  Vyl_LogHandle_t a = NULL, b = NULL;
  if (t.logCreate(NULL, VYL_LOG_LEVEL_WARN, &a) || t.logCreate(NULL, VYL_LOG_LEVEL_DEBUG, &b)) return 2;
  if (a == NULL || b == NULL || a == b) return 3;
  t.logCreate(NULL, VYL_LOG_LEVEL_INFO, NULL);
  t.logChangeLevel(a, VYL_LOG_LEVEL_VERBOSE);
  t.logFree(b);
  t.logFree(a);
  printf("%d\n", t.reserved22 == NULL && t.reserved74 == NULL);
  return 0;
}
)");
  dolvan_replay::ReplayOptions options;
  options.compileFlags = dolvan_replay::kStrictFlags;
  const ReplayResult r = dolvan_replay::replay("program.c", "empty.bin", options);
  ASSERT_TRUE(r.compiled) << r.compilerOutput;
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.output, "1\n");
  HandleNames names;
  const void* a = reinterpret_cast<const void*>(0xA);
  const void* b = reinterpret_cast<const void*>(0xB);
  const std::vector<std::string> expected = {
      TraceLine(names, "logCreate")
          .pointer("callback", nullptr)
          .i32("maxLogLevel", 2)
          .createdHandle("*logger", a),
      TraceLine(names, "logCreate")
          .pointer("callback", nullptr)
          .i32("maxLogLevel", 5)
          .createdHandle("*logger", b),
      TraceLine(names, "logCreate")
          .pointer("callback", nullptr)
          .i32("maxLogLevel", 3)
          .pointer("logger", nullptr),
      TraceLine(names, "logChangeLevel").handle("logger", a).i32("maxLogLevel", 4),
      TraceLine(names, "logFree").handle("logger", b),
      TraceLine(names, "logFree").handle("logger", a)};
  EXPECT_EQ(r.trace, expected);
}

}  // namespace
