// What the graph replay tests build on the host's side: op configs with the arrays they point to,
// tensors with buffers of patterned bytes, and the mapping from the ids the host got for created
// tensors to the ids the test backend hands out for them in the replay (tests/replay/tensor_ids.h),
// so the expected trace carries the backend's ids wherever the host passed the id of a tensor it
// had created.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <vector>

#include "VylInterface.h"
#include "tests/core/core_test_support.h"
#include "tests/replay/trace_api.h"
#include "tests/replay/trace_line.h"

namespace dolvan_replay {

using TensorIds = std::map<std::uint32_t, std::uint32_t>;  // host id -> the backend's id

// `size` bytes that differ from byte to byte and with `seed`: tensor contents and binaries.
inline std::vector<std::uint8_t> pattern(std::size_t size, std::uint8_t seed) {
  std::vector<std::uint8_t> bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(seed + i * 7u);
  return bytes;
}

// A copy of `tensor` whose client buffer is `bytes` (an execute's frame or result).
inline Vyl_Tensor_t withBuffer(const Vyl_Tensor_t& tensor, std::vector<std::uint8_t>& bytes) {
  Vyl_Tensor_t copy = tensor;
  copy.v1.clientBuf.data = bytes.data();
  copy.v1.clientBuf.dataSize = static_cast<std::uint32_t>(bytes.size());
  return copy;
}

// `tensor` with its id replaced by the backend's id when the host had it from a created tensor.
inline Vyl_Tensor_t withIds(Vyl_Tensor_t tensor, const TensorIds& ids) {
  const auto it = ids.find(tensor.v1.id);  // the id lies at the same place in both versions
  if (it != ids.end()) tensor.v1.id = it->second;
  return tensor;
}

// An op config with the arrays it points to. `replayedWith` gives the op as the backend must see
// it: every id the host had from a created tensor replaced by the backend's id for that tensor.
class Op {
 public:
  explicit Op(const char* name, const char* type = "Custom") {
    op_.version = VYL_OPCONFIG_VERSION_1;
    op_.v1.name = name;
    op_.v1.packageName = "vyl.aisw";
    op_.v1.typeName = type;
  }
  Op& scalar(const char* name, std::uint32_t dataType,
             const std::function<void(Vyl_Scalar_t&)>& set) {
    Vyl_Param_t p{};
    p.paramType = VYL_PARAMTYPE_SCALAR;
    p.name = name;
    p.scalarParam.dataType = dataType;
    set(p.scalarParam);
    params_.push_back(p);
    return *this;
  }
  // A uint32 scalar parameter.
  Op& scalar(const char* name, std::uint32_t value) {
    return scalar(name, VYL_DATATYPE_UINT_32, [value](Vyl_Scalar_t& s) { s.uint32Value = value; });
  }
  Op& tensorParam(const char* name, const Vyl_Tensor_t& tensor) {
    Vyl_Param_t p{};
    p.paramType = VYL_PARAMTYPE_TENSOR;
    p.name = name;
    p.tensorParam = tensor;
    params_.push_back(p);
    return *this;
  }
  Op& input(const Vyl_Tensor_t& tensor) { return inputs_.push_back(tensor), *this; }
  Op& output(const Vyl_Tensor_t& tensor) { return outputs_.push_back(tensor), *this; }

  // The op as the host passes it.
  const Vyl_OpConfig_t& get() { return bind(op_, params_, inputs_, outputs_); }
  // The op as the backend sees it in the replay; valid until the next call.
  const Vyl_OpConfig_t& replayedWith(const TensorIds& ids) {
    replayed_ = op_;
    replayedParams_ = params_;
    for (Vyl_Param_t& p : replayedParams_) {
      if (p.paramType == VYL_PARAMTYPE_TENSOR) p.tensorParam = withIds(p.tensorParam, ids);
    }
    replayedInputs_.clear();
    for (const Vyl_Tensor_t& t : inputs_) replayedInputs_.push_back(withIds(t, ids));
    replayedOutputs_.clear();
    for (const Vyl_Tensor_t& t : outputs_) replayedOutputs_.push_back(withIds(t, ids));
    return bind(replayed_, replayedParams_, replayedInputs_, replayedOutputs_);
  }

 private:
  template <typename T>
  static T* dataOrNull(std::vector<T>& v) {
    return v.empty() ? nullptr : v.data();
  }
  static const Vyl_OpConfig_t& bind(Vyl_OpConfig_t& op, std::vector<Vyl_Param_t>& params,
                                    std::vector<Vyl_Tensor_t>& inputs,
                                    std::vector<Vyl_Tensor_t>& outputs) {
    op.v1.numOfParams = static_cast<std::uint32_t>(params.size());
    op.v1.params = dataOrNull(params);
    op.v1.numOfInputs = static_cast<std::uint32_t>(inputs.size());
    op.v1.inputTensors = dataOrNull(inputs);
    op.v1.numOfOutputs = static_cast<std::uint32_t>(outputs.size());
    op.v1.outputTensors = dataOrNull(outputs);
    return op;
  }

  Vyl_OpConfig_t op_{};
  Vyl_OpConfig_t replayed_{};
  std::vector<Vyl_Param_t> params_, replayedParams_;
  std::vector<Vyl_Tensor_t> inputs_, outputs_, replayedInputs_, replayedOutputs_;
};

// graphExecute through the interface table with the host's tensor arrays, no profile and no
// signal; returns its error code.
inline Vyl_ErrorHandle_t executeThroughTable(Vyl_GraphHandle_t graph,
                                             std::vector<Vyl_Tensor_t>& inputs,
                                             std::vector<Vyl_Tensor_t>& outputs) {
  return dolvan_test::table().graphExecute(
      graph, inputs.data(), static_cast<std::uint32_t>(inputs.size()), outputs.data(),
      static_cast<std::uint32_t>(outputs.size()), nullptr, nullptr);
}

// The arguments of graphExecute as the backend sees them (after the member's own `graphExecute`
// line): the host's tensors with the backend's ids, no profile and no signal.
inline void appendExecuteArgs(TraceLine& l, Vyl_GraphHandle_t graph,
                              std::vector<Vyl_Tensor_t> inputs, std::vector<Vyl_Tensor_t> outputs,
                              const TensorIds& ids) {
  for (Vyl_Tensor_t& t : inputs) t = withIds(t, ids);
  for (Vyl_Tensor_t& t : outputs) t = withIds(t, ids);
  // With a count of 0 the program passes its empty array, whatever pointer the host passed.
  const Vyl_Tensor_t noTensor{};
  l.handle("graph", graph);
  appendTensorArray(l, "inputs", inputs.empty() ? &noTensor : inputs.data(),
                    static_cast<std::uint32_t>(inputs.size()));
  l.u32("numInputs", static_cast<std::uint32_t>(inputs.size()));
  appendTensorArray(l, "outputs", outputs.empty() ? &noTensor : outputs.data(),
                    static_cast<std::uint32_t>(outputs.size()));
  l.u32("numOutputs", static_cast<std::uint32_t>(outputs.size()))
      .handle("profile", nullptr)
      .handle("signal", nullptr);
}

}  // namespace dolvan_replay
