// A call that is refused, or whose block cannot be written, leaves the recording as it was: the
// host retries it (with the argument mended, or once the disk has room again) and gets what the
// first attempt would have given, and the whole session still compiles strictly, runs against
// the test backend, and makes exactly the calls that succeeded.
//
// One case per kind of failure: names an execute drew, a graph or subgraph whose block failed, a
// free whose block failed, creates refused for their arguments, and tensor data that could not be
// appended. Each case also lists names the program must declare, which show that the retry got
// the names as they stand (no suffix for a name the failed call had drawn).
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "VylInterface.h"
#include "tests/core/core_test_support.h"
#include "tests/replay/family_replay.h"
#include "tests/replay/tracing_host.h"
#include "tests/support/test_support.h"

namespace {

using dolvan_replay::Op;
using dolvan_test::ContextConfigs;
using dolvan_test::FileSizeLimit;
using dolvan_test::GraphConfigs;
using dolvan_test::readFile;
using dolvan_test::table;
using dolvan_test::TestTensor;

class FailedCallReplay;

struct Scenario {
  const char* title;
  std::vector<std::string> mustDeclare;
  std::function<void(FailedCallReplay&)> run;
};

void PrintTo(const Scenario& scenario, std::ostream* out) {
  *out << scenario.title;
}

class FailedCallReplay : public dolvan_replay::FamilyReplay,
                         public ::testing::WithParamInterface<Scenario> {
 public:
  void SetUp() override { dolvan_test::captureLogs(); }

  // No block fits into the source file any more (its data would still fit the data file).
  static std::unique_ptr<FileSizeLimit> sourceFull() {
    return std::make_unique<FileSizeLimit>(readFile("dolvan_output.c").size() + 10);
  }
  // No tensor's data fits into the data file any more.
  static std::unique_ptr<FileSizeLimit> dataFull() {
    return std::make_unique<FileSizeLimit>(readFile("params.bin").size() + 1);
  }

  Vyl_ContextHandle_t context() {
    Vyl_ContextHandle_t created = nullptr;
    ContextConfigs none;
    EXPECT_EQ(host.contextCreate(nullptr, nullptr, none, &created), 0u);
    return created;
  }
  Vyl_GraphHandle_t graph(Vyl_ContextHandle_t owner, const char* name) {
    Vyl_GraphHandle_t created = nullptr;
    GraphConfigs none;
    EXPECT_EQ(host.graphCreate(owner, name, none, &created), 0u);
    return created;
  }

  dolvan_replay::TracingHost host{names_, expected_};
};

// A tensor of four floats with its data.
TestTensor dataTensor(const char* name) {
  TestTensor t;
  t.name(name).dims({2, 2}).data(16);
  return t;
}

const std::vector<Scenario> kScenarios = {
    {"ExecuteNamesAreFreeAfterAFailedOrRefusedExecute",
     {"context_0_g_inputTensor_1_0", "context_0_g_inputTensors_1", "context_0_g_inputTensor_2_0",
      "context_0_g_inputTensors_2"},
     [](FailedCallReplay& s) {
       Vyl_GraphHandle_t g = s.graph(s.context(), "g");
       TestTensor in = dataTensor("in");
       ASSERT_EQ(s.host.tensorCreate(in, nullptr, g), 0u);
       {
         const auto full = FailedCallReplay::sourceFull();
         EXPECT_EQ(s.host.graphExecute(g, {in.get()}, {}), 5999u);  // uses up execute 0
       }
       ASSERT_EQ(s.host.graphExecute(g, {in.get()}, {}), 0u);
       Vyl_Tensor_t memHandle = in.get();
       memHandle.v1.memType = 1;
       EXPECT_EQ(s.host.graphExecute(g, {in.get(), memHandle}, {}), 6004u);  // uses up nothing
       ASSERT_EQ(s.host.graphExecute(g, {in.get()}, {}), 0u);
     }},
    {"GraphWhoseBlockFailedIsCreatedByTheRetry",
     {"context_0_net", "context_0_net_config_0"},
     [](FailedCallReplay& s) {
       Vyl_ContextHandle_t c = s.context();
       GraphConfigs none;
       Vyl_GraphHandle_t net = nullptr;
       {
         const auto full = FailedCallReplay::sourceFull();
         EXPECT_EQ(s.host.graphCreate(c, "net", none, &net), 5999u);
       }
       EXPECT_EQ(net, nullptr);
       ASSERT_EQ(s.host.graphCreate(c, "net", none, &net), 0u);  // not 6003
       ASSERT_EQ(s.host.graphFinalize(net, nullptr), 0u);
     }},
    {"SubgraphWhoseBlockFailedIsNotHandedOut",
     {"context_0_tail"},
     [](FailedCallReplay& s) {
       Vyl_GraphHandle_t g = s.graph(s.context(), "g");
       Vyl_GraphHandle_t tail = nullptr;
       {
         const auto full = FailedCallReplay::sourceFull();
         EXPECT_EQ(s.host.graphCreateSubgraph(g, "tail", &tail), 5999u);
       }
       EXPECT_EQ(tail, nullptr);
       ASSERT_EQ(s.host.graphCreateSubgraph(g, "tail", &tail), 0u);
       Op op("op");
       op.scalar("n", 2);
       ASSERT_EQ(s.host.graphAddNode(tail, op), 0u);
       ASSERT_EQ(s.host.graphFinalize(tail, nullptr), 0u);
     }},
    {"FreesWhoseBlocksFailedAreRetried",
     {"context_0", "profile_0", "device_0", "backend_0"},
     [](FailedCallReplay& s) {
       Vyl_BackendHandle_t backend = nullptr;
       Vyl_DeviceHandle_t device = nullptr;
       Vyl_ProfileHandle_t profile = nullptr;
       Vyl_ContextHandle_t context = nullptr;
       ContextConfigs none;
       ASSERT_EQ(s.host.backendCreate(&backend), 0u);
       ASSERT_EQ(s.host.deviceCreate(&device), 0u);
       ASSERT_EQ(s.host.profileCreate(backend, 1, &profile), 0u);
       ASSERT_EQ(s.host.contextCreate(backend, device, none, &context), 0u);
       {
         const auto full = FailedCallReplay::sourceFull();
         EXPECT_EQ(s.host.contextFree(context, profile), 5999u);
         EXPECT_EQ(s.host.profileFree(profile), 12999u);
         EXPECT_EQ(s.host.deviceFree(device), 14999u);
         EXPECT_EQ(s.host.backendFree(backend), 4999u);
       }
       // Each is still live: its retry records the free, and only then is it gone.
       ASSERT_EQ(s.host.contextFree(context, profile), 0u);
       ASSERT_EQ(s.host.profileFree(profile), 0u);
       ASSERT_EQ(s.host.deviceFree(device), 0u);
       ASSERT_EQ(s.host.backendFree(backend), 0u);
       EXPECT_EQ(table().contextFree(context, nullptr), 5002u);
       EXPECT_EQ(table().profileFree(profile), 12000u);
       EXPECT_EQ(table().deviceFree(device), 14000u);
       EXPECT_EQ(table().backendFree(backend), 4011u);
     }},
    {"RefusedCreatesLeaveOnlyTheirNumbersUsedUp",
     {"context_1", "profile_1", "device_1", "context_1_tensor_1", "context_1_g_tensor_1"},
     [](FailedCallReplay& s) {
       const auto unknownBackend = dolvan_test::apiHandle<Vyl_BackendHandle_t>(0x77);
       ContextConfigs none;
       Vyl_ContextHandle_t c = nullptr;
       EXPECT_EQ(s.host.contextCreate(unknownBackend, nullptr, none, &c), 4011u);
       EXPECT_EQ(c, nullptr);
       ASSERT_EQ(s.host.contextCreate(nullptr, nullptr, none, &c), 0u);
       Vyl_ProfileHandle_t profile = nullptr;
       EXPECT_EQ(s.host.profileCreate(unknownBackend, 1, &profile), 4011u);
       EXPECT_EQ(profile, nullptr);
       ASSERT_EQ(s.host.profileCreate(nullptr, 1, &profile), 0u);
       dolvan_test::DeviceConfigs unknownOption;
       unknownOption.option(5);
       Vyl_DeviceHandle_t device = nullptr;
       EXPECT_EQ(table().deviceCreate(nullptr, unknownOption.get(), &device), 1004u);
       EXPECT_EQ(device, nullptr);
       ASSERT_EQ(s.host.deviceCreate(&device), 0u);
       Vyl_GraphHandle_t g = s.graph(c, "g");
       for (Vyl_GraphHandle_t owner : {static_cast<Vyl_GraphHandle_t>(nullptr), g}) {
         TestTensor t = dataTensor("t");
         t.memType(1);
         EXPECT_EQ(s.host.tensorCreate(t, owner == nullptr ? c : nullptr, owner), 6004u);
         EXPECT_EQ(t.get().v1.id, 0u);
         t.memType(0);
         ASSERT_EQ(s.host.tensorCreate(t, owner == nullptr ? c : nullptr, owner), 0u);
       }
     }},
    {"TensorDataThatCouldNotBeAppendedIsRetried",
     {"context_0_g_inputTensors_0", "context_0_g_conv_1", "probe_1", "context_0_tensor_1"},
     [](FailedCallReplay& s) {
       Vyl_BackendHandle_t backend = nullptr;
       ASSERT_EQ(s.host.backendCreate(&backend), 0u);
       Vyl_ContextHandle_t c = s.context();
       Vyl_GraphHandle_t g = s.graph(c, "g");
       TestTensor in;
       in.name("in").dims({4});
       ASSERT_EQ(s.host.tensorCreate(in, nullptr, g), 0u);
       TestTensor weights = dataTensor("weights");
       TestTensor frame = dataTensor("frame");
       frame.id(in.get().v1.id);
       Op conv("conv");
       conv.input(in.get()).tensorParam("weights", weights.get());
       Op probe("probe");
       probe.tensorParam("weights", weights.get());
       {
         const auto full = FailedCallReplay::dataFull();
         EXPECT_EQ(s.host.graphAddNode(g, conv), 5999u);
         EXPECT_EQ(s.host.backendValidateOpConfig(backend, probe), 5999u);
         EXPECT_EQ(s.host.graphExecute(g, {frame.get()}, {}), 6004u);  // execute 0 not used up
         EXPECT_EQ(s.host.tensorCreate(weights, c, nullptr), 5999u);
       }
       ASSERT_EQ(s.host.graphAddNode(g, conv), 0u);
       ASSERT_EQ(s.host.backendValidateOpConfig(backend, probe), 0u);
       ASSERT_EQ(s.host.graphExecute(g, {frame.get()}, {}), 0u);
       ASSERT_EQ(s.host.tensorCreate(weights, c, nullptr), 0u);
     }},
    {"RetrieveWhoseBlockFailedHandsOutNothing",
     {"context_0_net"},
     [](FailedCallReplay& s) {
       Vyl_ContextHandle_t c = nullptr;
       ASSERT_EQ(s.host.contextCreateFromBinary(nullptr, nullptr, "binary", &c, nullptr), 0u);
       const auto untouched = dolvan_test::apiHandle<Vyl_GraphHandle_t>(0x1234);
       Vyl_GraphHandle_t net = untouched;
       {
         const auto full = FailedCallReplay::sourceFull();
         EXPECT_EQ(s.host.graphRetrieve(c, "net", &net, true), 5999u);
       }
       EXPECT_EQ(net, untouched);
       ASSERT_EQ(s.host.graphRetrieve(c, "net", &net, true), 0u);  // declares context_0_net
       Vyl_GraphHandle_t again = nullptr;
       ASSERT_EQ(s.host.graphRetrieve(c, "net", &again, false), 0u);  // declares nothing
       EXPECT_EQ(again, net);
       ASSERT_EQ(s.host.graphFinalize(net, nullptr), 0u);
     }},
};

TEST_P(FailedCallReplay, RetriedSessionCompilesRunsAndMakesTheSucceededCalls) {
  const Scenario& scenario = GetParam();
  scenario.run(*this);
  ASSERT_FALSE(HasFailure()) << "the host's calls did not go as planned";
  checkReplay();
  const std::string source = readFile("dolvan_output.c");
  for (const std::string& name : scenario.mustDeclare) {
    EXPECT_TRUE(dolvan_replay::declares(source, name)) << name << " is not declared:\n" << source;
  }
}

INSTANTIATE_TEST_SUITE_P(Retries, FailedCallReplay, ::testing::ValuesIn(kScenarios),
                         [](const ::testing::TestParamInfo<Scenario>& info) {
                           return std::string(info.param.title);
                         });

}  // namespace
