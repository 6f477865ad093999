// The fault sweep: one realistic session (a backend, a device and a profile; a context with a
// tensor holding data; a graph with tensors, nodes with scalar, string and tensor parameters, a
// subgraph; finalize, two executes with data; the binary's size and the binary, a context made
// from a binary and a graph retrieved from it; every free) is recorded once without a fault. Then,
// for each call of the session (one test case each), the session is recorded again in a forked
// child per fault point, with the file-size limit set so that the write of that call's block
// fails at one of its boundaries or at a byte inside it, for its text and for its data.
//
// At each fault point: the call answers its failure code; both files hold exactly the unfaulted
// run's files up to the end of the block before it; once the limit is lifted the same call, made
// again, succeeds; the rest of the session records; and the finished program compiles strictly
// and replays against the test backend to the unfaulted run's trace, which is also exactly what
// the host's successful calls were.
//
// The points of a block: its first two bytes, each eighth of the way in, its last two bytes, and
// in the data also every eighth byte (the data runs of this session are multiples of 8 bytes long,
// so that covers every run boundary). Setting DOLVAN_FAULT_SWEEP_ALL=1 makes it every byte of every
// block, a longer run by hand.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "VylDolvan.h"
#include "VylInterface.h"
#include "tests/core/core_test_support.h"
#include "tests/replay/replay_runner.h"
#include "tests/replay/tracing_host.h"
#include "tests/support/test_support.h"

namespace {

using dolvan_replay::Op;
using dolvan_replay::pattern;
using dolvan_replay::TracingHost;
using dolvan_replay::withBuffer;
using dolvan_test::readFile;
using dolvan_test::TestTensor;

// The host's objects, kept from call to call of the session.
struct Session {
  Session() {
    contextConfigs.priority(2);
    graphConfigs.priority(3);
    weights.name("weights").dims({2, 2}).rawData(pattern(16, 1));
    weights.v1().type = 4;  // static
    bias.name("bias").dims({2}).rawData(pattern(8, 50));
    in.name("in").dims({1, 4});
    out.name("out").dims({1, 4});
  }

  dolvan_replay::HandleNames names;
  std::vector<std::string> expected;
  TracingHost host{names, expected};

  dolvan_test::ContextConfigs contextConfigs;
  dolvan_test::GraphConfigs graphConfigs;
  TestTensor weights, bias, in, out;
  std::vector<std::uint8_t> frame1 = pattern(16, 7), frame2 = pattern(16, 99),
                            result = pattern(16, 0);
  const std::string binary = std::string(reinterpret_cast<const char*>(pattern(24, 3).data()), 24);

  Vyl_BackendHandle_t backend = nullptr;
  Vyl_DeviceHandle_t device = nullptr;
  Vyl_ProfileHandle_t profile = nullptr;
  Vyl_ContextHandle_t context = nullptr, restored = nullptr;
  Vyl_GraphHandle_t graph = nullptr, tail = nullptr, retrieved = nullptr;
};

struct Step {
  const char* title;
  Vyl_ErrorHandle_t textFailure;  // the answer when the block's text cannot be written
  Vyl_ErrorHandle_t dataFailure;  // the answer when its data cannot be appended
  Vyl_ErrorHandle_t (*run)(Session&);
};

// The session, call by call. Each call can be made again after it failed.
const Step kSteps[] = {
    {"backendCreate", 4999, 4999, [](Session& s) { return s.host.backendCreate(&s.backend); }},
    {"deviceCreate", 14999, 14999, [](Session& s) { return s.host.deviceCreate(&s.device); }},
    {"profileCreate", 12999, 12999,
     [](Session& s) { return s.host.profileCreate(s.backend, 2, &s.profile); }},
    {"contextCreate", 5999, 5999,
     [](Session& s) {
       return s.host.contextCreate(s.backend, s.device, s.contextConfigs, &s.context);
     }},
    {"contextTensorWithData", 5999, 5999,
     [](Session& s) { return s.host.tensorCreate(s.weights, s.context, nullptr); }},
    {"graphCreate", 5999, 5999,
     [](Session& s) { return s.host.graphCreate(s.context, "net", s.graphConfigs, &s.graph); }},
    {"graphTensorIn", 5999, 5999,
     [](Session& s) { return s.host.tensorCreate(s.in, nullptr, s.graph); }},
    {"graphTensorOut", 5999, 5999,
     [](Session& s) { return s.host.tensorCreate(s.out, nullptr, s.graph); }},
    {"addNodeWithTensorParameter", 4999, 5999,
     [](Session& s) {
       Op conv("conv", "Conv2d");
       conv.scalar("stride", 2)
           .tensorParam("bias", s.bias.get())
           .input(s.in.get())
           .input(s.weights.get())
           .output(s.out.get());
       return s.host.graphAddNode(s.graph, conv);
     }},
    {"addNodeWithStringAndFloatParameters", 4999, 4999,
     [](Session& s) {
       Op act("act", "Activation");
       act.scalar("mode", VYL_DATATYPE_STRING, [](Vyl_Scalar_t& v) { v.stringValue = "relu"; })
           .scalar("alpha", VYL_DATATYPE_FLOAT_32, [](Vyl_Scalar_t& v) { v.floatValue = 0.25f; })
           .input(s.out.get())
           .output(s.out.get());
       return s.host.graphAddNode(s.graph, act);
     }},
    {"backendValidateOpConfig", 4999, 5999,
     [](Session& s) {
       Op probe("probe");
       probe.tensorParam("bias", s.bias.get());
       return s.host.backendValidateOpConfig(s.backend, probe);
     }},
    {"graphCreateSubgraph", 5999, 5999,
     [](Session& s) { return s.host.graphCreateSubgraph(s.graph, "tail", &s.tail); }},
    {"subgraphFinalize", 5999, 5999,
     [](Session& s) { return s.host.graphFinalize(s.tail, nullptr); }},
    {"graphFinalize", 5999, 5999,
     [](Session& s) { return s.host.graphFinalize(s.graph, s.profile); }},
    {"firstExecute", 5999, 6004,
     [](Session& s) {
       return s.host.graphExecute(s.graph, {withBuffer(s.in.get(), s.frame1)},
                                  {withBuffer(s.out.get(), s.result)});
     }},
    {"secondExecute", 5999, 6004,
     [](Session& s) {
       return s.host.graphExecute(s.graph, {withBuffer(s.in.get(), s.frame2)},
                                  {withBuffer(s.out.get(), s.result)});
     }},
    {"contextGetBinarySize", 5999, 5999,
     [](Session& s) { return s.host.contextGetBinarySize(s.context); }},
    {"contextGetBinary", 5999, 5999,
     [](Session& s) { return s.host.contextGetBinary(s.context, 64); }},
    {"contextCreateFromBinary", 5999, 5005,
     [](Session& s) {
       return s.host.contextCreateFromBinary(s.backend, s.device, s.binary, &s.restored, s.profile);
     }},
    {"graphRetrieve", 5999, 5999,
     [](Session& s) { return s.host.graphRetrieve(s.restored, "net", &s.retrieved, true); }},
    {"retrievedGraphFinalize", 5999, 5999,
     [](Session& s) { return s.host.graphFinalize(s.retrieved, nullptr); }},
    {"restoredContextFree", 5999, 5999,
     [](Session& s) { return s.host.contextFree(s.restored, s.profile); }},
    {"contextFree", 5999, 5999,
     [](Session& s) { return s.host.contextFree(s.context, s.profile); }},
    {"profileFree", 12999, 12999, [](Session& s) { return s.host.profileFree(s.profile); }},
    {"deviceFree", 14999, 14999, [](Session& s) { return s.host.deviceFree(s.device); }},
    {"backendFree", 4999, 4999, [](Session& s) { return s.host.backendFree(s.backend); }},
};
constexpr std::size_t kStepCount = sizeof kSteps / sizeof kSteps[0];

// The sizes of both files.
struct Sizes {
  std::uint64_t text = 0;
  std::uint64_t data = 0;
};

std::uint64_t fileSize(const char* path) {
  struct stat info {};
  return stat(path, &info) == 0 ? static_cast<std::uint64_t>(info.st_size) : 0;
}

Sizes currentSizes() {
  return {fileSize("dolvan_output.c"), fileSize("params.bin")};
}

// A fault: the call of `step` is made with both files limited to `limit` bytes.
struct Fault {
  std::size_t step = kStepCount;  // kStepCount: no fault
  std::uint64_t limit = 0;
  bool inData = false;
};

// What the unfaulted run left: its finished files, and the sizes of both before and after each
// call of the session.
struct CleanRun {
  std::string source;
  std::string data;
  std::vector<Sizes> before;
  std::vector<Sizes> after;
};

// Records the session in the working directory, with `fault` if one is given, checking each
// fault against `clean`. Writes "problems.txt" (one line per problem), "expected.txt" (the
// host's trace lines) and "sizes.txt" (before and after each call), then ends the recording by
// switching to another pair of files. Runs in a forked child; returns its exit status.
int recordSession(const Fault& fault, const CleanRun& clean) {
  std::ostringstream problems;
  std::ostringstream sizes;
  Session s;
  if (dolvan_test::table().reserved48() != 1000) problems << "the output could not be opened\n";
  for (std::size_t i = 0; i < kStepCount; ++i) {
    const Step& step = kSteps[i];
    const Sizes before = currentSizes();
    if (i == fault.step) {
      Vyl_ErrorHandle_t result = 0;
      {
        const dolvan_test::FileSizeLimit limit(fault.limit);
        result = step.run(s);
      }
      const Vyl_ErrorHandle_t expected = fault.inData ? step.dataFailure : step.textFailure;
      if (result != expected)
        problems << "the faulted call answered " << result << ", not " << expected << "\n";
      const Sizes cut = clean.before[i];
      if (readFile("dolvan_output.c") != clean.source.substr(0, cut.text)) {
        problems << "the source file is not the unfaulted one cut before the call\n";
      }
      if (readFile("params.bin") != clean.data.substr(0, cut.data)) {
        problems << "the data file is not the unfaulted one cut before the call\n";
      }
    }
    const Vyl_ErrorHandle_t result = step.run(s);
    if (!TracingHost::succeeded(result)) {
      problems << step.title << (i == fault.step ? " (retried)" : "") << " answered " << result
               << "\n";
    }
    const Sizes after = currentSizes();
    sizes << before.text << ' ' << before.data << ' ' << after.text << ' ' << after.data << '\n';
  }
  dolvan_test::DolvanConfigList next;
  if (VylDolvan_initialize(next.files("after.c", "after.bin").get()) != 0) {
    problems << "the recording could not be finished\n";
  }
  std::ofstream("problems.txt") << problems.str();
  std::ofstream("sizes.txt") << sizes.str();
  std::ofstream expected("expected.txt");
  for (const std::string& line : s.expected) expected << line << '\n';
  return problems.str().empty() ? 0 : 1;
}

// Runs recordSession in a forked child inside the new directory `dir`; true when the child ran to
// its end (its problems are in dir/problems.txt).
bool recordInChild(const std::string& dir, const Fault& fault, const CleanRun& clean) {
  if (mkdir(dir.c_str(), 0755) != 0) return false;
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    const int status = chdir(dir.c_str()) == 0 ? recordSession(fault, clean) : 2;
    std::fflush(nullptr);
    _exit(status);  // the child's recorder is done with: its files were switched away from
  }
  int status = 0;
  return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
         WEXITSTATUS(status) != 2;
}

std::vector<Sizes> readSizes(const std::string& path, bool after) {
  std::vector<Sizes> sizes;
  std::istringstream in(readFile(path));
  Sizes b, a;
  while (in >> b.text >> b.data >> a.text >> a.data) sizes.push_back(after ? a : b);
  return sizes;
}

// The limits that make the write of a block of `length` bytes, starting at `start`, fail at its
// sampled offsets (every offset when `every`). `everyEighth` adds each eighth byte.
std::set<std::uint64_t> faultLimits(std::uint64_t start, std::uint64_t length, bool everyEighth,
                                    bool every) {
  std::set<std::uint64_t> offsets;
  if (length == 0) return offsets;
  if (every) {
    for (std::uint64_t i = 0; i < length; ++i) offsets.insert(i);
  } else {
    offsets.insert({0, length - 1});
    if (length > 1) offsets.insert({1, length - 2});
    for (std::uint64_t eighth = 1; eighth < 8; ++eighth) offsets.insert(eighth * length / 8);
    if (everyEighth) {
      for (std::uint64_t i = 8; i < length; i += 8) offsets.insert(i);
    }
  }
  std::set<std::uint64_t> limits;
  for (const std::uint64_t offset : offsets) limits.insert(start + offset);
  return limits;
}

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

class FaultSweep : public ::testing::TestWithParam<std::size_t> {
 protected:
  // Compiles and replays the finished program in `dir` strictly, once for each distinct pair of
  // files; its trace.
  const std::vector<std::string>& replayTrace(const std::string& dir) {
    const std::string source = readFile(dir + "/dolvan_output.c");
    const std::string data = readFile(dir + "/params.bin");
    const auto known = traces_.find(source + '\0' + data);
    if (known != traces_.end()) return known->second;
    dolvan_replay::ReplayOptions options;
    options.compileFlags = dolvan_replay::kStrictFlags;
    const dolvan_replay::ReplayResult r =
        dolvan_replay::replay(dir + "/dolvan_output.c", dir + "/params.bin", options);
    EXPECT_TRUE(r.compiled) << dir << ":\n" << r.compilerOutput;
    EXPECT_EQ(r.compilerOutput, "") << dir;
    EXPECT_EQ(r.exitCode, 0) << dir << ":\n" << r.output << r.errorOutput;
    return traces_[source + '\0' + data] = r.trace;
  }

  dolvan_test::ScratchDir scratch_;
  std::map<std::string, std::vector<std::string>> traces_;
};

TEST_P(FaultSweep, EveryWriteOfTheCallFailsOnceAndTheRetriedSessionReplays) {
  const auto started = std::chrono::steady_clock::now();
  const std::size_t step = GetParam();
  const bool every = std::getenv("DOLVAN_FAULT_SWEEP_ALL") != nullptr;

  CleanRun clean;
  ASSERT_TRUE(recordInChild("clean", Fault{}, clean));
  ASSERT_EQ(readFile("clean/problems.txt"), "");
  clean.source = readFile("clean/dolvan_output.c");
  clean.data = readFile("clean/params.bin");
  clean.before = readSizes("clean/sizes.txt", false);
  clean.after = readSizes("clean/sizes.txt", true);
  ASSERT_EQ(clean.before.size(), kStepCount);
  const std::vector<std::string> expected = lines(readFile("clean/expected.txt"));
  ASSERT_EQ(expected.size(), kStepCount);  // every call of the session was recorded
  const std::vector<std::string> cleanTrace = replayTrace("clean");
  ASSERT_EQ(cleanTrace, expected);

  const Sizes before = clean.before[step];
  const Sizes after = clean.after[step];
  ASSERT_GT(after.text, before.text);
  // A text fault must not meet the data file: the data file stays below the text's limits.
  ASSERT_LE(after.data, before.text);
  std::vector<Fault> faults;
  for (const std::uint64_t limit :
       faultLimits(before.text, after.text - before.text, false, every)) {
    faults.push_back({step, limit, false});
  }
  for (const std::uint64_t limit :
       faultLimits(before.data, after.data - before.data, true, every)) {
    faults.push_back({step, limit, true});
  }

  for (std::size_t i = 0; i < faults.size(); ++i) {
    const Fault& fault = faults[i];
    const std::string dir = "point_" + std::to_string(i);
    const std::string where = std::string(kSteps[step].title) + (fault.inData ? " data" : " text") +
                              " limited to " + std::to_string(fault.limit) + " bytes";
    ASSERT_TRUE(recordInChild(dir, fault, clean)) << where;
    EXPECT_EQ(readFile(dir + "/problems.txt"), "") << where;
    EXPECT_EQ(lines(readFile(dir + "/expected.txt")), expected) << where;
    EXPECT_EQ(replayTrace(dir), cleanTrace) << where;
  }

  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  RecordProperty("faultPoints", static_cast<int>(faults.size()));
  std::printf("%s: %zu fault points, %zu distinct programs replayed, %.2f s\n", kSteps[step].title,
              faults.size(), traces_.size(), seconds);
}

INSTANTIATE_TEST_SUITE_P(Session, FaultSweep, ::testing::Range<std::size_t>(0, kStepCount),
                         [](const ::testing::TestParamInfo<std::size_t>& info) {
                           return std::string(kSteps[info.param].title);
                         });

}  // namespace
