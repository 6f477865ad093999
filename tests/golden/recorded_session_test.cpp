// The generated program and data file of one fixed session, byte for byte.
//
// A host session that reaches every recorded family and most statement shapes (configuration
// lists of every kind, v1 and v2 tensors with and without data, a padded data tail, 4-bit data,
// every quantization encoding, every scalar type with NaN, infinities and client strings that need
// escaping, names that repeat generated ones, execute, binaries, profiles, devices, frees) is
// recorded, and both files must equal the golden copies kept beside this test. Work on the hot path
// (how blocks are composed, names kept, files written) must not change one byte of them.
//
// Every call of the session succeeds, so the golden files do not depend on what a failed call
// leaves behind. When a change of the output is intended, rewrite the golden files with
//   DOLVAN_UPDATE_GOLDEN=1 ctest --test-dir build -R RecordedSession
// and review the difference like code.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "VylDolvan.h"
#include "VylInterface.h"
#include "tests/core/core_test_support.h"
#include "tests/support/test_support.h"

namespace {

using dolvan_test::DolvanConfigList;
using dolvan_test::readFile;
using dolvan_test::table;
using dolvan_test::writeFile;

// The source root comes from the environment at run time; with DOLVAN_SOURCE_DIR unset the path is
// relative, so goldenPath("session.c") gives "./tests/golden/session.c" and resolves against
// whatever the working directory is when the file is opened.
std::string goldenPath(const char* name) {
  const char* source = std::getenv("DOLVAN_SOURCE_DIR");
  return std::string(source != nullptr ? source : ".") + "/tests/golden/" + name;
}

// Every call of the session must succeed: 0, or 4950 for a recorded query.
struct Session {
  // An expectation rather than an assertion: a failing call is reported under its name and the
  // session carries on, so one run can show several failures. Later calls then receive whatever
  // handle the failed one left, which may still be NULL, so read the first reported failure first.
  void ok(Vyl_ErrorHandle_t result, const char* what) {
    EXPECT_TRUE(result == 0 || result == 4950) << what << " returned " << result;
  }
};

// A version-1 tensor whose arrays live in the Tensors object that made it.
struct TensorSpec {
  // Borrowed, not copied: the pointer goes into the tensor as it stands, so the text must outlive
  // the tensor. The session passes string literals.
  const char* name;
  // Copied into the record unchanged. The session uses 4 for context tensors and the tensor
  // parameter, 0 for the graph input and 1 for the graph output.
  std::int32_t type;
  std::uint32_t dataType;
  // The rank is taken from the length of this vector, so the two cannot disagree.
  std::vector<std::uint32_t> dims;
  std::vector<std::uint8_t> data;  // empty: no client buffer
};

// Owns the dimension and data arrays behind the tensors it returns. A returned Vyl_Tensor_t is a
// plain record with borrowed pointers, and copies of it share them, so this object must outlive
// the last call that gets the tensor or a copy of it.
class Tensors {
 public:
  Tensors() { specs_.reserve(64); }  // the tensors point into the specs: no reallocation

  // Stores the spec first and takes the pointers from the stored element, because the parameter is
  // gone when the function returns. The data size is the byte count handed in and is not checked
  // against the dimensions, which is what lets the session describe a tensor whose data is too
  // short.
  Vyl_Tensor_t v1(TensorSpec spec) {
    specs_.push_back(std::move(spec));
    TensorSpec& s = specs_.back();
    Vyl_Tensor_t t{};
    t.version = VYL_TENSOR_VERSION_1;
    t.v1.name = s.name;
    t.v1.type = s.type;
    t.v1.dataFormat = 0;
    t.v1.dataType = s.dataType;
    // No quantization is the starting state; a caller that wants an encoding overwrites both
    // fields and fills the matching encoding member afterwards.
    t.v1.quantizeParams.encodingDefinition = VYL_DEFINITION_UNDEFINED;
    t.v1.quantizeParams.quantizationEncoding = VYL_QUANTIZATION_ENCODING_UNDEFINED;
    t.v1.rank = static_cast<std::uint32_t>(s.dims.size());
    t.v1.dimensions = s.dims.data();
    t.v1.memType = VYL_TENSORMEMTYPE_CLIENT_BUFFER;
    // Without data the buffer keeps the NULL pointer and zero size from the value-initialised
    // record, while the memory type still says client buffer.
    if (!s.data.empty()) {
      t.v1.clientBuf.data = s.data.data();
      t.v1.clientBuf.dataSize = static_cast<std::uint32_t>(s.data.size());
    }
    return t;
  }

 private:
  std::vector<TensorSpec> specs_;
};

// Byte i is i * 37 + seed, cut to 8 bits: pattern(5, 2) gives 2, 39, 76, 113, 150, and with seed 1
// byte 7 wraps from 260 to 4. The bytes depend on nothing else, so the data file is the same in
// each run, and the differing seeds make the blocks in it easy to tell apart.
std::vector<std::uint8_t> pattern(std::size_t bytes, unsigned seed) {
  std::vector<std::uint8_t> out(bytes);
  for (std::size_t i = 0; i < bytes; ++i) out[i] = static_cast<std::uint8_t>(i * 37u + seed);
  return out;
}

// Sets the type but not the value: the caller must then fill the value member that belongs to
// `dataType`.
Vyl_Param_t scalarParam(const char* name, std::uint32_t dataType) {
  Vyl_Param_t p{};
  p.paramType = VYL_PARAMTYPE_SCALAR;
  p.name = name;
  p.scalarParam.dataType = dataType;
  return p;
}

// The golden files pin the order of these calls as well as their arguments, so adding, moving or
// renaming one means rewriting them. The records and arrays are locals that live to the end of the
// function, which lets later calls reuse earlier ones.
void recordSession() {
  Session s;
  Tensors tensors;
  const VYL_INTERFACE_VER_TYPE& api = table();

  s.ok(api.propertyHasCapability(3), "propertyHasCapability");

  // Backends: configurations with a string that needs escaping, and an empty list.
  VylBackend_Config_t platform{};
  platform.option = VYL_BACKEND_CONFIG_OPTION_PLATFORM;
  // Quotes and a tab cannot stand as they are in a C string literal, and a percent sign would be
  // taken as a conversion if the text were ever used as a printf format.
  platform.platformOption = "soc=\"x\"?\t100%";
  VylBackend_Config_t errors{};
  errors.option = VYL_BACKEND_CONFIG_OPTION_ERROR_REPORTING;
  errors.errorConfig.reportingLevel = 2;
  errors.errorConfig.value = 7;
  // The call takes no count, so the closing nullptr is what ends the list; the same holds for the
  // other configuration lists below.
  const VylBackend_Config_t* backendConfigs[] = {&platform, &errors, nullptr};
  Vyl_BackendHandle_t backend = nullptr;
  Vyl_BackendHandle_t spare = nullptr;
  s.ok(api.backendCreate(nullptr, backendConfigs, &backend), "backendCreate");
  s.ok(api.backendCreate(nullptr, nullptr, &spare), "backendCreate");
  s.ok(api.backendSetConfig(spare, backendConfigs), "backendSetConfig");
  s.ok(api.backendRegisterOpPackage(backend, "ops/lib\\pkg.so", "provide\"r", nullptr),
       "backendRegisterOpPackage");
  std::uint32_t numOps = 0;
  const VylBackend_OperationName_t* ops = nullptr;
  s.ok(api.backendGetSupportedOperations(backend, &numOps, &ops), "getSupportedOperations");
  // The same query with both output pointers NULL, next to the one above that passes them.
  s.ok(api.backendGetSupportedOperations(backend, nullptr, nullptr), "getSupportedOperations");

  // Devices.
  Vyl_DeviceHandle_t device = nullptr;
  s.ok(api.deviceCreate(nullptr, nullptr, &device), "deviceCreate");
  const VylDevice_PlatformInfo_t* info = nullptr;
  s.ok(api.deviceGetInfo(device, &info), "deviceGetInfo");
  s.ok(api.deviceGetPlatformInfo(nullptr, &info), "deviceGetPlatformInfo");
  VylDevice_Infrastructure_t infrastructure = nullptr;
  s.ok(api.deviceGetInfrastructure(&infrastructure), "deviceGetInfrastructure");

  // A context with one configuration of each printable kind.
  const char* const enabled[] = {"net \"main\"", "g/two", nullptr};
  std::vector<VylContext_Config_t> contextConfigs(6);
  contextConfigs[0].option = VYL_CONTEXT_CONFIG_OPTION_PRIORITY;
  contextConfigs[0].priority = 100;
  contextConfigs[1].option = VYL_CONTEXT_CONFIG_OPTION_OEM_STRING;
  contextConfigs[1].oemString = "oem\n\"1\"";
  contextConfigs[2].option = VYL_CONTEXT_CONFIG_MEMORY_LIMIT_HINT;
  // 2^64 - 1, the largest unsigned 64-bit value: printing it through a signed type would turn it
  // into -1.
  contextConfigs[2].memoryLimitHint = 18446744073709551615ull;
  contextConfigs[3].option = VYL_CONTEXT_CONFIG_ENABLE_GRAPHS;
  // A list inside a configuration, with a nullptr end of its own. Its first name is the one the
  // first graph is created with below.
  contextConfigs[3].enableGraphs = enabled;
  contextConfigs[4].option = VYL_CONTEXT_CONFIG_ASYNC_EXECUTION_QUEUE_DEPTH;
  contextConfigs[4].asyncExeQueueDepth.depth = 3;
  contextConfigs[5].option = VYL_CONTEXT_CONFIG_PERSISTENT_BINARY;
  contextConfigs[5].isPersistentBinary = 1;
  std::vector<const VylContext_Config_t*> contextList;
  // The loop variable must stay a reference: with a copy, the list would hold addresses of a
  // variable that is gone after each turn. The vector must not grow from here on either, or the
  // addresses would go stale.
  for (const VylContext_Config_t& c : contextConfigs) contextList.push_back(&c);
  contextList.push_back(nullptr);
  Vyl_ContextHandle_t context = nullptr;
  s.ok(api.contextCreate(backend, device, contextList.data(), &context), "contextCreate");
  const VylContext_Config_t* oneConfig[] = {&contextConfigs[0], nullptr};
  s.ok(api.contextSetConfig(context, oneConfig), "contextSetConfig");

  // A profile.
  Vyl_ProfileHandle_t profile = nullptr;
  s.ok(api.profileCreate(backend, 1, &profile), "profileCreate");
  VylProfile_Config_t maxEvents{};
  maxEvents.option = VYL_PROFILE_CONFIG_OPTION_MAX_EVENTS;
  maxEvents.numMaxEvents = 1000;
  const VylProfile_Config_t* profileConfigs[] = {&maxEvents, nullptr};
  s.ok(api.profileSetConfig(profile, profileConfigs), "profileSetConfig");
  s.ok(api.profileSetConfig(profile, nullptr), "profileSetConfig");

  // Context tensors: float data, a padded tail, 4-bit data, and each quantization encoding.
  Vyl_Tensor_t weights =
      tensors.v1({"conv.weight", 4, VYL_DATATYPE_FLOAT_32, {2, 3}, pattern(24, 1)});
  weights.v1.quantizeParams.encodingDefinition = 1;
  weights.v1.quantizeParams.quantizationEncoding = VYL_QUANTIZATION_ENCODING_SCALE_OFFSET;
  // 0.1f has no exact binary form, so the digits written for it are part of what the golden copy
  // pins.
  weights.v1.quantizeParams.scaleOffsetEncoding.scale = 0.1f;
  weights.v1.quantizeParams.scaleOffsetEncoding.offset = -128;
  s.ok(api.tensorCreateContextTensor(context, &weights), "weights");

  // Three 16-bit elements need 6 bytes, but 5 are supplied, so the last element is one byte short.
  Vyl_Tensor_t odd = tensors.v1({"odd/tail", 4, VYL_DATATYPE_UINT_16, {3}, pattern(5, 2)});
  s.ok(api.tensorCreateContextTensor(context, &odd), "odd");

  // Eight 4-bit elements packed two to a byte take 4 bytes. The name starts with a digit, so it is
  // no C identifier as it stands.
  Vyl_Tensor_t nibbles = tensors.v1({"4bit", 4, VYL_DATATYPE_SFIXED_POINT_4, {8}, pattern(4, 3)});
  Vyl_ScaleOffset_t pairs[] = {{0.5f, 1}, {std::numeric_limits<float>::infinity(), -2}};
  nibbles.v1.quantizeParams.encodingDefinition = 1;
  nibbles.v1.quantizeParams.quantizationEncoding = VYL_QUANTIZATION_ENCODING_AXIS_SCALE_OFFSET;
  nibbles.v1.quantizeParams.axisScaleOffsetEncoding.axis = 0;
  nibbles.v1.quantizeParams.axisScaleOffsetEncoding.numScaleOffsets = 2;
  nibbles.v1.quantizeParams.axisScaleOffsetEncoding.scaleOffset = pairs;
  s.ok(api.tensorCreateContextTensor(context, &nibbles), "nibbles");

  // The empty data list leaves the client buffer NULL with size 0, so this tensor and the two
  // after it exercise the encoding without any data.
  Vyl_Tensor_t bw = tensors.v1({"bw", 4, VYL_DATATYPE_UFIXED_POINT_8, {2}, {}});
  bw.v1.quantizeParams.encodingDefinition = 1;
  bw.v1.quantizeParams.quantizationEncoding = VYL_QUANTIZATION_ENCODING_BW_SCALE_OFFSET;
  bw.v1.quantizeParams.bwScaleOffsetEncoding.bitwidth = 4;
  bw.v1.quantizeParams.bwScaleOffsetEncoding.scale = 1e-5f;
  bw.v1.quantizeParams.bwScaleOffsetEncoding.offset = 3;
  s.ok(api.tensorCreateContextTensor(context, &bw), "bw");

  // Values that a plain decimal print can lose: -0.0f compares equal to 0 and differs in its sign
  // bit, and a NaN has no literal. Both arrays have three elements, matching the count of 3 in the
  // two encodings that share them.
  float scales[] = {1.0f, -0.0f, std::nanf("")};
  std::int32_t offsets[] = {0, -1, 2147483647};
  Vyl_Tensor_t bwAxis = tensors.v1({"bw axis", 4, VYL_DATATYPE_UFIXED_POINT_8, {3}, {}});
  bwAxis.v1.quantizeParams.encodingDefinition = 1;
  bwAxis.v1.quantizeParams.quantizationEncoding = VYL_QUANTIZATION_ENCODING_BW_AXIS_SCALE_OFFSET;
  // Filled by position, so the values depend on the field order of the struct in the interface
  // header.
  bwAxis.v1.quantizeParams.bwAxisScaleOffsetEncoding = {8, 0, 3, scales, offsets};
  s.ok(api.tensorCreateContextTensor(context, &bwAxis), "bwAxis");

  Vyl_BwAxisScaleOffsetMapped_t mapped = {4, 1, -3, 3, scales, offsets};
  Vyl_Tensor_t bwMapped = tensors.v1({"bw mapped", 4, VYL_DATATYPE_UFIXED_POINT_8, {3}, {}});
  bwMapped.v1.quantizeParams.encodingDefinition = 1;
  bwMapped.v1.quantizeParams.quantizationEncoding =
      VYL_QUANTIZATION_ENCODING_BW_AXIS_SCALE_OFFSET_MAPPED;
  // This encoding is held through a pointer, unlike the ones above that sit inside the tensor, so
  // `mapped` must stay alive for the call.
  bwMapped.v1.quantizeParams.bwAxisScaleOffsetMappedEncoding = &mapped;
  s.ok(api.tensorCreateContextTensor(context, &bwMapped), "bwMapped");

  // A version-2 tensor with dynamic dimensions and sparse parameters.
  std::uint32_t v2dims[] = {4, 5};
  // One flag for each of the two dimensions. The tensor is built by hand because Tensors makes
  // version 1 records; its arrays are locals that must last until the nodes below, which take it
  // as an input again.
  std::uint8_t dynamic[] = {1, 0};
  std::vector<std::uint8_t> v2data = pattern(20, 4);
  Vyl_Tensor_t v2{};
  v2.version = VYL_TENSOR_VERSION_2;
  v2.v2.name = "v2 tensor";
  v2.v2.type = 4;
  v2.v2.dataType = VYL_DATATYPE_INT_8;
  v2.v2.quantizeParams.encodingDefinition = VYL_DEFINITION_UNDEFINED;
  v2.v2.quantizeParams.quantizationEncoding = VYL_QUANTIZATION_ENCODING_UNDEFINED;
  v2.v2.rank = 2;
  v2.v2.dimensions = v2dims;
  v2.v2.memType = VYL_TENSORMEMTYPE_CLIENT_BUFFER;
  v2.v2.clientBuf.data = v2data.data();
  v2.v2.clientBuf.dataSize = 20;
  v2.v2.isDynamicDimensions = dynamic;
  v2.v2.sparseParams.type = 1;
  v2.v2.sparseParams.hybridCoo = {6, 2};
  v2.v2.isProduced = 1;
  s.ok(api.tensorCreateContextTensor(context, &v2), "v2");

  // Graphs; the second one's name is only an identifier after a leading '_'.
  VylGraph_Config_t graphPriority{};
  graphPriority.option = VYL_GRAPH_CONFIG_OPTION_PRIORITY;
  graphPriority.priority = 200;
  const VylGraph_Config_t* graphConfigs[] = {&graphPriority, nullptr};
  Vyl_GraphHandle_t graph = nullptr;
  Vyl_GraphHandle_t second = nullptr;
  s.ok(api.graphCreate(context, "net \"main\"", graphConfigs, &graph), "graphCreate");
  // The name is looked up again by graphRetrieve further down, so the two spellings must stay
  // equal.
  s.ok(api.graphCreate(context, "2nd graph", nullptr, &second), "graphCreate");
  s.ok(api.graphSetConfig(graph, graphConfigs), "graphSetConfig");

  Vyl_Tensor_t input = tensors.v1({"input", 0, VYL_DATATYPE_FLOAT_32, {1, 2, 2}, {}});
  Vyl_Tensor_t output = tensors.v1({"out:0", 1, VYL_DATATYPE_FLOAT_32, {1, 2, 2}, {}});
  s.ok(api.tensorCreateGraphTensor(graph, &input), "input");
  s.ok(api.tensorCreateGraphTensor(graph, &output), "output");

  // A node with a parameter of every scalar type and a tensor parameter with data.
  std::vector<Vyl_Param_t> params;
  // Each value is set through params.back() straight after its push_back, since back() moves on
  // with the next one. Where a type has limits, the values sit at them, such as -32768 and 65535.
  params.push_back(scalarParam("i8", VYL_DATATYPE_INT_8));
  params.back().scalarParam.int8Value = -5;
  params.push_back(scalarParam("i16", VYL_DATATYPE_INT_16));
  params.back().scalarParam.int16Value = -32768;
  params.push_back(scalarParam("i32", VYL_DATATYPE_INT_32));
  // Written as a subtraction because 2147483648 does not fit an int: a literal with a minus sign
  // in front would have a wider type.
  params.back().scalarParam.int32Value = -2147483647 - 1;
  params.push_back(scalarParam("u8", VYL_DATATYPE_UINT_8));
  params.back().scalarParam.uint8Value = 255;
  params.push_back(scalarParam("u16", VYL_DATATYPE_UINT_16));
  params.back().scalarParam.uint16Value = 65535;
  params.push_back(scalarParam("u32", VYL_DATATYPE_UINT_32));
  params.back().scalarParam.uint32Value = 4294967295u;
  params.push_back(scalarParam("f32", VYL_DATATYPE_FLOAT_32));
  params.back().scalarParam.floatValue = 0.1f;
  params.push_back(scalarParam("nan", VYL_DATATYPE_FLOAT_32));
  params.back().scalarParam.floatValue = std::nanf("");
  params.push_back(scalarParam("f16", VYL_DATATYPE_FLOAT_16));
  params.back().scalarParam.floatValue = -std::numeric_limits<float>::infinity();
  params.push_back(scalarParam("bf16", VYL_DATATYPE_BFLOAT_16));
  // Raw bfloat16 bits: sign 0, exponent 128, fraction 73, which is 2 * (1 + 73/128) = 3.140625.
  params.back().scalarParam.bfloat16Value = 0x4049;
  params.push_back(scalarParam("flag", VYL_DATATYPE_BOOL_8));
  params.back().scalarParam.bool8Value = 1;
  params.push_back(scalarParam("text", VYL_DATATYPE_STRING));
  params.back().scalarParam.stringValue = "a\"b\\c\n%d?\?=\x01\x7f";
  // Both the name and the string value are NULL here, the case where a writer has no text to
  // quote.
  params.push_back(scalarParam(nullptr, VYL_DATATYPE_STRING));
  params.back().scalarParam.stringValue = nullptr;
  Vyl_Param_t stride{};
  stride.paramType = VYL_PARAMTYPE_TENSOR;
  stride.name = "stride";
  stride.tensorParam = tensors.v1({"stride", 4, VYL_DATATYPE_UINT_32, {2}, pattern(8, 5)});
  params.push_back(stride);

  Vyl_Tensor_t inputs[] = {input, weights, v2};
  inputs[0].v1.clientBuf = Vyl_ClientBuffer_t{nullptr, 0};
  Vyl_Tensor_t outputs[] = {output};
  Vyl_OpConfig_t conv{};
  conv.version = VYL_OPCONFIG_VERSION_1;
  conv.v1.name = "conv/relu-1";
  conv.v1.packageName = "vyl.aisw";
  conv.v1.typeName = "Conv2d";
  conv.v1.numOfParams = static_cast<std::uint32_t>(params.size());
  // Points into the vector, so `params` must not grow after this line; it holds 13 scalars and the
  // stride tensor by now.
  conv.v1.params = params.data();
  conv.v1.numOfInputs = 3;
  conv.v1.inputTensors = inputs;
  conv.v1.numOfOutputs = 1;
  conv.v1.outputTensors = outputs;
  s.ok(api.graphAddNode(graph, conv), "graphAddNode");
  s.ok(api.graphAddNode(graph, conv), "graphAddNode again");  // the counter of the op name

  // Ops whose names repeat generated names, and one without arrays.
  Vyl_OpConfig_t clash = conv;
  // `clash` is a shallow copy: it shares the parameter and tensor arrays with `conv` and differs
  // in its name, and `conv` itself stays unchanged for the validation below.
  clash.v1.name = "conv_relu_1_0_param";
  s.ok(api.graphAddNode(graph, clash), "graphAddNode clash");
  // The counts stay 0 and the array pointers NULL from the value initialisation, and the op has no
  // name either.
  Vyl_OpConfig_t bare{};
  bare.version = VYL_OPCONFIG_VERSION_1;
  bare.v1.name = nullptr;
  bare.v1.packageName = "pkg";
  bare.v1.typeName = "Nop";
  s.ok(api.graphAddNode(graph, bare), "graphAddNode bare");
  s.ok(api.backendValidateOpConfig(backend, conv), "backendValidateOpConfig");

  s.ok(api.graphFinalize(graph, profile, nullptr), "graphFinalize");

  // Two executes, the first with data on both sides.
  std::vector<std::uint8_t> inData = pattern(16, 6);
  std::vector<std::uint8_t> outData = pattern(16, 7);
  Vyl_Tensor_t runIn[] = {input};
  // The buffer is set on a copy, so `input` keeps describing a tensor without data. A 1 x 2 x 2
  // float tensor takes 16 bytes, the length of both patterns.
  runIn[0].v1.clientBuf = Vyl_ClientBuffer_t{inData.data(), 16};
  Vyl_Tensor_t runOut[] = {output};
  runOut[0].v1.clientBuf = Vyl_ClientBuffer_t{outData.data(), 16};
  s.ok(api.graphExecute(graph, runIn, 1, runOut, 1, profile, nullptr), "graphExecute");
  s.ok(api.graphExecute(graph, nullptr, 0, nullptr, 0, nullptr, nullptr), "graphExecute");

  Vyl_GraphHandle_t sub = nullptr;
  s.ok(api.graphCreateSubgraph(graph, "sub", &sub), "graphCreateSubgraph");
  Vyl_GraphHandle_t retrieved = nullptr;
  s.ok(api.graphRetrieve(context, "2nd graph", &retrieved), "graphRetrieve");

  // Binaries.
  Vyl_ContextBinarySize_t size = 0;
  s.ok(api.contextGetBinarySize(context, &size), "contextGetBinarySize");
  // The length is fixed at 37 rather than taken from `size`, so the bytes recorded from this
  // buffer do not vary with what the size query reports.
  std::vector<std::uint8_t> binary = pattern(37, 8);
  Vyl_ContextBinarySize_t written = 0;
  s.ok(api.contextGetBinary(context, binary.data(), binary.size(), &written), "contextGetBinary");
  Vyl_ContextHandle_t loaded = nullptr;
  s.ok(api.contextCreateFromBinary(backend, device, oneConfig, binary.data(), binary.size(),
                                   &loaded, profile),
       "contextCreateFromBinary");
  s.ok(api.contextValidateBinary(backend, nullptr, nullptr, binary.data(), binary.size()),
       "contextValidateBinary");
  Vyl_ContextHandle_t signalled = nullptr;
  // Passes 12 of the 37 bytes, and NULL for the backend, device and configuration, so this load
  // differs from the one above in its arguments as well as its function.
  s.ok(api.contextCreateFromBinaryWithSignal(nullptr, nullptr, nullptr, binary.data(), 12,
                                             &signalled, nullptr, nullptr),
       "contextCreateFromBinaryWithSignal");

  // Profile queries.
  const VylProfile_EventId_t* events = nullptr;
  std::uint32_t numEvents = 0;
  s.ok(api.profileGetEvents(profile, &events, &numEvents), "profileGetEvents");
  // The event number is a constant, not one read from `events`, so the call is the same whatever
  // the query above returned.
  s.ok(api.profileGetSubEvents(7, &events, &numEvents), "profileGetSubEvents");
  VylProfile_EventData_t eventData{};
  s.ok(api.profileGetEventData(7, &eventData), "profileGetEventData");
  VylProfile_ExtendedEventData_t extended{};
  s.ok(api.profileGetExtendedEventData(7, &extended), "profileGetExtendedEventData");

  // Frees.
  s.ok(api.contextFree(signalled, nullptr), "contextFree");
  // This free still takes the profile, so profileFree has to come after it. Contexts go before the
  // device and the backend they were created with.
  s.ok(api.contextFree(loaded, profile), "contextFree");
  s.ok(api.contextFree(context, nullptr), "contextFree");
  s.ok(api.profileFree(profile), "profileFree");
  s.ok(api.deviceFree(device), "deviceFree");
  s.ok(api.backendFree(spare), "backendFree");
  s.ok(api.backendFree(backend), "backendFree");
}

TEST(RecordedSession, ProgramAndDataAreByteForByteTheGoldenOnes) {
  const dolvan_test::ScratchDir scratch;
  recordSession();
  // Switching to another pair of files writes the footer and closes both.
  DolvanConfigList next;
  // The files are complete once this call has succeeded, so it must come before they are read. The
  // assertion ends the test on failure, which also keeps an unfinished program from being saved as
  // the golden copy.
  ASSERT_EQ(VylDolvan_initialize(next.files("after.c", "after.bin").get()), 0u);

  const std::string program = readFile("dolvan_output.c");
  const std::string data = readFile("params.bin");
  // Stops before the update branch, so a run that recorded nothing cannot replace the golden
  // program with an empty file.
  ASSERT_FALSE(program.empty());
  // Being set is what counts, not the value: DOLVAN_UPDATE_GOLDEN=0 rewrites the files too. The
  // skip then returns before the comparison, which would merely compare the new files with
  // themselves.
  if (std::getenv("DOLVAN_UPDATE_GOLDEN") != nullptr) {
    writeFile(goldenPath("session.c"), program);
    writeFile(goldenPath("session.bin"), data);
    GTEST_SKIP() << "golden files rewritten";
  }
  // Compared as whole strings, so a failure names the first differing byte.
  EXPECT_EQ(program, readFile(goldenPath("session.c")));
  // An expectation of its own, so the data file is compared even when the program already differs.
  EXPECT_EQ(data, readFile(goldenPath("session.bin")));
}

}  // namespace
