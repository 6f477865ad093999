// The backend and property family end to end: a host drives the library through its interface
// table, the generated program is compiled against include/ and run beside the test backend, and
// the trace of what the program called is compared with what the host called.
//
// Where the recording deliberately differs from the host's call, the expected trace says so: the
// recorded backendCreate passes the program's own log handle (NULL without -l), a dropped custom
// configuration is absent from its list, and a NULL configuration list is replayed as the empty
// array {NULL}.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "VylDolvan.h"
#include "core/interface_table.h"
#include "tests/core/core_test_support.h"
#include "tests/recorders/backend_test_fixture.h"
#include "tests/replay/replay_runner.h"
#include "tests/replay/trace_api.h"
#include "tests/replay/trace_line.h"
#include "tests/support/test_support.h"

namespace {

using dolvan_replay::appendBackendConfigs;
using dolvan_replay::appendOpConfig;
using dolvan_replay::HandleNames;
using dolvan_replay::ReplayResult;
using dolvan_replay::TraceLine;
using dolvan_test::BackendConfigs;
using dolvan_test::SampleOpConfig;

const std::vector<std::string> kStrict = {"-Wall", "-Wextra", "-Werror"};

// Ends the recording's pair of files (footer into the source file) by switching to a new pair.
void finishRecording() {
  dolvan_test::DolvanConfigList next;
  next.files("next_output.c", "next_params.bin");
  ASSERT_EQ(VylDolvan_initialize(next.get()), 0u);
}

ReplayResult replayRecording() {
  dolvan_replay::ReplayOptions options;
  options.compileFlags = kStrict;
  return dolvan_replay::replay("dolvan_output.c", "params.bin", options);
}

// The host's side of the comparison: each call made through the table, with its expected line.
class BackendReplay : public ::testing::Test {
 protected:
  void SetUp() override { dolvan_test::captureLogs(); }

  Vyl_BackendHandle_t create(BackendConfigs* configs, BackendConfigs* replayed = nullptr) {
    Vyl_BackendHandle_t backend = nullptr;
    const VylBackend_Config_t** list = configs != nullptr ? configs->get() : nullptr;
    EXPECT_EQ(api.backendCreate(hostLog, list, &backend), 0u);
    const VylBackend_Config_t* const empty[] = {nullptr};
    TraceLine line(names, "backendCreate");
    line.handle("logger", nullptr);  // the program's own loghandle
    const VylBackend_Config_t* const* expected =
        replayed != nullptr ? replayed->get() : (list != nullptr ? list : empty);
    appendBackendConfigs(line, "config", expected);
    expectedTrace.push_back(line.createdHandle("*backend", backend));
    return backend;
  }

  void setConfig(Vyl_BackendHandle_t backend, BackendConfigs* configs) {
    const VylBackend_Config_t** list = configs != nullptr ? configs->get() : nullptr;
    EXPECT_EQ(api.backendSetConfig(backend, list), 0u);
    const VylBackend_Config_t* const empty[] = {nullptr};
    TraceLine line(names, "backendSetConfig");
    line.handle("backend", backend);
    appendBackendConfigs(line, "config", list != nullptr ? list : empty);
    expectedTrace.push_back(line);
  }

  void registerOpPackage(Vyl_BackendHandle_t backend, const char* path, const char* provider,
                         const char* target) {
    EXPECT_EQ(api.backendRegisterOpPackage(backend, path, provider, target), 0u);
    expectedTrace.push_back(TraceLine(names, "backendRegisterOpPackage")
                                .handle("backend", backend)
                                .str("packagePath", path)
                                .str("interfaceProvider", provider)
                                .str("target", target));
  }

  void getSupportedOperations(Vyl_BackendHandle_t backend, std::uint32_t* count,
                              const VylBackend_OperationName_t** list) {
    EXPECT_EQ(api.backendGetSupportedOperations(backend, count, list), 4950u);
    expectedTrace.push_back(TraceLine(names, "backendGetSupportedOperations")
                                .handle("backend", backend)
                                .pointer("numOperations", count)
                                .pointer("operations", list));
  }

  void validate(Vyl_BackendHandle_t backend, const Vyl_OpConfig_t& op) {
    EXPECT_EQ(api.backendValidateOpConfig(backend, op), 0u);
    TraceLine line(names, "backendValidateOpConfig");
    line.handle("backend", backend);
    appendOpConfig(line, "opConfig", op);
    expectedTrace.push_back(line);
  }

  void free(Vyl_BackendHandle_t backend, Vyl_ErrorHandle_t result = 0) {
    EXPECT_EQ(api.backendFree(backend), result);
    expectedTrace.push_back(TraceLine(names, "backendFree").handle("backend", backend));
  }

  void checkReplay() {
    finishRecording();
    const ReplayResult r = replayRecording();
    ASSERT_TRUE(r.compiled) << r.compilerOutput;
    EXPECT_EQ(r.compilerOutput, "");
    EXPECT_EQ(r.exitCode, 0) << r.output << r.errorOutput;
    EXPECT_EQ(r.trace, expectedTrace);
  }

  dolvan_test::ScratchDir scratch;
  const VYL_INTERFACE_VER_TYPE& api = dolvan::dolvanInterfaceTable();
  // A log handle of the host's own; the recording never passes it on.
  Vyl_LogHandle_t hostLog = reinterpret_cast<Vyl_LogHandle_t>(static_cast<std::uintptr_t>(0x77));
  HandleNames names;
  std::vector<std::string> expectedTrace;
};

TEST_F(BackendReplay, BackendsWithEveryConfigurationOptionAreCreatedConfiguredAndFreed) {
  BackendConfigs errorReporting;
  errorReporting.errorReporting(2, 0);
  const Vyl_BackendHandle_t first = create(&errorReporting);

  BackendConfigs platforms;
  platforms.platform("soc=\"8550\" \\ 100%\n\t?").platform(nullptr).custom(nullptr);
  const Vyl_BackendHandle_t second = create(&platforms);

  const Vyl_BackendHandle_t third = create(nullptr);

  // A custom configuration without a backend ID is left out of the recorded list.
  int backendSpecific = 5;
  BackendConfigs custom;
  custom.errorReporting(-3, 4294967295u).custom(&backendSpecific);
  BackendConfigs customReplayed;
  customReplayed.errorReporting(-3, 4294967295u);
  const Vyl_BackendHandle_t fourth = create(&custom, &customReplayed);

  BackendConfigs later;
  later.errorReporting(1, 7).platform("");
  setConfig(first, &later);
  setConfig(nullptr, nullptr);

  registerOpPackage(second, "libOps.so", nullptr, "CPU");
  registerOpPackage(first, nullptr, nullptr, nullptr);
  registerOpPackage(nullptr, "a\"b", "\\", "");

  std::uint32_t count = 0;
  const VylBackend_OperationName_t* operations = nullptr;
  getSupportedOperations(first, &count, &operations);
  getSupportedOperations(third, nullptr, nullptr);
  getSupportedOperations(fourth, &count, nullptr);

  EXPECT_EQ(api.propertyHasCapability(3), 4950u);
  expectedTrace.push_back(TraceLine(names, "propertyHasCapability").u32("key", 3));

  free(first);
  free(second);
  free(third);
  free(fourth);
  free(nullptr, 4999);  // recorded, then refused
  checkReplay();
}

TEST_F(BackendReplay, OpConfigsWithScalarAndTensorParametersReplayWithTheirData) {
  const Vyl_BackendHandle_t backend = create(nullptr);

  SampleOpConfig conv("conv 1");
  validate(backend, conv.op());

  // Scalars of every kind the op config printer writes.
  Vyl_Param_t scalars[6]{};
  const auto scalar = [&](int i, const char* name, std::uint32_t type) -> Vyl_Scalar_t& {
    scalars[i].paramType = VYL_PARAMTYPE_SCALAR;
    scalars[i].name = name;
    scalars[i].scalarParam.dataType = type;
    return scalars[i].scalarParam;
  };
  scalar(0, "i8", VYL_DATATYPE_INT_8).int8Value = -5;
  scalar(1, "f32", VYL_DATATYPE_FLOAT_32).floatValue = 0.1f;
  scalar(2, "text", VYL_DATATYPE_STRING).stringValue = "say \"hi\"\n";
  scalar(3, "flag", VYL_DATATYPE_BOOL_8).bool8Value = 1;
  scalar(4, "bf16", VYL_DATATYPE_BFLOAT_16).bfloat16Value = 0x3F80;
  scalar(5, "u16", VYL_DATATYPE_UINT_16).uint16Value = 65535;
  Vyl_OpConfig_t scalarsOnly{};
  scalarsOnly.version = VYL_OPCONFIG_VERSION_1;
  scalarsOnly.v1.name = nullptr;  // recorded as opConfig_0
  scalarsOnly.v1.packageName = "pkg";
  scalarsOnly.v1.typeName = "Reduce";
  scalarsOnly.v1.numOfParams = 6;
  scalarsOnly.v1.params = scalars;
  validate(nullptr, scalarsOnly);

  // A validation refused for its backend appends no data: the next op config's fread still reads
  // its own bytes.
  SampleOpConfig refused("conv 2", 100.0f);
  EXPECT_EQ(
      api.backendValidateOpConfig(
          reinterpret_cast<Vyl_BackendHandle_t>(static_cast<std::uintptr_t>(99)), refused.op()),
      4011u);

  SampleOpConfig again("conv 1", 200.0f);
  validate(backend, again.op());
  free(backend);
  checkReplay();
}

}  // namespace
