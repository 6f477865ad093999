#include "recorders/context_recorders.h"

#include <cstdint>

#include "core/dolvan_recorder.h"
#include "emit/value_text.h"
#include "log/logger.h"
#include "recorders/recorder_pattern.h"

namespace dolvan {

namespace {

constexpr Vyl_ErrorHandle_t kContextInvalidArgument = 5000;

// The highest option number of the family.
constexpr std::uint32_t kLastContextOption = 7;

// The option constants as the generated source names them, by option number. Options 0 to 3
// carry OPTION_ in their names, 4 to 7 do not.
constexpr const char* kOptionNames[] = {
    "VYL_CONTEXT_CONFIG_OPTION_CUSTOM",
    "VYL_CONTEXT_CONFIG_OPTION_PRIORITY",
    "VYL_CONTEXT_CONFIG_OPTION_ERROR_REPORTING",
    "VYL_CONTEXT_CONFIG_OPTION_OEM_STRING",
    "VYL_CONTEXT_CONFIG_ASYNC_EXECUTION_QUEUE_DEPTH",
    "VYL_CONTEXT_CONFIG_ENABLE_GRAPHS",
    "VYL_CONTEXT_CONFIG_MEMORY_LIMIT_HINT",
    "VYL_CONTEXT_CONFIG_PERSISTENT_BINARY",
};
// The union member of each option, which also names the configuration variable.
constexpr const char* kMemberNames[] = {
    "customConfig",       "priority",     "errorConfig",     "oemString",
    "asyncExeQueueDepth", "enableGraphs", "memoryLimitHint", "isPersistentBinary",
};
static_assert(sizeof kOptionNames / sizeof kOptionNames[0] == kLastContextOption + 1,
              "one constant per option");
static_assert(sizeof kMemberNames / sizeof kMemberNames[0] == kLastContextOption + 1,
              "one member per option");

// The checks that may refuse a configuration before any name is drawn. Returns 0 to print it,
// kDropped to skip it silently (the policy has logged its warning), or the failure code.
constexpr Vyl_ErrorHandle_t kDropped = ~Vyl_ErrorHandle_t{0};

Vyl_ErrorHandle_t checkContextConfig(const VylContext_Config_t& config) {
  switch (config.option) {
    case VYL_CONTEXT_CONFIG_OPTION_CUSTOM:
      if (config.customConfig != nullptr) {
        const Vyl_ErrorHandle_t policy = customConfigPolicy(ConfigFamily::context);
        return policy == 0 ? kDropped : policy;
      }
      return 0;
    case VYL_CONTEXT_CONFIG_ASYNC_EXECUTION_QUEUE_DEPTH:
      if (config.asyncExeQueueDepth.type != VYL_CONTEXT_ASYNC_EXECUTION_QUEUE_DEPTH_TYPE_NUMERIC) {
        DOLVAN_LOG_ERROR("Unknown or unsupported async execution queue depth type: %ld",
                         static_cast<long>(config.asyncExeQueueDepth.type));
        return kContextInvalidArgument;
      }
      return 0;
    default:
      return 0;
  }
}

// "<member>=<value>" of an option that needs no extra line (all but enableGraphs).
std::string valueText(const VylContext_Config_t& config) {
  std::string text = ".";
  text += kMemberNames[config.option];
  text += '=';
  switch (config.option) {
    case VYL_CONTEXT_CONFIG_OPTION_CUSTOM:
      text += "NULL";  // only a NULL custom configuration is ever printed
      break;
    case VYL_CONTEXT_CONFIG_OPTION_PRIORITY:
      appendEnumCast(text, "Vyl_Priority_t", static_cast<std::int32_t>(config.priority));
      break;
    case VYL_CONTEXT_CONFIG_OPTION_ERROR_REPORTING:
      text += '{';
      appendEnumCast(text, "Vyl_ErrorReportingLevel_t",
                     static_cast<std::int32_t>(config.errorConfig.reportingLevel));
      text += ", ";
      appendDecimal(text, static_cast<std::uint32_t>(config.errorConfig.value));
      text += '}';
      break;
    case VYL_CONTEXT_CONFIG_OPTION_OEM_STRING:
      text += toCStringLiteralOrNull(config.oemString);
      break;
    case VYL_CONTEXT_CONFIG_ASYNC_EXECUTION_QUEUE_DEPTH:
      text += "{VYL_CONTEXT_ASYNC_EXECUTION_QUEUE_DEPTH_TYPE_NUMERIC, .depth=";
      appendDecimal(text, static_cast<std::uint32_t>(config.asyncExeQueueDepth.depth));
      text += '}';
      break;
    case VYL_CONTEXT_CONFIG_MEMORY_LIMIT_HINT:
      appendDecimal(text, static_cast<std::uint64_t>(config.memoryLimitHint));
      break;
    case VYL_CONTEXT_CONFIG_PERSISTENT_BINARY:
      appendDecimal(text, static_cast<std::uint32_t>(config.isPersistentBinary));
      break;
    default:
      break;
  }
  return text;
}

// The value of an enableGraphs option; a graph list first gets its own array line,
// `const char* const <name>_array[] = {"a", "b", NULL};` (the array name claimed as it stands).
std::string enableGraphsText(const VylContext_Config_t& config, const std::string& name,
                             CodeWriter& writer) {
  if (config.enableGraphs == nullptr) return ".enableGraphs=NULL";
  std::vector<std::string> graphNames;
  for (const char* const* graph = config.enableGraphs; *graph != nullptr; ++graph) {
    graphNames.push_back(toCStringLiteral(*graph));
  }
  graphNames.emplace_back("NULL");
  const std::string arrayName = DolvanRecorder::getInstance().claimName(name + "_array");
  writer.writeArrayInit("const char* const", arrayName, graphNames);
  return ".enableGraphs=" + arrayName;
}

// The procedure shared by contextCreate and contextSetConfig: one empty line after each element,
// the array named after the context.
Vyl_ErrorHandle_t recordContextConfigList(RecordingBlock& block, const std::string& contextVar,
                                          const VylContext_Config_t* const* configs,
                                          std::string& arrayName) {
  return recordConfigList(block, configs, contextVar, printContextConfig,
                          ConfigEmptyLines::afterEach, kContextConfigType, arrayName);
}

}  // namespace

Vyl_ErrorHandle_t printContextConfig(const VylContext_Config_t* config, const std::string& owner,
                                     CodeWriter& writer, std::vector<std::string>& elements) {
  if (config->option > kLastContextOption) {
    return unknownConfigOption(ConfigFamily::context, config->option);
  }
  const Vyl_ErrorHandle_t check = checkContextConfig(*config);
  if (check == kDropped) return 0;
  if (check != 0) return check;

  const std::string name =
      DolvanRecorder::getInstance().uniqueName(owner + "_" + kMemberNames[config->option]);
  const std::string value = config->option == VYL_CONTEXT_CONFIG_ENABLE_GRAPHS
                                ? enableGraphsText(*config, name, writer)
                                : valueText(*config);
  writer.writeStructInit(kContextConfigType, name,
                         {std::string_view(kOptionNames[config->option]), value});
  elements.push_back("&" + name);
  return 0;
}

Vyl_ErrorHandle_t recordContextCreate(const std::string& contextVar, Handle backend, Handle device,
                                      const VylContext_Config_t* const* configs) {
  RecordingBlock block;
  CodeWriter& writer = block.writer();
  std::string configArray;
  Vyl_ErrorHandle_t result = recordContextConfigList(block, contextVar, configs, configArray);
  if (result != 0) return result;
  writer.writeDeclaration("Vyl_ContextHandle_t", contextVar);
  std::string backendText;
  std::string deviceText;
  result = backendAndDeviceTexts(backend, device, backendText, deviceText);
  if (result != 0) return result;
  writeInterfaceCall(writer, "contextCreate",
                     {backendText, deviceText, configArray, "&" + contextVar});
  return commitBlock(block, RecordedCall::contextCreate);
}

Vyl_ErrorHandle_t recordContextSetConfig(const std::string& contextVar,
                                         const VylContext_Config_t* const* configs) {
  RecordingBlock block;
  std::string configArray;
  const Vyl_ErrorHandle_t result = recordContextConfigList(block, contextVar, configs, configArray);
  if (result != 0) return result;
  writeInterfaceCall(block.writer(), "contextSetConfig", {contextVar, configArray});
  return commitBlock(block, RecordedCall::contextSetConfig);
}

Vyl_ErrorHandle_t recordContextFree(const std::string& contextVar, Handle profile) {
  RecordingBlock block;
  writeInterfaceCall(block.writer(), "contextFree", {contextVar, profileHandleText(profile)});
  return commitBlock(block, RecordedCall::contextFree);
}

}  // namespace dolvan
