// Configurations that would destroy or silently lose a recording, one row per hazard, end to end:
// a host records through the interface table, tries the hazard, and the programs that the
// session wrote are replayed against the test backend (or, for losses at exit, the host's log is
// read).
//   - one file for both outputs (by the same name, a hard link, a symbolic link, a dangling one):
//     refused with 1004, nothing changed;
//   - a switch that would open anew (truncate) a file it closes: refused with 4951, nothing
//     changed; with the header off, naming the same files continues one program;
//   - a footer that cannot be written at exit, an output file deleted while recording: one error
//     naming the file.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "VylDolvan.h"
#include "core/dolvan_recorder.h"
#include "log/log_api.h"
#include "tests/core/core_test_support.h"
#include "tests/replay/recorded_program.h"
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
using dolvan_test::takeLogTexts;

Vyl_ErrorHandle_t configure(DolvanConfigList& list) {
  return VylDolvan_initialize(list.get());
}

// Asks for `model` and `data`, which reach one file, and expects the refusal to change nothing.
void expectSameFileRefused(const char* model, const char* data) {
  SCOPED_TRACE(std::string(model) + ", " + data);
  dolvan::DolvanRecorder& recorder = dolvan::DolvanRecorder::getInstance();
  const std::string modelBefore = recorder.getModelFileName();
  const std::string dataBefore = recorder.getDataFileName();
  takeLogTexts();
  DolvanConfigList list;
  EXPECT_EQ(configure(list.files(model, data).backendId(9)), 1004u);
  EXPECT_EQ(takeLogTexts(),
            std::vector<std::string>{std::string("Model filename and data filename refer to the "
                                                 "same file: ") +
                                     model + ", " + data});
  EXPECT_EQ(recorder.getModelFileName(), modelBefore);
  EXPECT_EQ(recorder.getDataFileName(), dataBefore);
  EXPECT_EQ(recorder.getBackendId(), 0u);
}

void oneFileForBothOutputs() {
  dolvan_test::writeFile("a.c", "// a\n");
  ASSERT_EQ(link("a.c", "hard.bin"), 0);
  ASSERT_EQ(symlink("a.c", "symbolic.bin"), 0);
  ASSERT_EQ(symlink("new.c", "dangling.bin"), 0);  // fopen would create new.c through it
  expectSameFileRefused("same.c", "same.c");
  expectSameFileRefused("a.c", "hard.bin");
  expectSameFileRefused("symbolic.bin", "a.c");
  expectSameFileRefused("new.c", "dangling.bin");
  // The other spelling of a name in the working directory holds a slash, refused as such.
  DolvanConfigList dotted;
  EXPECT_EQ(configure(dotted.files("a.c", "./a.c")), 1004u);
  EXPECT_TRUE(
      dolvan_test::containsText(takeLogTexts(), "Model filename or data filename contain slashes"));
  EXPECT_EQ(readFile("a.c"), "// a\n");
  EXPECT_FALSE(fileExists("new.c"));
  DolvanConfigList distinct;  // a name that exists and one that does not are two files
  ASSERT_EQ(configure(distinct.files("a.c", "b.bin")), 0u);

  ExpectedProgram program;
  dolvan_replay::recordContextWithTensor(program, "first");
  expectSameFileRefused("same.c", "same.c");  // refused as well once the output is open
  Vyl_ContextHandle_t context = nullptr;
  ASSERT_EQ(createContext(program, context), 0u);
  ASSERT_EQ(switchFiles("after.c", "after.bin"), 0u);
  expectReplays("a.c", "b.bin", program);
}

// Each switch would open anew a file that holds the recording so far.
void switchThatWouldTruncate() {
  ExpectedProgram program;
  Vyl_ContextHandle_t context = nullptr;
  ASSERT_EQ(createContext(program, context), 0u);
  ASSERT_EQ(createTensor(program, context, "kept", 16), 0u);
  ASSERT_EQ(link("params.bin", "alias.bin"), 0);
  const std::string source = readFile("dolvan_output.c");
  const std::string data = readFile("params.bin");
  const struct {
    const char* model;
    const char* data;
    const char* truncated;
  } switches[] = {{"other.c", "params.bin", "params.bin"},
                  {"dolvan_output.c", "other.bin", "dolvan_output.c"},
                  {"params.bin", "dolvan_output.c", "params.bin"},
                  {"other.c", "alias.bin", "alias.bin"}};
  for (const auto& s : switches) {
    SCOPED_TRACE(std::string(s.model) + ", " + s.data);
    takeLogTexts();
    EXPECT_EQ(switchFiles(s.model, s.data), 4951u);
    EXPECT_EQ(takeLogTexts(), std::vector<std::string>{
                                  std::string("Switching files would truncate ") + s.truncated +
                                  ", which holds the recording so far: name other files, or turn "
                                  "VYL_DOLVAN_CONFIG_WRITE_OUTPUT_HEADER off to append to it"});
    EXPECT_EQ(readFile("dolvan_output.c"), source);
    EXPECT_EQ(readFile("params.bin"), data);
    EXPECT_FALSE(fileExists("other.c"));
    EXPECT_FALSE(fileExists("other.bin"));
  }
  ASSERT_EQ(createTensor(program, context, "later", 8), 0u);  // recorded on in the same pair
  ASSERT_EQ(switchFiles("after.c", "after.bin"), 0u);
  expectReplays("dolvan_output.c", "params.bin", program);
}

// The documented way to continue one program in the same files: footer off, then a switch with
// the header off that names them again. Both halves replay as one program.
void continuingOneProgram() {
  DolvanConfigList noFooter;
  ASSERT_EQ(configure(noFooter.files("dolvan_output.c", "params.bin").footer(0)), 0u);
  ExpectedProgram program;
  Vyl_ContextHandle_t context = nullptr;
  ASSERT_EQ(createContext(program, context), 0u);
  ASSERT_EQ(createTensor(program, context, "before", 8), 0u);
  DolvanConfigList again;
  ASSERT_EQ(configure(again.files("dolvan_output.c", "params.bin").header(0).footer(1)), 0u);
  ASSERT_EQ(createTensor(program, context, "after", 12), 0u);
  ASSERT_EQ(switchFiles("after.c", "after.bin"), 0u);
  expectReplays("dolvan_output.c", "params.bin", program);
}

// Losses at exit: a child records, brings about the loss and exits; the library's messages reach
// the parent through a pipe.
int exitLogPipe = -1;

void logToPipe(const char* format, VylLog_Level_t level, std::uint64_t, va_list args) {
  char text[512];
  std::vsnprintf(text, sizeof text, format, args);
  const std::string line = std::to_string(level) + " " + text + "\n";
  if (write(exitLogPipe, line.data(), line.size()) < 0) std::perror("write");
}

// The lines "<level> <text>" that the library logged in a child that ran `beforeExit` after a
// small recording, the exit included.
std::vector<std::string> logAtExit(int (*beforeExit)()) {
  int fds[2];
  if (pipe(fds) != 0) return {"no pipe"};
  exitLogPipe = fds[1];
  const int status = dolvan_test::runInChildAndExit([&] {
    close(fds[0]);
    Vyl_LogHandle_t handle = nullptr;
    if (dolvan::logCreate(logToPipe, VYL_LOG_LEVEL_ERROR, &handle) != 0) return 1;
    ExpectedProgram program;
    Vyl_ContextHandle_t context = nullptr;
    if (createContext(program, context) != 0) return 2;
    if (createTensor(program, context, "t", 8) != 0) return 3;
    return beforeExit();
  });
  close(fds[1]);
  EXPECT_EQ(status, 0);
  std::string all;
  char buffer[4096];
  for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;) all.append(buffer, n);
  close(fds[0]);
  std::vector<std::string> lines;
  for (std::size_t start = 0, end; (end = all.find('\n', start)) != std::string::npos;
       start = end + 1) {
    lines.push_back(all.substr(start, end - start));
  }
  return lines;
}

void footerLostAtExit() {
  const std::vector<std::string> logged = logAtExit([] {
    struct stat st {};
    if (stat("dolvan_output.c", &st) != 0) return 4;
    signal(SIGXFSZ, SIG_IGN);
    rlimit limit{};
    getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = static_cast<rlim_t>(st.st_size);  // the footer will not fit
    return setrlimit(RLIMIT_FSIZE, &limit) == 0 ? 0 : 5;
  });
  const std::string message =
      "1 Could not write the footer to dolvan_output.c: the generated program is incomplete";
  EXPECT_EQ(std::count(logged.begin(), logged.end(), message), 1)
      << ::testing::PrintToString(logged);
}

void outputDeletedWhileRecording() {
  const std::vector<std::string> logged =
      logAtExit([] { return unlink("dolvan_output.c") == 0 && unlink("params.bin") == 0 ? 0 : 4; });
  EXPECT_EQ(logged,
            (std::vector<std::string>{
                "1 Output file params.bin was deleted while recording: its data is lost",
                "1 Output file dolvan_output.c was deleted while recording: its program is lost"}));
}

struct HazardCase {
  const char* what;
  void (*run)();
};

void PrintTo(const HazardCase& c, std::ostream* os) {
  *os << c.what;
}

class HazardousConfig : public ::testing::TestWithParam<HazardCase> {};

TEST_P(HazardousConfig, IsRefusedOrReportedAndTheRecordingReplays) {
  dolvan_test::ScratchDir scratch;
  dolvan_test::captureLogs();
  GetParam().run();
}

INSTANTIATE_TEST_SUITE_P(
    Hazards, HazardousConfig,
    ::testing::Values(
        HazardCase{"one file for both outputs", oneFileForBothOutputs},
        HazardCase{"a switch that would truncate the recording", switchThatWouldTruncate},
        HazardCase{"continuing one program with the header off", continuingOneProgram},
        HazardCase{"a footer lost at exit", footerLostAtExit},
        HazardCase{"an output file deleted while recording", outputDeletedWhileRecording}));

}  // namespace
