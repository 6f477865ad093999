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

#include "core/entries/interface_table.h"
#include "tests/core/core_test_support.h"
#include "tests/recorders/backend_test_fixture.h"
#include "tests/replay/family_replay.h"
#include "tests/replay/trace_api.h"
#include "tests/replay/trace_line.h"

namespace {

using dolvan_replay::appendBackendConfigs;
using dolvan_replay::appendOpConfig;
using dolvan_replay::TraceLine;
using dolvan_test::BackendConfigs;
using dolvan_test::SampleOpConfig;

// The host's side of the comparison: each call made through the table, with its expected line.
class BackendReplay : public dolvan_replay::FamilyReplay {
 protected:
  void SetUp() override { dolvan_test::captureLogs(); }

  Vyl_BackendHandle_t create(BackendConfigs* configs, BackendConfigs* replayed = nullptr) {
    Vyl_BackendHandle_t backend = nullptr;
    const VylBackend_Config_t** list = configs != nullptr ? configs->get() : nullptr;
    EXPECT_EQ(api.backendCreate(hostLog, list, &backend), 0u);
    const VylBackend_Config_t* const empty[] = {nullptr};
    TraceLine line(names_, "backendCreate");
    line.handle("logger", nullptr);  // the program's own loghandle
    const VylBackend_Config_t* const* expected =
        replayed != nullptr ? replayed->get() : (list != nullptr ? list : empty);
    appendBackendConfigs(line, "config", expected);
    expected_.push_back(line.createdHandle("*backend", backend));
    return backend;
  }

  void setConfig(Vyl_BackendHandle_t backend, BackendConfigs* configs) {
    const VylBackend_Config_t** list = configs != nullptr ? configs->get() : nullptr;
    EXPECT_EQ(api.backendSetConfig(backend, list), 0u);
    const VylBackend_Config_t* const empty[] = {nullptr};
    TraceLine line(names_, "backendSetConfig");
    line.handle("backend", backend);
    appendBackendConfigs(line, "config", list != nullptr ? list : empty);
    expected_.push_back(line);
  }

  void registerOpPackage(Vyl_BackendHandle_t backend, const char* path, const char* provider,
                         const char* target) {
    EXPECT_EQ(api.backendRegisterOpPackage(backend, path, provider, target), 0u);
    expected_.push_back(TraceLine(names_, "backendRegisterOpPackage")
                            .handle("backend", backend)
                            .str("packagePath", path)
                            .str("interfaceProvider", provider)
                            .str("target", target));
  }

  void getSupportedOperations(Vyl_BackendHandle_t backend, std::uint32_t* count,
                              const VylBackend_OperationName_t** list) {
    EXPECT_EQ(api.backendGetSupportedOperations(backend, count, list), 4950u);
    expected_.push_back(TraceLine(names_, "backendGetSupportedOperations")
                            .handle("backend", backend)
                            .pointer("numOperations", count)
                            .pointer("operations", list));
  }

  void validate(Vyl_BackendHandle_t backend, const Vyl_OpConfig_t& op) {
    EXPECT_EQ(api.backendValidateOpConfig(backend, op), 0u);
    TraceLine line(names_, "backendValidateOpConfig");
    line.handle("backend", backend);
    appendOpConfig(line, "opConfig", op);
    expected_.push_back(line);
  }

  void free(Vyl_BackendHandle_t backend, Vyl_ErrorHandle_t result = 0) {
    EXPECT_EQ(api.backendFree(backend), result);
    expected_.push_back(TraceLine(names_, "backendFree").handle("backend", backend));
  }

  const VYL_INTERFACE_VER_TYPE& api = dolvan::dolvanInterfaceTable();
  // A log handle of the host's own; the recording never passes it on.
  Vyl_LogHandle_t hostLog = reinterpret_cast<Vyl_LogHandle_t>(static_cast<std::uintptr_t>(0x77));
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
  expected_.push_back(TraceLine(names_, "propertyHasCapability").u32("key", 3));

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
