#include "core/records.h"

#include <utility>

#include "core/dolvan_recorder.h"
#include "emit/value_text.h"
#include "log/logger.h"

namespace dolvan {

std::atomic<std::uint32_t> nextTensorId{1};

namespace {

constexpr Vyl_ErrorHandle_t kTensorRegistered = 0;
constexpr Vyl_ErrorHandle_t kTensorNameExists = 7003;
constexpr Vyl_ErrorHandle_t kTensorNameCollision = 7006;

// The id and name fields of the client's tensor: the first two fields of both version structs.
// Only versions 1 and 2 reach registration (the recording refuses others first); anything else is
// read through the version-1 member, whose first fields lie at the same place.
std::uint32_t& tensorIdField(Vyl_Tensor_t& tensor) {
  return tensor.version == 2 ? tensor.v2.id : tensor.v1.id;
}
const char* tensorNameField(const Vyl_Tensor_t& tensor) {
  return tensor.version == 2 ? tensor.v2.name : tensor.v1.name;
}

// "<owner var>_tensor_<n>", claimed: a name the program declares already yields a derived one.
std::string makeTensorName(const std::string& ownerVar, std::uint32_t& counter) {
  std::string name = ownerVar;
  name += "_tensor_";
  appendDecimal(name, counter);
  ++counter;
  return DolvanRecorder::getInstance().claimName(std::move(name));
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// DolvanGraph

DolvanGraph::DolvanGraph(DolvanContext* owner, std::string key, std::string varName,
                         std::string graphName)
    : owner_(owner),
      live_(std::make_shared<std::atomic<bool>>(true)),
      key_(std::move(key)),
      varName_(std::move(varName)),
      graphName_(std::move(graphName)) {}

DolvanGraph::~DolvanGraph() {
  live_->store(false, std::memory_order_release);
}

DolvanGraph::DolvanGraph(DolvanContext* owner, std::string varName, std::string graphName)
    : DolvanGraph(owner, varName, varName, std::move(graphName)) {}

std::string DolvanGraph::newTensorName() {
  return makeTensorName(varName_, tensorCounter_);
}

DolvanTensor* DolvanGraph::addTensorName(std::string name) {
  tensorNames_.emplace_back(std::move(name));
  return &tensorNames_.back();
}

Vyl_ErrorHandle_t DolvanGraph::registerTensor(Vyl_Tensor_t& tensor, DolvanTensor* name) {
  return owner_->registerTensor(tensor, name);
}

Vyl_ErrorHandle_t DolvanGraph::refuseTakenId(const Vyl_Tensor_t& tensor) {
  return owner_->refuseTakenId(tensor);
}

DolvanTensor* DolvanGraph::getTensor(std::uint32_t id) const {
  return owner_->getTensor(id);
}

// ---------------------------------------------------------------------------------------------
// DolvanContext

DolvanContext::DolvanContext(std::string varName) : varName_(std::move(varName)) {}

std::shared_ptr<DolvanGraph> DolvanContext::newGraph(const std::string& graphName) {
  std::string key = varName_;
  key += '_';
  appendIdentifier(key, graphName);
  std::string graphVar = DolvanRecorder::getInstance().claimName(key);
  return std::make_shared<DolvanGraph>(this, std::move(key), std::move(graphVar), graphName);
}

Handle DolvanContext::addGraph(std::shared_ptr<DolvanGraph> graph) {
  if (!graph) return 0;
  graphVarNames_.insert(graph->getKey());
  const Handle handle = graphs_.add(std::move(graph));
  return handle == nullObjectHandle ? 0 : handle;
}

std::shared_ptr<DolvanGraph> DolvanContext::getGraph(Handle graph) const {
  return graphs_.get(graph);
}

Handle DolvanContext::getGraphHandleByName(const std::string& key) const {
  return graphs_.findIf(
      [&key](Handle, const std::shared_ptr<DolvanGraph>& graph) { return graph->getKey() == key; });
}

std::string DolvanContext::newTensorName() {
  return makeTensorName(varName_, tensorCounter_);
}

DolvanTensor* DolvanContext::addTensorName(std::string name) {
  tensorNames_.emplace_back(std::move(name));
  return &tensorNames_.back();
}

Vyl_ErrorHandle_t DolvanContext::refuseIdTaken(const char* clientName) const {
  if (clientName != nullptr && hasTensorName(clientName)) {
    DOLVAN_LOG_ERROR("Tensor with name %s already exists in the context.\n", clientName);
    return kTensorNameExists;
  }
  DOLVAN_LOG_ERROR("Tensor name hash collision occurred, tensor with name %s must be renamed.\n",
                   clientName != nullptr ? clientName : "(null)");
  return kTensorNameCollision;
}

Vyl_ErrorHandle_t DolvanContext::refuseTakenId(const Vyl_Tensor_t& tensor) {
  // Under the call lock nothing else draws an id, so the id looked at is the one registerTensor
  // would draw; used up only when refused.
  if (tensorIdToName_.count(nextTensorId.load()) == 0) return kTensorRegistered;
  nextTensorId.fetch_add(1);
  return refuseIdTaken(tensorNameField(tensor));
}

Vyl_ErrorHandle_t DolvanContext::registerTensor(Vyl_Tensor_t& tensor, DolvanTensor* name) {
  const char* clientName = tensorNameField(tensor);
  const std::uint32_t id = nextTensorId.fetch_add(1);
  // Asked before the block too (refuseTakenId); met here only when a call made while the block
  // was written (from a log callback) registered tensors meanwhile.
  if (tensorIdToName_.count(id) != 0) return refuseIdTaken(clientName);
  tensorIdField(tensor) = id;
  tensorIdToName_[id] = name;
  if (clientName != nullptr) tensorNameSet_.insert(clientName);
  return kTensorRegistered;
}

DolvanTensor* DolvanContext::getTensor(std::uint32_t id) const {
  const auto it = tensorIdToName_.find(id);
  return it == tensorIdToName_.end() ? nullptr : it->second;
}

}  // namespace dolvan
