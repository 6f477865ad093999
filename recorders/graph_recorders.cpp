#include "recorders/graph_recorders.h"

#include <memory>
#include <utility>

#include "core/dolvan_recorder.h"
#include "emit/value_text.h"
#include "log/logger.h"
#include "recorders/op_config_printer.h"
#include "recorders/prepared_node.h"
#include "recorders/scratch_strings.h"
#include "recorders/tensor_printer.h"

namespace dolvan {

namespace {

constexpr Vyl_ErrorHandle_t kGraphInvalidArgument = 6000;
constexpr Vyl_ErrorHandle_t kGraphNameTaken = 6003;
constexpr Vyl_ErrorHandle_t kExecuteTensorFailed = 6004;
constexpr Vyl_ErrorHandle_t kNoRecord = 1002;

constexpr const char* kGraphHandleType = "Vyl_GraphHandle_t";
constexpr const char* kTensorType = "Vyl_Tensor_t";
// The generated program's data-file variable.
constexpr const char* kDataFileVar = "fp";

// The configuration procedure shared by graphCreate and graphSetConfig: the elements, one empty
// line after each (also after a dropped one), then the array named after the graph.
Vyl_ErrorHandle_t recordGraphConfigList(RecordingBlock& block, const DolvanGraph& graph,
                                        const VylGraph_Config_t* const* configs,
                                        std::string& arrayName) {
  return recordConfigList(
      block, configs, graph.getVarName(),
      [&graph](const VylGraph_Config_t* config, const std::string&, CodeWriter& w,
               std::vector<std::string>& list) {
        return printGraphConfig(graph, *config, list, w);
      },
      ConfigEmptyLines::afterEach, kGraphConfigType, arrayName);
}

// "<g>_<role>_<k>" composed into `name`: the names of an execute's arrays, and the base of its
// tensors' "<g>_<role>_<k>_<i>", as they stand (see claimName).
void composeExecuteName(std::string& name, const std::string& graphVar, const char* role,
                        std::uint32_t k) {
  name = graphVar;
  name += '_';
  name += role;
  name += '_';
  appendDecimal(name, k);
}

// The tensors of one side of an execute, named <g>_<role>_<k>_<i>, their names appended to
// `names` (joined by ", "). An array pointer that is NULL is not read (whatever the count).
Vyl_ErrorHandle_t printExecuteTensors(const DolvanGraph& graph, RecordingBlock& block,
                                      const Vyl_Tensor_t* tensors, std::uint32_t count,
                                      const char* role, std::string& names) {
  if (tensors == nullptr) return 0;
  ScratchStrings scratch;
  std::string& base = scratch.next();
  composeExecuteName(base, graph.getVarName(), role, graph.executeCounter);
  std::string& name = scratch.next();
  for (std::uint32_t i = 0; i < count; ++i) {
    claimNumbered(name, base, "_", i);
    const Vyl_ErrorHandle_t result = printExecuteTensor(graph, name, block, tensors[i]);
    if (result != 0) return result;
    appendListItem(names, name);
  }
  return 0;
}

// `Vyl_Tensor_t <array>[] = {<names>};` ({} for a count of 0), or `Vyl_Tensor_t* <array> =
// NULL;` for a NULL array pointer with a non-zero count.
void writeExecuteArray(CodeWriter& writer, const Vyl_Tensor_t* tensors, std::uint32_t count,
                       const std::string& arrayName, std::string_view names) {
  if (tensors == nullptr && count != 0) {
    writer.writeNullDeclaration("Vyl_Tensor_t*", arrayName);
  } else {
    writer.writeArrayInit(kTensorType, arrayName, {names});
  }
}

}  // namespace

Vyl_ErrorHandle_t printGraphConfig(const DolvanGraph& graph, const VylGraph_Config_t& config,
                                   std::vector<std::string>& elements, CodeWriter& writer) {
  DolvanRecorder& recorder = DolvanRecorder::getInstance();
  switch (config.option) {
    case VYL_GRAPH_CONFIG_OPTION_PRIORITY: {
      const std::string name = recorder.uniqueName(graph.getVarName() + "_priority");
      writer.writeStructInit(kGraphConfigType, name,
                             {std::string_view("VYL_GRAPH_CONFIG_OPTION_PRIORITY"),
                              ".priority=" + toEnumCast("Vyl_Priority_t", static_cast<std::int32_t>(
                                                                              config.priority))});
      elements.push_back("&" + name);
      return 0;
    }
    case VYL_GRAPH_CONFIG_OPTION_CUSTOM: {
      if (config.customConfig != nullptr) return customConfigPolicy(ConfigFamily::graph);
      const std::string name = recorder.uniqueName(graph.getVarName() + "_customConfig");
      writer.writeStructInit(kGraphConfigType, name,
                             {std::string_view("VYL_GRAPH_CONFIG_OPTION_CUSTOM"),
                              std::string_view(".customConfig=NULL")});
      elements.push_back("&" + name);
      return 0;
    }
    default:
      return unknownConfigOption(ConfigFamily::graph, config.option);
  }
}

namespace {

// Commits a block that declares the graph's handle variable. The graph counts as declared only
// once the block has reached the file: a block that failed to be written declared nothing, so a
// later graphRetrieve must still declare the variable it writes to.
Vyl_ErrorHandle_t commitDeclaringBlock(RecordingBlock& block, RecordedCall call,
                                       DolvanGraph& graph) {
  const Vyl_ErrorHandle_t result = commitBlock(block, call);
  if (result == recorderCodes(call).success) graph.handleDeclared = true;
  return result;
}

}  // namespace

Vyl_ErrorHandle_t recordGraphCreate(DolvanGraph& graph, const VylGraph_Config_t* const* configs,
                                    const std::string& contextVar) {
  RecordingBlock block;
  CodeWriter& writer = block.writer();
  std::string configArray;
  const Vyl_ErrorHandle_t result = recordGraphConfigList(block, graph, configs, configArray);
  if (result != 0) return result;
  writer.writeDeclaration(kGraphHandleType, graph.getVarName());
  writeInterfaceCall(
      writer, "graphCreate",
      {contextVar, toCStringLiteral(graph.getGraphName()), configArray, "&" + graph.getVarName()});
  return commitDeclaringBlock(block, RecordedCall::graphCreate, graph);
}

Vyl_ErrorHandle_t recordGraphSetConfig(DolvanGraph& graph,
                                       const VylGraph_Config_t* const* configs) {
  RecordingBlock block;
  std::string configArray;
  const Vyl_ErrorHandle_t result = recordGraphConfigList(block, graph, configs, configArray);
  if (result != 0) return result;
  writeInterfaceCall(block.writer(), "graphSetConfig", {graph.getVarName(), configArray});
  return commitBlock(block, RecordedCall::graphSetConfig);
}

void composeOpBase(std::string& base, std::string_view graphVar, const Vyl_OpConfig_t& op) {
  base.assign(graphVar.data(), graphVar.size());
  base += '_';
  if (op.version == VYL_OPCONFIG_VERSION_1 && op.v1.name != nullptr) {
    appendIdentifier(base, op.v1.name);
  } else {
    base += "opConfig";
  }
}

Vyl_ErrorHandle_t recordGraphAddNode(DolvanGraph& graph, const Vyl_OpConfig_t* opConfig,
                                     PreparedNode* node) {
  ScratchStrings scratch;
  std::string& base = scratch.next();
  composeOpBase(base, graph.getVarName(), *opConfig);
  std::string& opVar = scratch.next();
  DolvanRecorder::getInstance().uniqueName(base, opVar);
  if (node != nullptr) node->noteDrawn(graph, base, opVar);

  RecordingBlock block;
  if (node == nullptr || !node->writeInto(block, opVar, graph)) {
    const Vyl_ErrorHandle_t result = printOpConfig(*opConfig, opVar, block, &graph);
    if (result != 0) return result;
  }
  writeInterfaceCall(block.writer(), "graphAddNode", {graph.getVarName(), opVar});
  return commitBlock(block, RecordedCall::graphAddNode);
}

Vyl_ErrorHandle_t printExecuteTensor(const DolvanGraph& graph, const std::string& name,
                                     RecordingBlock& block, Vyl_Tensor_t tensor) {
  if (printTensor(tensor, name, block, kDataFileVar, &graph) != 0) return kExecuteTensorFailed;
  block.writer().writeBlankLine();
  return 0;
}

Vyl_ErrorHandle_t recordGraphExecute(DolvanGraph& graph, const Vyl_Tensor_t* inputs,
                                     std::uint32_t numInputs, const Vyl_Tensor_t* outputs,
                                     std::uint32_t numOutputs, Handle profile, Handle /*signal*/) {
  const std::string profileText = profileHandleText(profile);
  const std::uint32_t k = graph.executeCounter;
  const std::string& g = graph.getVarName();
  ScratchStrings scratch;
  std::string& inputArray = scratch.next();
  composeExecuteName(inputArray, g, "inputTensors", k);
  claimInPlace(inputArray);
  std::string& outputArray = scratch.next();
  composeExecuteName(outputArray, g, "outputTensors", k);
  claimInPlace(outputArray);

  RecordingBlock block;
  CodeWriter& writer = block.writer();
  std::string& inputNames = scratch.next();
  std::string& outputNames = scratch.next();
  Vyl_ErrorHandle_t result =
      printExecuteTensors(graph, block, inputs, numInputs, "inputTensor", inputNames);
  if (result != 0) return result;
  result = printExecuteTensors(graph, block, outputs, numOutputs, "outputTensor", outputNames);
  if (result != 0) return result;
  writeExecuteArray(writer, inputs, numInputs, inputArray, inputNames);
  writeExecuteArray(writer, outputs, numOutputs, outputArray, outputNames);
  writeInterfaceCall(writer, "graphExecute",
                     {g, inputArray, toDecimal(numInputs), outputArray, toDecimal(numOutputs),
                      profileText, "NULL"});
  // The block has reached its call line: the number is used up whether or not its text is
  // written, but not when its tensors' data could not be appended, which is a tensor failure like
  // the printer's own (6004), and leaves the count as it was.
  result = commitBlock(block, RecordedCall::graphExecute);
  if (result != recorderCodes(RecordedCall::graphExecute).dataFailure) ++graph.executeCounter;
  return result;
}

Vyl_ErrorHandle_t recordGraphFinalize(DolvanGraph& graph, Handle profile, Handle /*signal*/) {
  RecordingBlock block;
  writeInterfaceCall(block.writer(), "graphFinalize",
                     {graph.getVarName(), profileHandleText(profile), "NULL"});
  return commitBlock(block, RecordedCall::graphFinalize);
}

Vyl_ErrorHandle_t recordGraphCreateSubgraph(DolvanGraph& subgraph, const std::string& parentVar) {
  RecordingBlock block;
  CodeWriter& writer = block.writer();
  writer.writeDeclaration(kGraphHandleType, subgraph.getVarName());
  writeInterfaceCall(
      writer, "graphCreateSubgraph",
      {parentVar, toCStringLiteral(subgraph.getGraphName()), "&" + subgraph.getVarName()});
  return commitDeclaringBlock(block, RecordedCall::graphCreateSubgraph, subgraph);
}

Vyl_ErrorHandle_t createSubgraph(DolvanGraph& parent, Handle parentHandle, const char* name,
                                 Vyl_GraphHandle_t* subgraph) {
  if (name == nullptr || subgraph == nullptr) {
    DOLVAN_LOG_ERROR("Provided subgraph handle or subgraph name is NULL");
    return kGraphInvalidArgument;
  }
  *subgraph = nullptr;
  DolvanContext& context = *parent.getOwner();
  std::string key = context.getVarName();
  key += '_';
  appendIdentifier(key, name);
  if (context.getGraphVarNames().count(key) != 0) {
    DOLVAN_LOG_ERROR("Graph with name %s already exists within the context", name);
    return kGraphNameTaken;
  }
  // Like graphCreate: the subgraph joins the context and is handed out only once its block is
  // written, since no later block may name a variable the program never declared.
  std::shared_ptr<DolvanGraph> record = context.newGraph(name);
  const Vyl_ErrorHandle_t result = recordGraphCreateSubgraph(*record, parent.getVarName());
  if (result != 0) return result;
  const Handle handle = context.addGraph(std::move(record));
  if (handle == 0) {
    DOLVAN_LOG_ERROR("Could not create a new graph");
    return kNoRecord;
  }
  DolvanRecorder& recorder = DolvanRecorder::getInstance();
  const Handle contextHandle = recorder.getContextOfGraph(parentHandle);
  *subgraph = toApiHandle<Vyl_GraphHandle_t>(handle);
  recorder.setGraphContext(handle, contextHandle);
  return 0;
}

Vyl_ErrorHandle_t recordGraphRetrieve(DolvanGraph& graph, const std::string& contextVar,
                                      const char* name) {
  RecordingBlock block;
  CodeWriter& writer = block.writer();
  const bool declares = !graph.handleDeclared;
  if (declares) writer.writeDeclaration(kGraphHandleType, graph.getVarName());
  writeInterfaceCall(writer, "graphRetrieve",
                     {contextVar, toCStringLiteralOrNull(name), "&" + graph.getVarName()});
  return declares ? commitDeclaringBlock(block, RecordedCall::graphRetrieve, graph)
                  : commitBlock(block, RecordedCall::graphRetrieve);
}

}  // namespace dolvan
