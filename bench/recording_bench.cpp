// Recorded calls, made through the interface table as a host makes them: each iteration is one
// whole call (lock, output check, handle checks, block composition, commit with its writes and
// flushes), so the time per iteration is what a host pays per call. The output files live in the
// scratch working directory and are rotated (timer paused) before they grow large.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <vector>

#include "VylInterface.h"
#include "bench/bench_support.h"

namespace {

using dolvan_bench::AllocationScope;
using dolvan_bench::api;
using dolvan_bench::RotationPolicy;
using dolvan_bench::RssScope;

constexpr std::int32_t kAppWrite = 0;
constexpr std::int32_t kAppRead = 1;
constexpr std::int32_t kNative = 3;
constexpr std::int32_t kStatic = 4;

// A version-1 tensor and the arrays it points to (float data unless told otherwise; undefined
// quantization). Not copyable: the record points into the arrays.
class BenchTensor {
 public:
  BenchTensor(const char* name, std::int32_t type, std::initializer_list<std::uint32_t> dims)
      : dims_(dims) {
    tensor_.version = VYL_TENSOR_VERSION_1;
    Vyl_TensorV1_t& v = tensor_.v1;
    v.name = name;
    v.type = type;
    v.dataType = VYL_DATATYPE_FLOAT_32;
    v.quantizeParams.encodingDefinition = VYL_DEFINITION_UNDEFINED;
    v.quantizeParams.quantizationEncoding = VYL_QUANTIZATION_ENCODING_UNDEFINED;
    v.rank = static_cast<std::uint32_t>(dims_.size());
    v.dimensions = dims_.data();
    v.memType = VYL_TENSORMEMTYPE_CLIENT_BUFFER;
  }
  BenchTensor(const BenchTensor&) = delete;
  BenchTensor& operator=(const BenchTensor&) = delete;

  // `bytes` bytes of a pattern (every page touched, so the memory is resident before timing).
  BenchTensor& withData(std::size_t bytes) {
    data_.resize(bytes);
    for (std::size_t i = 0; i < bytes; ++i) data_[i] = static_cast<std::uint8_t>(i * 31u + 7u);
    tensor_.v1.clientBuf.data = data_.data();
    tensor_.v1.clientBuf.dataSize = static_cast<std::uint32_t>(bytes);
    return *this;
  }
  BenchTensor& dataType(Vyl_DataType_t type) { return tensor_.v1.dataType = type, *this; }

  Vyl_Tensor_t& get() { return tensor_; }
  // The record as a node or an execute names it: same id, name and shape, with or without the
  // client buffer.
  Vyl_Tensor_t reference(bool withBuffer) const {
    Vyl_Tensor_t copy = tensor_;
    if (!withBuffer) copy.v1.clientBuf = Vyl_ClientBuffer_t{nullptr, 0};
    return copy;
  }

 private:
  Vyl_Tensor_t tensor_{};
  std::vector<std::uint32_t> dims_;
  std::vector<std::uint8_t> data_;
};

// The setup calls are recorded like any other; a failure ends the benchmark with a message.
bool setupOk(benchmark::State& state, Vyl_ErrorHandle_t result, const char* what) {
  if (result == 0) return true;
  const std::string message = std::string(what) + " failed with " + std::to_string(result);
  state.SkipWithError(message.c_str());
  return false;
}

bool newContext(benchmark::State& state, Vyl_ContextHandle_t& context) {
  return setupOk(state, api().contextCreate(nullptr, nullptr, nullptr, &context), "contextCreate");
}

bool newGraph(benchmark::State& state, Vyl_ContextHandle_t context, const char* name,
              Vyl_GraphHandle_t& graph) {
  return setupOk(state, api().graphCreate(context, name, nullptr, &graph), "graphCreate");
}

// ---------------------------------------------------------------------------------------------
// tensorCreateContextTensor with data: the block's one data run references the client buffer.

void BM_TensorCreateContextTensor(benchmark::State& state) {
  const auto bytes = static_cast<std::size_t>(state.range(0));
  Vyl_ContextHandle_t context = nullptr;
  if (!newContext(state, context)) return;
  BenchTensor weights("encoder.weight", kStatic, {static_cast<std::uint32_t>(bytes / 4)});
  weights.withData(bytes);

  RotationPolicy rotation;
  rotation.begin();
  Vyl_Tensor_t warmUp = weights.get();
  if (!setupOk(state, api().tensorCreateContextTensor(context, &warmUp), "warm-up call")) return;
  rotation.start(state);

  // The client buffer and the warm-up are resident now: what the peak gains from here on is what
  // the recorder itself holds during a call or keeps after it.
  const RssScope rss;
  const AllocationScope allocations;
  for (auto _ : state) {
    Vyl_Tensor_t tensor = weights.get();
    if (api().tensorCreateContextTensor(context, &tensor) != 0) {
      state.SkipWithError("tensorCreateContextTensor failed");
      break;
    }
    rotation.afterCall(state);
  }
  allocations.publish(state);
  rss.publish(state);
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes));
}
BENCHMARK(BM_TensorCreateContextTensor)
    ->Arg(1 << 10)
    ->Arg(1 << 20)
    ->Arg(64 << 20)
    ->Unit(benchmark::kMicrosecond);

// ---------------------------------------------------------------------------------------------
// graphAddNode: a convolution with a tensor parameter (8 bytes of data), four scalar parameters
// of different types, three inputs (one graph tensor, two context tensors) and one output. The
// inputs name their tensors by id, without client buffers.

void BM_GraphAddNode(benchmark::State& state) {
  Vyl_ContextHandle_t context = nullptr;
  Vyl_GraphHandle_t graph = nullptr;
  if (!newContext(state, context) || !newGraph(state, context, "bench net", graph)) return;

  BenchTensor input("input", kAppWrite, {1, 3, 32, 32});
  BenchTensor weights("conv1.weight", kStatic, {16, 3, 3, 3});
  weights.withData(16 * 27 * 4);
  BenchTensor bias("conv1.bias", kStatic, {16});
  bias.withData(16 * 4);
  BenchTensor output("conv1.out", kNative, {1, 16, 30, 30});
  if (!setupOk(state, api().tensorCreateGraphTensor(graph, &input.get()), "input tensor") ||
      !setupOk(state, api().tensorCreateContextTensor(context, &weights.get()), "weights") ||
      !setupOk(state, api().tensorCreateContextTensor(context, &bias.get()), "bias") ||
      !setupOk(state, api().tensorCreateGraphTensor(graph, &output.get()), "output tensor")) {
    return;
  }

  BenchTensor stride("stride", kStatic, {2});
  stride.dataType(VYL_DATATYPE_UINT_32).withData(8);
  std::vector<Vyl_Param_t> params(5);
  params[0].paramType = VYL_PARAMTYPE_TENSOR;
  params[0].name = "stride";
  params[0].tensorParam = stride.reference(true);
  const auto scalar = [](Vyl_Param_t& p, const char* name, Vyl_DataType_t type) {
    p.paramType = VYL_PARAMTYPE_SCALAR;
    p.name = name;
    p.scalarParam.dataType = type;
    return &p.scalarParam;
  };
  scalar(params[1], "group", VYL_DATATYPE_UINT_32)->uint32Value = 1;
  scalar(params[2], "pad_amount", VYL_DATATYPE_INT_16)->int16Value = -1;
  scalar(params[3], "use_bias", VYL_DATATYPE_BOOL_8)->bool8Value = 1;
  scalar(params[4], "alpha", VYL_DATATYPE_FLOAT_32)->floatValue = 0.1f;
  std::vector<Vyl_Tensor_t> inputs = {input.reference(false), weights.reference(false),
                                      bias.reference(false)};
  std::vector<Vyl_Tensor_t> outputs = {output.reference(false)};
  Vyl_OpConfig_t op{};
  op.version = VYL_OPCONFIG_VERSION_1;
  op.v1.name = "conv1";
  op.v1.packageName = "vyl.aisw";
  op.v1.typeName = "Conv2d";
  op.v1.numOfParams = static_cast<std::uint32_t>(params.size());
  op.v1.params = params.data();
  op.v1.numOfInputs = static_cast<std::uint32_t>(inputs.size());
  op.v1.inputTensors = inputs.data();
  op.v1.numOfOutputs = static_cast<std::uint32_t>(outputs.size());
  op.v1.outputTensors = outputs.data();

  RotationPolicy rotation;
  rotation.begin();
  if (!setupOk(state, api().graphAddNode(graph, op), "warm-up call")) return;
  rotation.start(state);

  const RssScope rss;
  const AllocationScope allocations;
  for (auto _ : state) {
    if (api().graphAddNode(graph, op) != 0) {
      state.SkipWithError("graphAddNode failed");
      break;
    }
    rotation.afterCall(state);
  }
  allocations.publish(state);
  rss.publish(state);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_GraphAddNode)->Unit(benchmark::kMicrosecond);

// ---------------------------------------------------------------------------------------------
// graphExecute: two inputs and one output, each carrying `range(0)` bytes of client data (all
// three reach the data file). Bytes processed count the three buffers.

void BM_GraphExecute(benchmark::State& state) {
  const auto bytes = static_cast<std::size_t>(state.range(0));
  const auto elements = static_cast<std::uint32_t>(bytes / 4);
  Vyl_ContextHandle_t context = nullptr;
  Vyl_GraphHandle_t graph = nullptr;
  if (!newContext(state, context) || !newGraph(state, context, "bench exec", graph)) return;

  BenchTensor left("left", kAppWrite, {1, elements});
  BenchTensor right("right", kAppWrite, {1, elements});
  BenchTensor sum("sum", kAppRead, {1, elements});
  if (!setupOk(state, api().tensorCreateGraphTensor(graph, &left.get()), "left tensor") ||
      !setupOk(state, api().tensorCreateGraphTensor(graph, &right.get()), "right tensor") ||
      !setupOk(state, api().tensorCreateGraphTensor(graph, &sum.get()), "sum tensor")) {
    return;
  }
  std::vector<Vyl_Tensor_t> nodeInputs = {left.reference(false), right.reference(false)};
  std::vector<Vyl_Tensor_t> nodeOutputs = {sum.reference(false)};
  Vyl_OpConfig_t op{};
  op.version = VYL_OPCONFIG_VERSION_1;
  op.v1.name = "add";
  op.v1.packageName = "vyl.aisw";
  op.v1.typeName = "ElementWiseAdd";
  op.v1.numOfInputs = 2;
  op.v1.inputTensors = nodeInputs.data();
  op.v1.numOfOutputs = 1;
  op.v1.outputTensors = nodeOutputs.data();
  if (!setupOk(state, api().graphAddNode(graph, op), "graphAddNode") ||
      !setupOk(state, api().graphFinalize(graph, nullptr, nullptr), "graphFinalize")) {
    return;
  }

  left.withData(bytes);
  right.withData(bytes);
  sum.withData(bytes);
  const Vyl_Tensor_t inputs[] = {left.reference(true), right.reference(true)};
  Vyl_Tensor_t outputs[] = {sum.reference(true)};

  RotationPolicy rotation;
  rotation.begin();
  if (!setupOk(state, api().graphExecute(graph, inputs, 2, outputs, 1, nullptr, nullptr),
               "warm-up call")) {
    return;
  }
  rotation.start(state);

  const RssScope rss;
  const AllocationScope allocations;
  for (auto _ : state) {
    if (api().graphExecute(graph, inputs, 2, outputs, 1, nullptr, nullptr) != 0) {
      state.SkipWithError("graphExecute failed");
      break;
    }
    rotation.afterCall(state);
  }
  allocations.publish(state);
  rss.publish(state);
  state.SetBytesProcessed(state.iterations() * 3 * static_cast<std::int64_t>(bytes));
}
BENCHMARK(BM_GraphExecute)->Arg(4 << 10)->Arg(1 << 20)->Unit(benchmark::kMicrosecond);

// ---------------------------------------------------------------------------------------------
// Baseline: what one flushed append of a block's size costs on its own (fwrite into a buffered
// stream, then fflush, into a file of the same directory). A text-only commit cannot cost less;
// a commit with data does this once per file.

void BM_Baseline_FwriteFlush(benchmark::State& state) {
  const auto bytes = static_cast<std::size_t>(state.range(0));
  const std::string block(bytes, 'x');
  FILE* file = std::fopen("baseline.c", "wb");
  if (file == nullptr) {
    state.SkipWithError("cannot open baseline.c");
    return;
  }
  std::uint64_t written = 0;
  for (auto _ : state) {
    if (std::fwrite(block.data(), 1, block.size(), file) != block.size() ||
        std::fflush(file) != 0) {
      state.SkipWithError("baseline write failed");
      break;
    }
    written += bytes;
    if (written >= (64ull << 20)) {  // keep the file small, as the rotation does
      state.PauseTiming();
      if (ftruncate(fileno(file), 0) != 0) state.SkipWithError("cannot truncate baseline.c");
      std::rewind(file);
      written = 0;
      state.ResumeTiming();
    }
  }
  std::fclose(file);
  std::remove("baseline.c");
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes));
}
BENCHMARK(BM_Baseline_FwriteFlush)->Arg(1 << 10)->Arg(4 << 10)->Unit(benchmark::kMicrosecond);

}  // namespace
