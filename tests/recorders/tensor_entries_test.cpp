// The tensor entry functions, reached through the interface table: the worked example byte for
// byte, the check order (the NULL tensor before the output check), tensor names used up by
// failed recordings, the id written into the client's tensor only after a successful recording,
// and every failure leaving both files and the client's tensor as they were.
//
// The contexts and graphs the tests need are made with the recorder's own record operations.
#include "core/entries/tensor_entries.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/dolvan_recorder.h"
#include "core/records.h"
#include "tests/recorders/tensor_test_support.h"

namespace {

using dolvan::DolvanRecorder;
using dolvan::Handle;
using dolvan_test::linesOf;
using dolvan_test::table;
using dolvan_test::TestTensor;

Vyl_ContextHandle_t contextHandle(Handle h) {
  return dolvan::toApiHandle<Vyl_ContextHandle_t>(h);
}
Vyl_GraphHandle_t graphHandle(Handle h) {
  return dolvan::toApiHandle<Vyl_GraphHandle_t>(h);
}

class TensorEntriesTest : public dolvan_test::TensorRecordingTest {
 protected:
  // A context record (context_<n>), as the context entries make it.
  Handle newContext() {
    const Handle h = DolvanRecorder::getInstance().createContext();
    EXPECT_NE(h, 0u);
    return h;
  }
  // A graph of `context` with its graph-to-context mapping, as the graph entries make it.
  Handle newGraph(Handle context, const std::string& name) {
    DolvanRecorder& recorder = DolvanRecorder::getInstance();
    const Handle g = recorder.getContext(context)->addGraph(name);
    EXPECT_NE(g, 0u);
    recorder.setGraphContext(g, context);
    return g;
  }
};

TEST_F(TensorEntriesTest, WorkedExampleByteForByte) {
  const Handle context = newContext();
  TestTensor tensor;
  tensor.id(0).dims({1, 4}).data(16);
  ASSERT_EQ(table().tensorCreateContextTensor(contextHandle(context), &tensor.get()), 0u);
  const std::string source = dolvan_test::readFile("dolvan_output.c");
  const std::string block = linesOf(
      {"uint32_t context_0_tensor_0_dims[] = {1, 4};",
       "Vyl_QuantizeParams_t context_0_tensor_0_quantizeParams = {(Vyl_Definition_t)2147483647, "
       "(Vyl_QuantizationEncoding_t)2147483647, .scaleOffsetEncoding = {0.0, 0}};",
       "static float context_0_tensor_0_data[4];", "fread(context_0_tensor_0_data, 4, 4, fp);",
       "Vyl_ClientBuffer_t context_0_tensor_0_clientBuf = {(void*)context_0_tensor_0_data, 16};",
       "Vyl_TensorV1_t context_0_tensor_0_v1 = {0, \"in\", (Vyl_TensorType_t)0, 0, "
       "(Vyl_DataType_t)562, context_0_tensor_0_quantizeParams, 2, context_0_tensor_0_dims, "
       "(Vyl_TensorMemType_t)0, context_0_tensor_0_clientBuf};",
       "Vyl_Tensor_t context_0_tensor_0 = {(Vyl_TensorVersion_t)1, .v1 = context_0_tensor_0_v1};",
       "VALIDATE(error, interface.tensorCreateContextTensor(context_0, &context_0_tensor_0));"},
      true);
  ASSERT_GE(source.size(), block.size());
  EXPECT_EQ(source.substr(source.size() - block.size()), block);
  EXPECT_EQ(dolvan_test::readFile("params.bin"), dolvan_test::bytesOf(tensor.bytes()));
  EXPECT_EQ(tensor.get().v1.id, 1u);  // the first id of the process, written after recording
}

TEST_F(TensorEntriesTest, NullTensorIsRefusedBeforeTheOutputIsOpened) {
  EXPECT_EQ(table().tensorCreateContextTensor(nullptr, nullptr), 7004u);
  EXPECT_EQ(table().tensorCreateGraphTensor(nullptr, nullptr), 7004u);
  EXPECT_EQ(logs(), (std::vector<std::string>{"Provided tensor ptr is NULL",
                                              "Provided tensor ptr is NULL"}));
  EXPECT_FALSE(dolvan_test::fileExists("dolvan_output.c"));
  EXPECT_FALSE(dolvan_test::fileExists("params.bin"));

  const Handle context = newContext();
  TestTensor tensor;
  ASSERT_EQ(table().tensorCreateContextTensor(contextHandle(context), &tensor.get()), 0u);
  EXPECT_TRUE(dolvan_test::fileExists("dolvan_output.c"));
  EXPECT_TRUE(dolvan_test::fileExists("params.bin"));
}

TEST_F(TensorEntriesTest, OutputThatCannotBeOpenedReturns4000) {
  ASSERT_EQ(mkdir("dolvan_output.c", 0755), 0);  // fopen of a directory fails
  const Handle context = newContext();
  TestTensor tensor;
  tensor.id(5);
  EXPECT_EQ(table().tensorCreateContextTensor(contextHandle(context), &tensor.get()), 4000u);
  EXPECT_EQ(tensor.get().v1.id, 5u);
  EXPECT_FALSE(dolvan_test::fileExists("params.bin"));
}

TEST_F(TensorEntriesTest, NamesCountPerContextAndPerGraph) {
  const Handle context = newContext();
  const Handle graph = newGraph(context, "g1");
  TestTensor a, b, c;
  ASSERT_EQ(table().tensorCreateContextTensor(contextHandle(context), &a.get()), 0u);
  ASSERT_EQ(table().tensorCreateContextTensor(contextHandle(context), &b.get()), 0u);
  ASSERT_EQ(table().tensorCreateGraphTensor(graphHandle(graph), &c.get()), 0u);
  const std::string text = dolvan_test::readFile("dolvan_output.c");
  EXPECT_NE(text.find("Vyl_Tensor_t context_0_tensor_0 = "), std::string::npos);
  EXPECT_NE(text.find("Vyl_Tensor_t context_0_tensor_1 = "), std::string::npos);
  const std::string graphCall =
      "   VALIDATE(error, interface.tensorCreateGraphTensor(context_0_g1, "
      "&context_0_g1_tensor_0));\n\n";
  ASSERT_GE(text.size(), graphCall.size());
  EXPECT_EQ(text.substr(text.size() - graphCall.size()), graphCall);
  // Ids 1, 2, 3 in registration order; the graph tensor is registered in its context.
  EXPECT_EQ(a.get().v1.id, 1u);
  EXPECT_EQ(b.get().v1.id, 2u);
  EXPECT_EQ(c.get().v1.id, 3u);
  const auto record = DolvanRecorder::getInstance().getContext(context);
  ASSERT_NE(record->getTensor(3), nullptr);
  EXPECT_EQ(record->getTensor(3)->varName, "context_0_g1_tensor_0");
}

TEST_F(TensorEntriesTest, RecordsTheIdThePassedAndHandsBackTheAssignedOne) {
  const Handle context = newContext();
  TestTensor tensor;
  tensor.id(77);
  ASSERT_EQ(table().tensorCreateContextTensor(contextHandle(context), &tensor.get()), 0u);
  EXPECT_NE(
      dolvan_test::readFile("dolvan_output.c").find("Vyl_TensorV1_t context_0_tensor_0_v1 = {77, "),
      std::string::npos);
  EXPECT_EQ(tensor.get().v1.id, 1u);
}

// Every recording failure: its code, nothing in either file, the client's tensor unchanged, no id
// registered, and the tensor name's number used up.
TEST_F(TensorEntriesTest, RecordingFailuresWriteNothingAndUseUpTheName) {
  const Handle context = newContext();
  openOutput();
  struct Case {
    const char* title;
    void (*shape)(TestTensor&);
    Vyl_ErrorHandle_t code;
  };
  const Case cases[] = {
      {"encoding", [](TestTensor& t) { t.v1().quantizeParams.quantizationEncoding = 6; }, 1000},
      {"memory type", [](TestTensor& t) { t.memType(1); }, 6004},
      {"data type", [](TestTensor& t) { t.dataType(0x0105); }, 7999},
      {"version", [](TestTensor& t) { t.get().version = 3; }, 1000},
  };
  for (const Case& c : cases) {
    TestTensor tensor;
    tensor.id(42).dims({2}).data(8);
    c.shape(tensor);
    const Vyl_Tensor_t before = tensor.get();
    EXPECT_EQ(table().tensorCreateContextTensor(contextHandle(context), &tensor.get()), c.code)
        << c.title;
    EXPECT_EQ(std::memcmp(&before, &tensor.get(), sizeof before), 0) << c.title;
    EXPECT_EQ(blocks(), "") << c.title;
    EXPECT_EQ(data(), "") << c.title;
  }
  EXPECT_EQ(DolvanRecorder::getInstance().getContext(context)->getTensor(1), nullptr);
  EXPECT_EQ(dolvan::nextTensorId.load(), 1u);

  TestTensor next;
  ASSERT_EQ(table().tensorCreateContextTensor(contextHandle(context), &next.get()), 0u);
  EXPECT_NE(blocks().find("Vyl_Tensor_t context_0_tensor_4 = "), std::string::npos);
}

TEST_F(TensorEntriesTest, FailedDataAppendReturns5999AndWritesNothing) {
  ASSERT_EQ(symlink("/dev/full", "params.bin"), 0);
  const Handle context = newContext();
  openOutput();
  TestTensor tensor;
  tensor.id(8).data(4);
  EXPECT_EQ(table().tensorCreateContextTensor(contextHandle(context), &tensor.get()), 5999u);
  EXPECT_EQ(tensor.get().v1.id, 8u);
  EXPECT_EQ(blocks(), "");
}

TEST_F(TensorEntriesTest, HandleChecks) {
  const Handle context = newContext();
  const Handle graph = newGraph(context, "g");
  const Handle freedContextGraph = newGraph(newContext(), "h");
  ASSERT_EQ(DolvanRecorder::getInstance().removeContext(
                DolvanRecorder::getInstance().getContextOfGraph(freedContextGraph)),
            1u);
  openOutput();
  const struct {
    const char* title;
    bool graphEntry;
    Handle handle;
    Vyl_ErrorHandle_t code;
    const char* message;
  } cases[] = {
      {"context 0", false, 0, 5002, "Provided context handle is NULL"},
      {"unknown context", false, context ^ 0x5A5A0000u, 5002,
       "No context associated with the provided handle"},
      {"a graph handle is no context", false, graph, 5002,
       "No context associated with the provided handle"},
      {"graph 0", true, 0, 6001, "Provided graph handle is NULL"},
      {"never handed out", true, graph ^ 0x5A5A0000u, 6001,
       "No graph associated with the provided handle"},
      {"graph of a freed context", true, freedContextGraph, 6001,
       "No graph associated with the provided handle"},
  };
  for (const auto& c : cases) {
    TestTensor tensor;
    const Vyl_ErrorHandle_t result =
        c.graphEntry ? table().tensorCreateGraphTensor(graphHandle(c.handle), &tensor.get())
                     : table().tensorCreateContextTensor(contextHandle(c.handle), &tensor.get());
    EXPECT_EQ(result, c.code) << c.title;
    EXPECT_EQ(logs(), std::vector<std::string>{c.message}) << c.title;
    EXPECT_EQ(tensor.get().v1.id, 0u) << c.title;
  }
  EXPECT_EQ(blocks(), "");
  // No name was taken by a refused handle.
  TestTensor tensor;
  ASSERT_EQ(table().tensorCreateGraphTensor(graphHandle(graph), &tensor.get()), 0u);
  EXPECT_NE(blocks().find("&context_0_g_tensor_0));"), std::string::npos);
}

// Registration after a wrapped id counter: refused before the block, so nothing is written and
// the tensor keeps its id; the taken id is used up, so the next attempt gets the next id.
TEST_F(TensorEntriesTest, RegistrationRefusalsKeepTheClientsId) {
  const Handle context = newContext();
  TestTensor first;
  first.name("dup");
  ASSERT_EQ(table().tensorCreateContextTensor(contextHandle(context), &first.get()), 0u);
  ASSERT_EQ(first.get().v1.id, 1u);
  const std::string before = blocks();
  logs();

  dolvan::nextTensorId = 1;  // as if the counter had wrapped
  TestTensor sameName;
  sameName.name("dup").id(9);
  EXPECT_EQ(table().tensorCreateContextTensor(contextHandle(context), &sameName.get()), 7003u);
  EXPECT_EQ(sameName.get().v1.id, 9u);
  EXPECT_EQ(blocks(), before);

  dolvan::nextTensorId = 1;
  TestTensor otherName;
  otherName.name("other").id(9);
  EXPECT_EQ(table().tensorCreateContextTensor(contextHandle(context), &otherName.get()), 7006u);
  EXPECT_EQ(otherName.get().v1.id, 9u);
  EXPECT_EQ(blocks(), before);
  EXPECT_EQ(logs(),
            (std::vector<std::string>{
                "Tensor with name dup already exists in the context.\n",
                "Tensor name hash collision occurred, tensor with name other must be renamed.\n"}));

  // The retry draws id 2, free: it lands under the next tensor name (the refused ones used up
  // their numbers).
  ASSERT_EQ(table().tensorCreateContextTensor(contextHandle(context), &otherName.get()), 0u);
  EXPECT_EQ(otherName.get().v1.id, 2u);
  EXPECT_NE(blocks().find("&context_0_tensor_3));"), std::string::npos) << blocks();
}

}  // namespace
