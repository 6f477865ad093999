// The records behind the API handles that the recording hands out: contexts (with their graphs and
// tensor names), graphs, devices, profiles and the generated names of tensors.
//
// A record holds what later recordings need to write: above all the variable name under which the
// generated program holds the object. Records are owned through shared pointers by the recorder's
// registries (contexts, devices, profiles) and by each context's graph registry (its graphs); a
// graph refers to its context by a plain pointer, which stays valid because a context's
// destruction releases its graphs.
//
// Nothing here locks except the graph registry of a context: every other field is read and changed
// only by a recorded call, which holds the recorder's call lock (DolvanRecorder::lockForCall).
// Graph variables and tensor names are claimed through DolvanRecorder::claimName, so no other
// declaration of the generated program holds them.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "VylInterface.h"
#include "log/handle_registry.h"

namespace dolvan {

class DolvanContext;

// API handles are opaque pointer types; inside the library a handle is the pointer's integer value.
template <typename ApiHandle>
Handle handleValue(ApiHandle handle) {
  return static_cast<Handle>(reinterpret_cast<std::uintptr_t>(handle));
}
template <typename ApiHandle>
ApiHandle toApiHandle(Handle handle) {
  return reinterpret_cast<ApiHandle>(static_cast<std::uintptr_t>(handle));
}

// The process-wide tensor id counter: starts at 1, shared by all contexts, never reset. The one
// atomic counter of the library, so two tensors registered at once always get different ids.
extern std::atomic<std::uint32_t> nextTensorId;

// The generated variable name of one tensor.
struct DolvanTensor {
  explicit DolvanTensor(std::string name) : varName(std::move(name)) {}
  std::string varName;
};

struct DolvanDevice {
  explicit DolvanDevice(std::string name) : varName(std::move(name)) {}
  std::string varName;  // device_0, device_1 ...
};

struct DolvanProfile {
  explicit DolvanProfile(std::string name) : varName(std::move(name)) {}
  std::string varName;  // profile_0, profile_1 ...
};

class DolvanGraph {
 public:
  // `owner` is not owned: the context outlives its graphs. `key` is "<context var>_" +
  // toIdentifier(graph name), the name the graph entries test and look graphs up by; `varName` is
  // the variable the generated program declares for the handle, the key itself unless another
  // declaration held that name already (DolvanContext::addGraph claims it). The three-argument
  // form makes a graph whose variable is its key.
  DolvanGraph(DolvanContext* owner, std::string key, std::string varName, std::string graphName);
  DolvanGraph(DolvanContext* owner, std::string varName, std::string graphName);
  ~DolvanGraph();
  DolvanGraph(const DolvanGraph&) = delete;
  DolvanGraph& operator=(const DolvanGraph&) = delete;

  // True for as long as this record lives (its context is not freed), false after: a flag that a
  // holder of the pointer reads without the call lock (a thread's PreparedNode, which reads a
  // host's op config before the lock only for a graph that is still recorded).
  std::shared_ptr<const std::atomic<bool>> liveness() const { return live_; }

  // A new tensor name "<graph var>_tensor_<n>", n counting from 0 in this graph, claimed like the
  // context's (DolvanContext::newTensorName): the number is used up whatever follows, the name is
  // kept only by addTensorName.
  std::string newTensorName();
  // Keeps a name from newTensorName for good (once its tensor's block is written). The returned
  // pointer stays valid as long as the graph (and so its context) lives.
  DolvanTensor* addTensorName(std::string name);
  // Both at once.
  DolvanTensor* createTensorName() { return addTensorName(newTensorName()); }
  // Registers the tensor in the owning context (graph tensors share the context's ids and names).
  Vyl_ErrorHandle_t registerTensor(Vyl_Tensor_t& tensor, DolvanTensor* name);
  // The owning context's refuseTakenId.
  Vyl_ErrorHandle_t refuseTakenId(const Vyl_Tensor_t& tensor);
  // The name registered in the owning context under `id`, or null.
  DolvanTensor* getTensor(std::uint32_t id) const;

  DolvanContext* getOwner() const { return owner_; }
  const std::string& getKey() const { return key_; }
  const std::string& getVarName() const { return varName_; }
  const std::string& getGraphName() const { return graphName_; }
  bool isHandleDeclared() const { return handleDeclared; }

  // Number of graphExecute blocks composed for this graph (the graph recorders advance it).
  std::uint32_t executeCounter = 0;
  // Set once the graph's handle variable has been declared in a block of the generated source.
  bool handleDeclared = false;

 private:
  DolvanContext* owner_;
  std::shared_ptr<std::atomic<bool>> live_;
  std::string key_;        // the graph key: "<context var>_" + toIdentifier(graph name)
  std::string varName_;    // the declared variable: the key, or a name derived from it
  std::string graphName_;  // as the client gave it
  std::deque<DolvanTensor> tensorNames_;  // deque: element addresses never change
  std::uint32_t tensorCounter_ = 0;
};

class DolvanContext {
 public:
  explicit DolvanContext(std::string varName);
  DolvanContext(const DolvanContext&) = delete;
  DolvanContext& operator=(const DolvanContext&) = delete;

  // A new graph of this context keyed "<context var>_" + toIdentifier(graphName), not yet
  // registered. Its variable is DolvanRecorder::claimName(key): the key itself, unless the program
  // already declares that name (a context tensor "<context var>_tensor_0", a graph named after
  // another's role word), then a name derived from it. The graph entries record the graph's block
  // first and register it only once the block is written, so a failed creation leaves nothing.
  std::shared_ptr<DolvanGraph> newGraph(const std::string& graphName);
  // Registers a graph made by newGraph and enters its key in getGraphVarNames() (no duplicate
  // test here: the graph entries make it). Returns the graph handle, or 0 when no record could be
  // registered.
  Handle addGraph(std::shared_ptr<DolvanGraph> graph);
  // Both at once.
  Handle addGraph(const std::string& graphName) { return addGraph(newGraph(graphName)); }
  std::shared_ptr<DolvanGraph> getGraph(Handle graph) const;
  // The handle of the graph whose key equals `key` exactly, or nullObjectHandle (never 0) when
  // none does; getGraph of that finds nothing.
  Handle getGraphHandleByName(const std::string& key) const;
  // The keys of the context's graphs (for the duplicate test); a graph's variable may differ
  // from its key (see addGraph).
  const std::set<std::string>& getGraphVarNames() const { return graphVarNames_; }

  // A new tensor name "<context var>_tensor_<n>", n counting from 0 in this context, claimed
  // through DolvanRecorder::claimName (so derived from that when the program already declares
  // it). The number is used up whatever follows; the name is kept only by addTensorName, which
  // the tensor entries call once the tensor's block is written.
  std::string newTensorName();
  // Keeps a name from newTensorName (or a graph's) for good. The returned pointer stays valid as
  // long as the context lives.
  DolvanTensor* addTensorName(std::string name);
  // Both at once.
  DolvanTensor* createTensorName() { return addTensorName(newTensorName()); }

  // Gives the client's tensor the next id of nextTensorId (written into its id field) and maps
  // the id to `name`. Returns 0; or, when the id is already mapped (possible only after the 32-bit
  // counter wrapped), 7003 if the client name is already registered in this context and 7006
  // otherwise, each with its message, leaving the tensor's id as it was.
  //
  // A tensor whose name pointer is NULL is never read through: it gets its id like any other
  // tensor but enters nothing into the name set (it has no name that a later tensor could
  // repeat), and in the wrapped-counter case it counts as a collision (7006) and is logged as
  // "(null)".
  Vyl_ErrorHandle_t registerTensor(Vyl_Tensor_t& tensor, DolvanTensor* name);
  // The refusal registerTensor would give `tensor` now, asked before its block is written so that
  // a refused tensor leaves no block: 0 when the next id is free; else the next id is used up (as
  // a refused registration uses it up) and 7003 or 7006 is returned with registerTensor's message.
  Vyl_ErrorHandle_t refuseTakenId(const Vyl_Tensor_t& tensor);
  DolvanTensor* getTensor(std::uint32_t id) const;
  // True when a tensor with this client name has been registered in the context or its graphs.
  bool hasTensorName(const std::string& clientName) const {
    return tensorNameSet_.count(clientName) != 0;
  }

  const std::string& getVarName() const { return varName_; }

  // Name of the generated binary-size variable, empty until a contextGetBinarySize with a size
  // pointer has been recorded (the context binary recorders set and read it).
  std::string binarySizeVarName;
  // Number of contextGetBinary blocks written for this context (the context binary recorders
  // advance it after a successful commit and number the names of later recordings with it).
  std::uint32_t binaryQueryCount = 0;

 private:
  // registerTensor's refusal of a tensor whose id is taken: 7003 or 7006, logged.
  Vyl_ErrorHandle_t refuseIdTaken(const char* clientName) const;

  std::string varName_;
  std::uint32_t tensorCounter_ = 0;
  HandleRegistry<DolvanGraph> graphs_;
  std::set<std::string> graphVarNames_;   // the graphs' keys
  std::deque<DolvanTensor> tensorNames_;  // deque: element addresses never change
  std::set<std::string> tensorNameSet_;
  std::map<std::uint32_t, DolvanTensor*> tensorIdToName_;
};

}  // namespace dolvan
