// Helpers of the backend family's tests: backend configuration lists that keep their records
// alive, and a fixture that calls through the library's interface table in a scratch directory
// and reads back what the recording appended to both files.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "VylDolvan.h"
#include "VylInterface.h"
#include "core/entries/interface_table.h"
#include "emit/program_frame.h"
#include "tests/core/core_test_support.h"
#include "tests/recorders/context_test_fixture.h"
#include "tests/recorders/recording_test.h"
#include "tests/support/config_array.h"
#include "tests/support/test_support.h"

namespace dolvan_test {

// A NULL-terminated array of backend configurations.
class BackendConfigs : public ConfigArray<VylBackend_Config_t> {
 public:
  BackendConfigs& custom(void* pointer) {
    add(VYL_BACKEND_CONFIG_OPTION_CUSTOM).customConfig = pointer;
    return *this;
  }
  BackendConfigs& errorReporting(Vyl_ErrorReportingLevel_t level, std::uint32_t value) {
    VylBackend_Config_t& c = add(VYL_BACKEND_CONFIG_OPTION_ERROR_REPORTING);
    c.errorConfig.reportingLevel = level;
    c.errorConfig.value = value;
    return *this;
  }
  BackendConfigs& platform(const char* text) {
    add(VYL_BACKEND_CONFIG_OPTION_PLATFORM).platformOption = text;
    return *this;
  }
  BackendConfigs& option(std::uint32_t number) {
    add(number);
    return *this;
  }
};

// A version-1 op config that owns its parts: a scalar parameter, a tensor parameter with data and
// one input tensor with data (float32, one dimension each), no outputs.
class SampleOpConfig {
 public:
  // `seed` is added to every data value, so that op configs can carry different bytes.
  explicit SampleOpConfig(const char* name, float seed = 0.0f) {
    for (float& value : weightData_) value += seed;
    for (float& value : inputData_) value += seed;
    scalar_.paramType = VYL_PARAMTYPE_SCALAR;
    scalar_.name = "axis";
    scalar_.scalarParam.dataType = VYL_DATATYPE_UINT_32;
    scalar_.scalarParam.uint32Value = 7;

    tensorParam_.paramType = VYL_PARAMTYPE_TENSOR;
    tensorParam_.name = "weights";
    tensorParam_.tensorParam = tensor("weights", weightData_, 4);
    params_[0] = scalar_;
    params_[1] = tensorParam_;
    inputs_[0] = tensor("input", inputData_, 2);

    op_.version = VYL_OPCONFIG_VERSION_1;
    op_.v1.name = name;
    op_.v1.packageName = "vyl.aisw";
    op_.v1.typeName = "Conv2d";
    op_.v1.numOfParams = 2;
    op_.v1.params = params_;
    op_.v1.numOfInputs = 1;
    op_.v1.inputTensors = inputs_;
    op_.v1.numOfOutputs = 0;
    op_.v1.outputTensors = nullptr;
  }
  SampleOpConfig(const SampleOpConfig&) = delete;
  SampleOpConfig& operator=(const SampleOpConfig&) = delete;

  Vyl_OpConfig_t& op() { return op_; }
  // The bytes the op config's tensors carry, in print order (parameters, then inputs).
  std::string dataBytes() const {
    return std::string(reinterpret_cast<const char*>(weightData_), sizeof weightData_) +
           std::string(reinterpret_cast<const char*>(inputData_), sizeof inputData_);
  }

 private:
  Vyl_Tensor_t tensor(const char* name, float* data, std::uint32_t count) {
    Vyl_Tensor_t t{};
    t.version = VYL_TENSOR_VERSION_1;
    t.v1.id = 0;
    t.v1.name = name;
    t.v1.dataType = VYL_DATATYPE_FLOAT_32;
    t.v1.quantizeParams.encodingDefinition = VYL_DEFINITION_UNDEFINED;
    t.v1.quantizeParams.quantizationEncoding = VYL_QUANTIZATION_ENCODING_UNDEFINED;
    t.v1.rank = 1;
    t.v1.dimensions = name[0] == 'w' ? &weightDims_ : &inputDims_;
    t.v1.memType = VYL_TENSORMEMTYPE_CLIENT_BUFFER;
    t.v1.clientBuf.data = data;
    t.v1.clientBuf.dataSize = count * static_cast<std::uint32_t>(sizeof(float));
    return t;
  }

  float weightData_[4] = {0.5f, -1.25f, 3.0f, 1e-3f};
  float inputData_[2] = {2.0f, -0.0f};
  std::uint32_t weightDims_ = 4;
  std::uint32_t inputDims_ = 2;
  Vyl_Param_t scalar_{};
  Vyl_Param_t tensorParam_{};
  Vyl_Param_t params_[2]{};
  Vyl_Tensor_t inputs_[1]{};
  Vyl_OpConfig_t op_{};
};

inline Vyl_BackendHandle_t backendHandle(std::uintptr_t value) {
  return reinterpret_cast<Vyl_BackendHandle_t>(value);
}

// RecordingTest for calls that open the output themselves (the first recorded call does); the host
// calls go through `api`, the library's own interface table. blocks() and data() are what the
// recording appended after the header.
class BackendRecordingTest : public RecordingTest {
 protected:
  static std::string header() { return dolvan::programHeader({}, "params.bin"); }
  // Everything after the header; fails the test when the source file does not begin with it.
  std::string blocks() const {
    const std::string text = readFile("dolvan_output.c");
    EXPECT_EQ(text.compare(0, header().size(), header()), 0) << text;
    return text.size() < header().size() ? std::string() : text.substr(header().size());
  }

  // backendCreate with no configurations; the handle it handed out.
  Vyl_BackendHandle_t createBackend() {
    Vyl_BackendHandle_t backend = nullptr;
    EXPECT_EQ(api.backendCreate(nullptr, nullptr, &backend), 0u);
    return backend;
  }

  // Sets the backend ID whose custom configurations are recorded.
  static void configureBackendId(std::uint32_t id) {
    DolvanConfigList list;
    list.backendId(id);
    ASSERT_EQ(VylDolvan_initialize(list.get()), 0u);
  }

  const VYL_INTERFACE_VER_TYPE& api = dolvan::dolvanInterfaceTable();
};

// The block of a backendCreate without configurations of backend_<n>.
inline std::string plainCreateBlock(const std::string& backend, const std::string& array) {
  return blockOf(
      {"", "const VylBackend_Config_t* " + array + "[] = {NULL};",
       "Vyl_BackendHandle_t " + backend + ";",
       "VALIDATE(error, interface.backendCreate(loghandle, " + array + ", &" + backend + "));"});
}

}  // namespace dolvan_test
