// TracingHost: a host that calls the library through its interface table and, for every call that
// succeeds, notes the line the test backend must trace when the recording is replayed. A call
// that fails notes nothing: its block never reaches the program. Each call returns the library's
// answer, so a test can fail a call (a refused argument, a full disk), retry it and go on, and the
// lines noted are still exactly what the replay must show.
//
// Tensor ids: the n-th tensor that a successful create registers is the test backend's n-th
// tensor in the replay (tests/replay/tensor_ids.h); ops and executes in a graph are noted with the
// backend's ids wherever the host passed the id of a tensor it had created.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "VylInterface.h"
#include "tests/core/core_test_support.h"
#include "tests/recorders/context_test_fixture.h"
#include "tests/recorders/device_profile_test_fixture.h"
#include "tests/recorders/graph_test_fixture.h"
#include "tests/recorders/tensor_test_support.h"
#include "tests/replay/context_trace.h"
#include "tests/replay/device_profile_trace.h"
#include "tests/replay/graph_trace.h"
#include "tests/replay/op_builder.h"
#include "tests/replay/tensor_ids.h"
#include "tests/replay/trace_api.h"
#include "tests/replay/trace_line.h"

namespace dolvan_replay {

class TracingHost {
 public:
  // 0, and 4950 for a recorded query: the answers of a call that was recorded.
  static bool succeeded(Vyl_ErrorHandle_t result) { return result == 0 || result == 4950; }

  TracingHost(HandleNames& names, std::vector<std::string>& expected)
      : names_(names), expected_(expected) {}

  Vyl_ErrorHandle_t backendCreate(Vyl_BackendHandle_t* backend) {
    const Vyl_ErrorHandle_t r = api().backendCreate(nullptr, nullptr, backend);
    if (r != 0) return r;
    const VylBackend_Config_t* const none[] = {nullptr};
    TraceLine l = line("backendCreate");
    l.handle("logger", nullptr);  // the program's own log handle
    appendBackendConfigs(l, "config", none);
    return note(l.createdHandle("*backend", *backend));
  }

  // Without a graph the op's ids are passed as the host's numbers.
  Vyl_ErrorHandle_t backendValidateOpConfig(Vyl_BackendHandle_t backend, Op& op) {
    const Vyl_ErrorHandle_t r = api().backendValidateOpConfig(backend, op.get());
    if (r != 0) return r;
    TraceLine l = line("backendValidateOpConfig");
    l.handle("backend", backend);
    appendOpConfig(l, "opConfig", op.get());
    return note(l);
  }

  Vyl_ErrorHandle_t backendFree(Vyl_BackendHandle_t backend) {
    const Vyl_ErrorHandle_t r = api().backendFree(backend);
    if (r != 0) return r;
    return note(line("backendFree").handle("backend", backend));
  }

  Vyl_ErrorHandle_t deviceCreate(Vyl_DeviceHandle_t* device) {
    const Vyl_ErrorHandle_t r = api().deviceCreate(nullptr, nullptr, device);
    if (r != 0) return r;
    const VylDevice_Config_t* const none[] = {nullptr};
    TraceLine l = line("deviceCreate");
    l.handle("logger", nullptr);
    appendDeviceConfigs(l, "config", none);
    return note(l.createdHandle("*device", *device));
  }

  Vyl_ErrorHandle_t deviceFree(Vyl_DeviceHandle_t device) {
    const Vyl_ErrorHandle_t r = api().deviceFree(device);
    if (r != 0) return r;
    return note(line("deviceFree").handle("device", device));
  }

  Vyl_ErrorHandle_t profileCreate(Vyl_BackendHandle_t backend, std::uint32_t level,
                                  Vyl_ProfileHandle_t* profile) {
    const Vyl_ErrorHandle_t r = api().profileCreate(backend, level, profile);
    if (r != 0) return r;
    return note(line("profileCreate")
                    .handle("backend", backend)
                    .u32("level", level)
                    .createdHandle("*profile", *profile));
  }

  Vyl_ErrorHandle_t profileFree(Vyl_ProfileHandle_t profile) {
    const Vyl_ErrorHandle_t r = api().profileFree(profile);
    if (r != 0) return r;
    return note(line("profileFree").handle("profile", profile));
  }

  Vyl_ErrorHandle_t contextCreate(Vyl_BackendHandle_t backend, Vyl_DeviceHandle_t device,
                                  dolvan_test::ContextConfigs& configs,
                                  Vyl_ContextHandle_t* context) {
    const Vyl_ErrorHandle_t r = api().contextCreate(backend, device, configs.get(), context);
    if (r != 0) return r;
    TraceLine l = line("contextCreate");
    l.handle("backend", backend).handle("device", device);
    appendContextConfigs(l, "config", configs.get());
    return note(l.createdHandle("*context", *context));
  }

  Vyl_ErrorHandle_t contextGetBinarySize(Vyl_ContextHandle_t context) {
    Vyl_ContextBinarySize_t size = 0;
    const Vyl_ErrorHandle_t r = api().contextGetBinarySize(context, &size);
    if (r != 4950) return r;
    sized_.insert(context);  // later fetches pass the backend's answer
    return note(line("contextGetBinarySize")
                    .handle("context", context)
                    .u64("*binaryBufferSize", kTestContextBinarySize),
                r);
  }

  Vyl_ErrorHandle_t contextGetBinary(Vyl_ContextHandle_t context, std::uint64_t size) {
    std::vector<std::uint8_t> buffer(size);
    Vyl_ContextBinarySize_t written = 0;
    const Vyl_ErrorHandle_t r = api().contextGetBinary(context, buffer.data(), size, &written);
    if (r != 4950) return r;
    const std::uint64_t replayed = sized_.count(context) != 0 ? kTestContextBinarySize : size;
    return note(line("contextGetBinary")
                    .handle("context", context)
                    .pointer("binaryBuffer", &written)
                    .u64("binaryBufferSize", replayed)
                    .u64("*writtenBufferSize", replayed),
                r);
  }

  Vyl_ErrorHandle_t contextCreateFromBinary(Vyl_BackendHandle_t backend, Vyl_DeviceHandle_t device,
                                            const std::string& binary, Vyl_ContextHandle_t* context,
                                            Vyl_ProfileHandle_t profile) {
    const Vyl_ErrorHandle_t r = api().contextCreateFromBinary(
        backend, device, nullptr, binary.data(), binary.size(), context, profile);
    if (r != 0) return r;
    const VylContext_Config_t* const none[] = {nullptr};
    TraceLine l = line("contextCreateFromBinary");
    l.handle("backend", backend).handle("device", device);
    appendContextConfigs(l, "config", none);
    l.bytes("binaryBuffer", binary.data(), binary.size()).u64("binaryBufferSize", binary.size());
    return note(l.createdHandle("*context", *context).handle("profile", profile));
  }

  Vyl_ErrorHandle_t contextFree(Vyl_ContextHandle_t context, Vyl_ProfileHandle_t profile) {
    const Vyl_ErrorHandle_t r = api().contextFree(context, profile);
    if (r != 0) return r;
    return note(line("contextFree").handle("context", context).handle("profile", profile));
  }

  Vyl_ErrorHandle_t graphCreate(Vyl_ContextHandle_t context, const char* name,
                                dolvan_test::GraphConfigs& configs, Vyl_GraphHandle_t* graph) {
    const Vyl_ErrorHandle_t r = api().graphCreate(context, name, configs.get(), graph);
    if (r != 0) return r;
    TraceLine l = line("graphCreate");
    l.handle("context", context).str("graphName", name);
    appendGraphConfigs(l, "config", configs.get());
    return note(l.createdHandle("*graph", *graph));
  }

  Vyl_ErrorHandle_t graphCreateSubgraph(Vyl_GraphHandle_t parent, const char* name,
                                        Vyl_GraphHandle_t* subgraph) {
    const Vyl_ErrorHandle_t r = api().graphCreateSubgraph(parent, name, subgraph);
    if (r != 0) return r;
    return note(line("graphCreateSubgraph")
                    .handle("graph", parent)
                    .str("graphName", name)
                    .createdHandle("*subgraph", *subgraph));
  }

  // `firstMet`: the graph is new to the host here (a graph of a context made from a binary), so
  // the backend hands out a new handle for it.
  Vyl_ErrorHandle_t graphRetrieve(Vyl_ContextHandle_t context, const char* name,
                                  Vyl_GraphHandle_t* graph, bool firstMet) {
    const Vyl_ErrorHandle_t r = api().graphRetrieve(context, name, graph);
    if (r != 0) return r;
    TraceLine l = line("graphRetrieve");
    l.handle("context", context).str("graphName", name);
    return note(firstMet ? l.createdHandle("*graph", *graph) : l.handle("*graph", *graph));
  }

  Vyl_ErrorHandle_t graphFinalize(Vyl_GraphHandle_t graph, Vyl_ProfileHandle_t profile) {
    const Vyl_ErrorHandle_t r = api().graphFinalize(graph, profile, nullptr);
    if (r != 0) return r;
    return note(line("graphFinalize")
                    .handle("graph", graph)
                    .handle("profile", profile)
                    .handle("signal", nullptr));
  }

  // A context tensor (graph null) or a graph tensor (context null).
  Vyl_ErrorHandle_t tensorCreate(dolvan_test::TestTensor& tensor, Vyl_ContextHandle_t context,
                                 Vyl_GraphHandle_t graph) {
    const Vyl_Tensor_t passed = tensor.get();
    const Vyl_ErrorHandle_t r = context != nullptr
                                    ? api().tensorCreateContextTensor(context, &tensor.get())
                                    : api().tensorCreateGraphTensor(graph, &tensor.get());
    if (r != 0) return r;
    TraceLine l =
        line(context != nullptr ? "tensorCreateContextTensor" : "tensorCreateGraphTensor");
    if (context != nullptr) {
      l.handle("context", context);
    } else {
      l.handle("graph", graph);
    }
    appendTensor(l, "tensor", &passed);
    ids_[tensor.get().v1.id] = testTensorId(++createdTensors_);
    return note(l);
  }

  Vyl_ErrorHandle_t graphAddNode(Vyl_GraphHandle_t graph, Op& op) {
    const Vyl_ErrorHandle_t r = api().graphAddNode(graph, op.get());
    if (r != 0) return r;
    TraceLine l = line("graphAddNode");
    l.handle("graph", graph);
    appendOpConfig(l, "opConfig", op.replayedWith(ids_));
    return note(l);
  }

  Vyl_ErrorHandle_t graphExecute(Vyl_GraphHandle_t graph, std::vector<Vyl_Tensor_t> inputs,
                                 std::vector<Vyl_Tensor_t> outputs) {
    const Vyl_ErrorHandle_t r = executeThroughTable(graph, inputs, outputs);
    if (r != 0) return r;
    TraceLine l = line("graphExecute");
    appendExecuteArgs(l, graph, inputs, outputs, ids_);
    return note(l);
  }

 private:
  static const VYL_INTERFACE_VER_TYPE& api() { return dolvan_test::table(); }
  TraceLine line(const char* member) { return TraceLine(names_, member); }
  Vyl_ErrorHandle_t note(const TraceLine& l, Vyl_ErrorHandle_t result = 0) {
    expected_.push_back(l);
    return result;
  }

  HandleNames& names_;
  std::vector<std::string>& expected_;
  TensorIds ids_;
  std::uint32_t createdTensors_ = 0;
  std::set<Vyl_ContextHandle_t> sized_;
};

}  // namespace dolvan_replay
