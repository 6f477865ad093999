// Context tensors end to end: a host creates a context and tensors of many data types, both
// versions, every quantization encoding and data sizes that are and are not whole elements,
// through the interface table; the generated program is compiled strictly, run against the test
// backend, and the backend's trace must show every tensor as the host passed it, data included
// (length and checksum), so the data file matched the program's fread statements one for one.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "tests/core/core_test_support.h"
#include "tests/recorders/tensor_test_support.h"
#include "tests/replay/context_trace.h"
#include "tests/replay/family_replay.h"
#include "tests/replay/replay_runner.h"
#include "tests/replay/tensor_ids.h"
#include "tests/replay/trace_api.h"
#include "tests/replay/trace_line.h"

namespace {

using dolvan_replay::ReplayResult;
using dolvan_replay::TraceLine;
using dolvan_test::table;
using dolvan_test::TestTensor;

Vyl_QuantizeParams_t encoding(std::int32_t code) {
  Vyl_QuantizeParams_t q{};
  q.encodingDefinition = 1;
  q.quantizationEncoding = code;
  return q;
}

class TensorReplay : public dolvan_replay::FamilyReplay {
 protected:
  void SetUp() override {
    dolvan_test::captureLogs();
    ASSERT_EQ(table().contextCreate(nullptr, nullptr, nullptr, &context_), 0u);
    const VylContext_Config_t* const none[] = {nullptr};  // a NULL list replays as {NULL}
    TraceLine line(names_, "contextCreate");
    line.handle("backend", nullptr).handle("device", nullptr);
    dolvan_replay::appendContextConfigs(line, "config", none);
    expected_.push_back(line.createdHandle("*context", context_));
  }

  // Creates the tensor through the table; `replayed` (default: the tensor as passed) is what the
  // backend must receive.
  void create(TestTensor& tensor, const Vyl_Tensor_t* replayed = nullptr) {
    const Vyl_Tensor_t passed = tensor.get();
    ASSERT_EQ(table().tensorCreateContextTensor(context_, &tensor.get()), 0u);
    TraceLine line(names_, "tensorCreateContextTensor");
    line.handle("context", context_);
    dolvan_replay::appendTensor(line, "tensor", replayed != nullptr ? replayed : &passed);
    expected_.push_back(line);
  }

  Vyl_ContextHandle_t context_ = nullptr;
};

TEST_F(TensorReplay, DataTypesVersionsAndDataSizes) {
  // The worked example: version 1, floats, 16 bytes.
  TestTensor worked;
  worked.dims({1, 4}).data(16);
  create(worked);

  // Version 2 with flags, sparse parameters and the produced flag; a name of awkward bytes.
  TestTensor v2(2);
  v2.name("q\"u\\o?te\n\x01\x7f caf\xc3\xa9").dataType(0x0008).dims({2, 2, 2});
  v2.dynamicDims({0, 1, 0}).data(8);
  v2.v2().sparseParams = {1, {5, 2}};
  v2.v2().isProduced = 1;
  create(v2);

  // Not whole elements: every byte must still arrive, and the later tensors' data after it.
  TestTensor partialFloat;
  partialFloat.name("").dataType(0x0232).dims({3}).data(10);
  create(partialFloat);
  TestTensor halfAsFloat;
  halfAsFloat.dataType(0x0216).data(7);
  create(halfAsFloat);
  TestTensor partialDouble;
  partialDouble.dataType(0x0264).data(13);
  create(partialDouble);

  // Element types of every size, the 4-bit types as bytes, empty data.
  const std::uint32_t codes[] = {0x0016, 0x0032, 0x0064, 0x0108, 0x0116, 0x0132,
                                 0x0164, 0x0226, 0x0304, 0x0308, 0x0316, 0x0332,
                                 0x0404, 0x0408, 0x0416, 0x0432, 0x0508};
  std::vector<TestTensor> typed(sizeof codes / sizeof codes[0]);
  for (std::size_t i = 0; i < typed.size(); ++i) {
    typed[i].dataType(codes[i]).dims({static_cast<std::uint32_t>(i)}).data(24);
    create(typed[i]);
  }
  TestTensor empty;
  empty.dataType(0x0164).data(0);
  create(empty);

  // No data: the recording passes {NULL, 0}, whatever size the host gave; the data type is not
  // looked up. NULL dimensions with a rank, a NULL name and an id of the client's own.
  TestTensor noData;
  noData.name(nullptr).dataType(0x0105).id(77);
  noData.v1().rank = 3;
  noData.v1().clientBuf.dataSize = 64;
  Vyl_Tensor_t replayedNoData = noData.get();
  replayedNoData.v1.clientBuf.dataSize = 0;
  create(noData, &replayedNoData);

  TestTensor last;
  last.name("last").data(4);
  create(last);
  checkReplay();
}

TEST_F(TensorReplay, EveryQuantizationEncoding) {
  Vyl_ScaleOffset_t pairs[] = {{0.5f, 3}, {std::numeric_limits<float>::quiet_NaN(), -3}};
  float scales[] = {0.25f, 1e-5f, -std::numeric_limits<float>::infinity()};
  std::int32_t offsets[] = {-128, 0, 127};
  Vyl_BwAxisScaleOffsetMapped_t mapped = {4, 1, -2, 3, scales, offsets};
  Vyl_BwAxisScaleOffsetMapped_t mappedNoOffsets = {8, 0, 3, 3, scales, nullptr};

  std::vector<Vyl_QuantizeParams_t> params;
  Vyl_QuantizeParams_t q = encoding(0);
  q.scaleOffsetEncoding = {0.1f, -7};
  params.push_back(q);
  q = encoding(0);
  q.scaleOffsetEncoding = {std::numeric_limits<float>::infinity(), 0};
  params.push_back(q);
  q = encoding(1);
  q.axisScaleOffsetEncoding = {-1, 2, pairs};
  params.push_back(q);
  // A count of 0 is recorded as an empty array whatever the pointer, so the backend receives an
  // empty array where the host passed NULL (nothing is read through either).
  q = encoding(1);
  q.axisScaleOffsetEncoding = {0, 0, nullptr};
  const std::size_t emptyPairs = params.size();
  params.push_back(q);
  q = encoding(2);
  q.bwScaleOffsetEncoding = {4294967295u, 3.5f, -1};
  params.push_back(q);
  q = encoding(3);
  q.bwAxisScaleOffsetEncoding = {8, 2, 3, scales, offsets};
  params.push_back(q);
  q = encoding(3);
  q.bwAxisScaleOffsetEncoding = {8, 2, 3, nullptr, offsets};  // replayed as NULL scales
  params.push_back(q);
  q = encoding(8);
  q.bwAxisScaleOffsetMappedEncoding = &mapped;
  params.push_back(q);
  q = encoding(8);
  q.bwAxisScaleOffsetMappedEncoding = &mappedNoOffsets;
  params.push_back(q);
  q = encoding(8);
  q.bwAxisScaleOffsetMappedEncoding = nullptr;
  params.push_back(q);
  q = encoding(0x7FFFFFFF);
  q.encodingDefinition = 0x7FFFFFFF;
  params.push_back(q);

  std::vector<TestTensor> tensors(params.size() * 2);
  for (std::size_t i = 0; i < params.size(); ++i) {
    TestTensor& v1 = tensors[2 * i];
    v1.dataType(0x0108).dims({3}).data(3).quantize(params[i]);
    TestTensor& v2 = tensors[2 * i + 1];
    v2 = TestTensor(2);
    v2.dataType(0x0108).data(1).quantize(params[i]);
    for (TestTensor* tensor : {&v1, &v2}) {
      Vyl_Tensor_t replayed = tensor->get();
      if (i == emptyPairs) replayed.v1.quantizeParams.axisScaleOffsetEncoding.scaleOffset = pairs;
      create(*tensor, &replayed);
    }
  }
  checkReplay();
}

// Refused tensors leave no trace in either file: the tensors around them still replay, and their
// data still lines up with the program's fread statements.
TEST_F(TensorReplay, RefusedTensorsLeaveNothingBehind) {
  TestTensor before;
  before.data(8);
  create(before);

  TestTensor memHandle;
  memHandle.memType(1).data(12);
  EXPECT_EQ(table().tensorCreateContextTensor(context_, &memHandle.get()), 6004u);
  TestTensor badType;
  badType.dataType(0x0105).data(12);
  EXPECT_EQ(table().tensorCreateContextTensor(context_, &badType.get()), 7999u);
  TestTensor badEncoding;
  badEncoding.quantize(encoding(4)).data(12);
  EXPECT_EQ(table().tensorCreateContextTensor(context_, &badEncoding.get()), 1000u);
  TestTensor badVersion(3);
  badVersion.data(12);
  EXPECT_EQ(table().tensorCreateContextTensor(context_, &badVersion.get()), 1000u);

  TestTensor after;
  after.dataType(0x0116).data(6);
  create(after);
  checkReplay();
}

// Graph tensors, and ids passed on: a context tensor and a graph tensor are created, then used as
// the input and output of a node. The node's block refers to them as
// `context_0_tensor_0.v1.id` and `context_0_g1_tensor_0.v2.id`, so the replayed program passes the
// ids that the backend wrote into them at replay (the test backend's 1001 and 1002), not the ids
// the recording saw. The graph family's own lines are checked only for the facts used here.
TEST_F(TensorReplay, GraphTensorsAndTheIdsTheBackendHandedOut) {
  Vyl_GraphHandle_t graph = nullptr;
  ASSERT_EQ(table().graphCreate(context_, "g1", nullptr, &graph), 0u);
  TestTensor contextTensor;
  contextTensor.name("a").dims({2}).data(8);
  create(contextTensor);
  TestTensor graphTensor(2);
  graphTensor.name("b").dataType(0x0226).data(6);
  const Vyl_Tensor_t passed = graphTensor.get();
  ASSERT_EQ(table().tensorCreateGraphTensor(graph, &graphTensor.get()), 0u);

  Vyl_Tensor_t inputs[1] = {contextTensor.get()};  // with the ids registration wrote in
  Vyl_Tensor_t outputs[1] = {graphTensor.get()};
  ASSERT_NE(inputs[0].v1.id, passed.v2.id);
  Vyl_OpConfig_t op{};
  op.version = 1;
  op.v1.name = "add";
  op.v1.typeName = "Add";
  op.v1.numOfInputs = 1;
  op.v1.inputTensors = inputs;
  op.v1.numOfOutputs = 1;
  op.v1.outputTensors = outputs;
  ASSERT_EQ(table().graphAddNode(graph, op), 0u);

  const ReplayResult r = finishAndReplay();
  ASSERT_TRUE(r.compiled) << r.compilerOutput;
  EXPECT_EQ(r.exitCode, 0) << r.output << r.errorOutput;
  ASSERT_EQ(r.trace.size(), 5u);
  EXPECT_EQ(r.trace[0], expected_[0]);                 // contextCreate
  EXPECT_EQ(r.trace[1].rfind("graphCreate(", 0), 0u);  // the graph family's line
  const std::size_t created = r.trace[1].find("*graph=h");
  ASSERT_NE(created, std::string::npos) << r.trace[1];
  const std::string graphName =
      r.trace[1].substr(created + 7, r.trace[1].find_first_of(",)", created) - created - 7);
  EXPECT_EQ(r.trace[2], expected_[1]);  // the context tensor
  TraceLine graphLine(names_, "tensorCreateGraphTensor");
  graphLine.raw("graph", graphName);
  dolvan_replay::appendTensor(graphLine, "tensor", &passed);
  EXPECT_EQ(r.trace[3], graphLine.text());
  // The node passes the backend's ids of both tensors.
  EXPECT_EQ(r.trace[4].rfind("graphAddNode(", 0), 0u) << r.trace[4];
  EXPECT_NE(r.trace[4].find("{version=1, id=" + std::to_string(dolvan_replay::testTensorId(1)) +
                            ", name=\"a\""),
            std::string::npos)
      << r.trace[4];
  EXPECT_NE(r.trace[4].find("{version=2, id=" + std::to_string(dolvan_replay::testTensorId(2)) +
                            ", name=\"b\""),
            std::string::npos)
      << r.trace[4];
}

}  // namespace
