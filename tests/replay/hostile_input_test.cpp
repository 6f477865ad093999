// Hostile input end to end: each row is a host session through the interface table that once
// crashed the host or produced a wrong or uncompilable program. The generated program must compile
// strictly (-Wall -Wextra -Werror) with cc, and with clang -fsyntax-only where clang is installed,
// run against the test backend and make exactly the host's successful calls; refused calls must
// leave nothing behind. Each row also lists names the program must and must not declare.
//
// Beside the table: every macro that a C compiler defines over the program's frame is reserved,
// so no block can declare a variable of that name.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "VylInterface.h"
#include "core/dolvan_recorder.h"
#include "emit/program_frame.h"
#include "tests/core/core_test_support.h"
#include "tests/recorders/tensor_test_support.h"
#include "tests/replay/context_trace.h"
#include "tests/replay/device_profile_trace.h"
#include "tests/replay/graph_host_replay.h"
#include "tests/replay/graph_trace.h"
#include "tests/replay/op_builder.h"
#include "tests/replay/replay_runner.h"
#include "tests/replay/tensor_ids.h"
#include "tests/replay/trace_api.h"
#include "tests/replay/trace_line.h"
#include "tests/support/c_program.h"
#include "tests/support/test_support.h"

namespace {

using dolvan_replay::Op;
using dolvan_replay::TraceLine;
using dolvan_test::table;
using dolvan_test::TestTensor;

class HostileInputReplay;

struct Row {
  const char* title;                        // the test's name
  std::vector<std::string> mustDeclare;     // names the program declares
  std::vector<std::string> mustNotDeclare;  // names it must not declare
  std::function<void(HostileInputReplay&)> run;
};

void PrintTo(const Row& row, std::ostream* out) {
  *out << row.title;
}

// The host's side: each successful call goes through the interface table and adds what the
// backend must see to the expected trace.
class HostileInputReplay : public dolvan_replay::GraphHostReplay,
                           public ::testing::WithParamInterface<Row> {
 public:
  void freeContext(Vyl_ContextHandle_t context) {
    EXPECT_EQ(table().contextFree(context, nullptr), 0u);
    expect(line("contextFree").handle("context", context).handle("profile", nullptr));
  }

  Vyl_DeviceHandle_t newDevice() {
    Vyl_DeviceHandle_t device = nullptr;
    EXPECT_EQ(table().deviceCreate(nullptr, nullptr, &device), 0u);
    TraceLine l = line("deviceCreate");
    l.handle("logger", nullptr);
    const VylDevice_Config_t* const none[] = {nullptr};
    dolvan_replay::appendDeviceConfigs(l, "config", none);
    expect(l.createdHandle("*device", device));
    return device;
  }

  void freeDevice(Vyl_DeviceHandle_t device) {
    EXPECT_EQ(table().deviceFree(device), 0u);
    expect(line("deviceFree").handle("device", device));
  }

  Vyl_ProfileHandle_t newProfile() {
    Vyl_ProfileHandle_t profile = nullptr;
    EXPECT_EQ(table().profileCreate(nullptr, 1, &profile), 0u);
    expect(line("profileCreate")
               .handle("backend", nullptr)
               .u32("level", 1)
               .createdHandle("*profile", profile));
    return profile;
  }

  void freeProfile(Vyl_ProfileHandle_t profile) {
    EXPECT_EQ(table().profileFree(profile), 0u);
    expect(line("profileFree").handle("profile", profile));
  }
};

// A tensor of four floats with data.
TestTensor dataTensor(const char* name) {
  TestTensor t;
  t.name(name).dims({2, 2}).data(16);
  return t;
}

// A record of a version the system does not know, whose other bytes are garbage: every pointer
// points nowhere, the rank is huge, the memory and data types and the quantization encoding are
// unknown; the rank is `rank`.
Vyl_Tensor_t unknownVersion(std::uint32_t version, std::uint32_t rank) {
  Vyl_Tensor_t t;
  std::memset(&t, 0xA5, sizeof t);
  t.version = version;
  t.v1.rank = rank;
  return t;
}

// The same handle value as a handle of another family.
template <typename To, typename From>
To as(From handle) {
  return dolvan_test::apiHandle<To>(dolvan::handleValue(handle));
}

template <typename T>
T* nowhere() {
  return reinterpret_cast<T*>(std::uintptr_t{0x10});
}

const std::vector<Row> kRows = {
    // A record of another version is refused before any other field is read, in every call that
    // carries tensors, and the record is left as it was.
    {"TensorOfAnUnknownVersionIsRefusedBeforeItsFieldsAreRead",
     {},
     {},
     [](HostileInputReplay& s) {
       Vyl_ContextHandle_t context = s.newContext();
       Vyl_GraphHandle_t g = s.newGraph(context, "g");
       Vyl_Tensor_t garbage = unknownVersion(3, 0xA5A5A5A5u);
       Vyl_Tensor_t rankFour = unknownVersion(0, 4);
       rankFour.v1.dimensions = nowhere<std::uint32_t>();
       rankFour.v1.clientBuf.data = nowhere<void>();
       for (Vyl_Tensor_t* bad : {&garbage, &rankFour}) {
         const Vyl_Tensor_t before = *bad;
         EXPECT_EQ(table().tensorCreateContextTensor(context, bad), 1000u);
         EXPECT_EQ(table().tensorCreateGraphTensor(g, bad), 1000u);
         EXPECT_EQ(std::memcmp(bad, &before, sizeof before), 0) << "the record was changed";
         Op asInput("in_op");
         asInput.input(*bad);
         EXPECT_EQ(table().graphAddNode(g, asInput.get()), 1000u);
         Op asParam("param_op");
         asParam.tensorParam("weights", *bad);
         EXPECT_EQ(table().backendValidateOpConfig(nullptr, asParam.get()), 1000u);
         TestTensor ok = dataTensor("ok");
         const Vyl_Tensor_t inputs[] = {ok.get(), *bad};
         EXPECT_EQ(table().graphExecute(g, inputs, 2, nullptr, 0, nullptr, nullptr), 6004u);
       }
       // The session goes on, and nothing of the refused calls is in either file.
       TestTensor weights = dataTensor("weights");
       s.newTensor(weights, context, nullptr);
       TestTensor in = dataTensor("in");
       s.newTensor(in, nullptr, g);
       Op use("use");
       use.input(in.get()).tensorParam("weights", weights.get());
       s.addNode(g, use);
       s.execute(g, {in.get()}, {});
     }},
    // A freed handle is never handed out again: the next record of the family gets another
    // handle, and the stale one gets the family's invalid-handle answer, as do handles of another
    // family and made-up ones.
    {"FreedHandlesAreNeverHandedOutAgain",
     {"context_1", "context_3_h", "device_1", "profile_1"},
     {},
     [](HostileInputReplay& s) {
       Vyl_ContextHandle_t freedContext = s.newContext();
       s.freeContext(freedContext);
       Vyl_ContextHandle_t context = s.newContext();
       EXPECT_NE(context, freedContext);
       EXPECT_EQ(table().contextFree(freedContext, nullptr), 5002u);

       // A graph of a freed context, and a graph of the same name in the context made next.
       Vyl_ContextHandle_t owner = s.newContext();
       Vyl_GraphHandle_t freedGraph = s.newGraph(owner, "h");
       s.freeContext(owner);
       Vyl_ContextHandle_t next = s.newContext();
       Vyl_GraphHandle_t graph = s.newGraph(next, "h");
       EXPECT_NE(graph, freedGraph);
       EXPECT_EQ(table().graphFinalize(freedGraph, nullptr, nullptr), 6001u);
       TestTensor refused = dataTensor("refused");
       EXPECT_EQ(table().tensorCreateGraphTensor(freedGraph, &refused.get()), 6001u);

       Vyl_DeviceHandle_t freedDevice = s.newDevice();
       s.freeDevice(freedDevice);
       Vyl_DeviceHandle_t device = s.newDevice();
       EXPECT_NE(device, freedDevice);
       EXPECT_EQ(table().deviceFree(freedDevice), 14000u);

       Vyl_ProfileHandle_t freedProfile = s.newProfile();
       s.freeProfile(freedProfile);
       Vyl_ProfileHandle_t profile = s.newProfile();
       EXPECT_NE(profile, freedProfile);
       EXPECT_EQ(table().profileFree(freedProfile), 12000u);

       // Handles of another family, and one made up.
       EXPECT_EQ(table().contextFree(as<Vyl_ContextHandle_t>(device), nullptr), 5002u);
       EXPECT_EQ(table().deviceFree(as<Vyl_DeviceHandle_t>(profile)), 14000u);
       EXPECT_EQ(table().profileFree(as<Vyl_ProfileHandle_t>(graph)), 12000u);
       EXPECT_EQ(table().graphFinalize(as<Vyl_GraphHandle_t>(context), nullptr, nullptr), 6001u);
       EXPECT_EQ(table().contextFree(dolvan_test::apiHandle<Vyl_ContextHandle_t>(0x1234), nullptr),
                 5002u);

       // The live records still answer.
       s.freeContext(context);
       s.freeDevice(device);
       s.freeProfile(profile);
       TestTensor in = dataTensor("in");
       s.newTensor(in, nullptr, graph);
     }},
    // Names that the program's headers define as macros (<math.h>'s M_PI_2, M_PI_4, M_SQRT1_2)
    // draw a suffix like any taken name.
    {"NamesDefinedAsMacrosByTheHeadersAreSkipped",
     {"M_PI_0", "M_PI_1", "M_PI_3", "M_PI_5", "M_SQRT1_3"},
     {"M_PI_2", "M_PI_4", "M_SQRT1_2"},
     [](HostileInputReplay& s) {
       for (int i = 0; i < 4; ++i) {
         Op pi("M PI");
         pi.scalar("n", static_cast<std::uint32_t>(i));
         s.validateOp(pi);
       }
       for (int i = 0; i < 3; ++i) {
         Op sqrt("M SQRT1");
         sqrt.scalar("n", static_cast<std::uint32_t>(i));
         s.validateOp(sqrt);
       }
     }},
};

// True when the program declares `name` (`<type> <name> = `, `<type> <name>;` or `<name>[`).
bool declares(const std::string& source, const std::string& name) {
  for (const char* after : {" =", ";", "["}) {
    if (source.find(" " + name + after) != std::string::npos) return true;
  }
  return false;
}

// True when `compiler` can be started (a compiler that is not installed exits with 127).
bool installed(const std::string& compiler) {
  const dolvan_test::ProcessResult r =
      dolvan_test::runProcess({compiler, "--version"}, ".", "/dev/null", "/dev/null");
  return r.ended && r.exitCode == 0;
}

TEST_P(HostileInputReplay, CompilesRunsAndMakesTheHostsCalls) {
  const Row& row = GetParam();
  row.run(*this);
  ASSERT_FALSE(HasFailure()) << "the host's calls did not go as planned";
  checkReplay();
  const std::string source = dolvan_test::readFile("dolvan_output.c");
  for (const std::string& name : row.mustDeclare) {
    EXPECT_TRUE(declares(source, name)) << name << " is not declared:\n" << source;
  }
  for (const std::string& name : row.mustNotDeclare) {
    EXPECT_FALSE(declares(source, name)) << name << " is declared:\n" << source;
  }
  if (installed("clang")) {
    const dolvan_test::ProcessResult r = dolvan_test::runProcess(
        {"clang", "-fsyntax-only", "-std=gnu11", "-Wall", "-Wextra", "-Werror", "-I",
         std::string(DOLVAN_SOURCE_DIR) + "/include", "dolvan_output.c"},
        ".", "clang.txt", "clang.txt");
    EXPECT_TRUE(r.ended && r.exitCode == 0) << dolvan_test::readFile("clang.txt");
  }
}

INSTANTIATE_TEST_SUITE_P(Faults, HostileInputReplay, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<Row>& info) {
                           return std::string(info.param.title);
                         });

// Every macro that cc, gcc or clang (those installed) defines over the whole frame of the program
// is a name that no block can declare; the frame's own VALIDATE among them.
TEST(FrameMacroNames, EveryMacroThatACompilerDefinesOverTheFrameIsReserved) {
  dolvan_test::ScratchDir scratch;
  dolvan_test::writeFile(
      "frame.c", dolvan::programHeader({}, "params.bin") + std::string(dolvan::programFooter()));
  const dolvan::DolvanRecorder& recorder = dolvan::DolvanRecorder::getInstance();
  int compilersAsked = 0;
  for (const char* compiler : {"cc", "gcc", "clang"}) {
    if (!installed(compiler)) continue;
    const dolvan_test::ProcessResult r =
        dolvan_test::runProcess({compiler, "-std=gnu11", "-dM", "-E", "-I",
                                 std::string(DOLVAN_SOURCE_DIR) + "/include", "frame.c"},
                                ".", "macros.txt", "errors.txt");
    ASSERT_TRUE(r.ended && r.exitCode == 0) << compiler << dolvan_test::readFile("errors.txt");
    ++compilersAsked;
    std::istringstream lines(dolvan_test::readFile("macros.txt"));
    std::string directive, name;
    int macros = 0;
    std::string line;
    while (std::getline(lines, line)) {
      std::istringstream words(line);
      words >> directive >> name;
      if (directive != "#define") continue;
      name = name.substr(0, name.find('('));
      ++macros;
      EXPECT_TRUE(recorder.isNameTaken(name)) << compiler << " defines " << name;
    }
    EXPECT_GT(macros, 500) << compiler;
  }
  EXPECT_GT(compilersAsked, 0);
}

}  // namespace
