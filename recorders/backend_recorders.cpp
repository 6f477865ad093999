/*
 * Turns backend and property calls into the source text of the same calls. A recorder collects its
 * text in a RecordingBlock, obtains the variable text for the backend handle where it has one,
 * writes the interface call and ends with commitBlock; a return before that leaves the block
 * uncommitted. Configuration lists run through printBackendConfigs to printBackendConfig, which
 * gathers address texts that writeConfigArray then puts in an array. The map from handles to
 * variable names changes only in recordBackendCreate and recordBackendFree, in both after a
 * successful commit.
 */
#include "recorders/backend_recorders.h"

#include "core/records.h"
#include "emit/value_text.h"
#include "log/logger.h"
#include "recorders/op_config_printer.h"
#include "recorders/recorder_pattern.h"

namespace dolvan {

namespace {

// Draws the structure name of one configuration from "backendConfig_<member>", writes
// `VylBackend_Config_t <name> = {<option>, <value>};` and appends "&<name>".
void writeBackendConfigStruct(DolvanRecorder& recorder, const char* member, const char* option,
                              const std::string& value, std::vector<std::string>& elements,
                              CodeWriter& writer) {
  std::string base = "backendConfig_";
  base += member;
  const std::string name = recorder.uniqueName(base);
  writer.writeStructInit(kBackendConfigType, name, {option, value});
  // The array holds pointers to the structures, so the element is the address of the variable just
  // written, under the very name drawn above.
  elements.push_back("&" + name);
}

// The configuration list of backendCreate and backendSetConfig: an empty line before each
// element and one after the list (also when it is empty or NULL).
Vyl_ErrorHandle_t printBackendConfigs(DolvanRecorder& recorder, CodeWriter& writer,
                                      const VylBackend_Config_t* const* configs,
                                      std::vector<std::string>& elements) {
  // The owner text is empty because the names of backend configurations come from their member
  // alone; the lambda ignores the argument and only brings recorder into the call.
  return printConfigElements(
      writer, configs, std::string(),
      [&recorder](const VylBackend_Config_t* config, const std::string& /*owner*/, CodeWriter& w,
                  std::vector<std::string>& e) {
        return printBackendConfig(recorder, config, e, w);
      },
      ConfigEmptyLines::beforeEachAndAfterList, elements);
}

// The base name of an op config's variable: the identifier of its name when it has one.
std::string opConfigBaseName(const Vyl_OpConfig_t& opConfig) {
  // The version is tested before v1 is read, since v1 describes the op config only for version 1.
  // Another version, or a NULL name, falls back to the fixed base name.
  if (opConfig.version == VYL_OPCONFIG_VERSION_1 && opConfig.v1.name != nullptr) {
    return toIdentifier(opConfig.v1.name);
  }
  return "opConfig";
}

}  // namespace

Vyl_ErrorHandle_t printBackendConfig(DolvanRecorder& recorder, const VylBackend_Config_t* config,
                                     std::vector<std::string>& elements, CodeWriter& writer) {
  // The option selects which member of the configuration is read; the other members are left
  // alone, as they need not hold anything meaningful for this option.
  switch (config->option) {
    case VYL_BACKEND_CONFIG_OPTION_CUSTOM:
      // When the policy answers 0, nothing has been added to elements, so the array written later
      // has one entry fewer than the host's list, and printing goes on with the next
      // configuration.
      if (config->customConfig != nullptr) return customConfigPolicy(ConfigFamily::backend);
      writeBackendConfigStruct(recorder, "customConfig", "VYL_BACKEND_CONFIG_OPTION_CUSTOM",
                               ".customConfig=NULL", elements, writer);
      return 0;
    case VYL_BACKEND_CONFIG_OPTION_ERROR_REPORTING: {
      std::string value = ".errorConfig={";
      // The level is written as a cast number rather than by an enumerator's name, so no table of
      // names has to be kept in step with the enumeration. The value follows after a comma, in the
      // order of the structure's two fields.
      appendEnumCast(value, "Vyl_ErrorReportingLevel_t",
                     static_cast<std::int32_t>(config->errorConfig.reportingLevel));
      value += ", ";
      appendDecimal(value, static_cast<std::uint32_t>(config->errorConfig.value));
      value += '}';
      writeBackendConfigStruct(recorder, "errorConfig", "VYL_BACKEND_CONFIG_OPTION_ERROR_REPORTING",
                               value, elements, writer);
      return 0;
    }
    case VYL_BACKEND_CONFIG_OPTION_PLATFORM:
      // The option string is copied into the source text as a literal, so the generated program
      // does not depend on the host's memory.
      writeBackendConfigStruct(recorder, "platformOption", "VYL_BACKEND_CONFIG_OPTION_PLATFORM",
                               ".platformOption=" + toCStringLiteralOrNull(config->platformOption),
                               elements, writer);
      return 0;
    default:
      return unknownConfigOption(ConfigFamily::backend, config->option);
  }
}

Vyl_ErrorHandle_t recordBackendCreate(DolvanRecorder& recorder,
                                      const VylBackend_Config_t* const* configs,
                                      Vyl_BackendHandle_t* backend) {
  RecordingBlock block;
  CodeWriter& writer = block.writer();
  std::vector<std::string> elements;
  // A refused configuration ends the call here, before the backend's own name is drawn and before
  // a handle is handed out. Structures of earlier configurations may already be in the block, but
  // they go no further without a commit.
  const Vyl_ErrorHandle_t printed = printBackendConfigs(recorder, writer, configs, elements);
  if (printed != 0) return printed;

  // The backend is named after its configurations, and its array after the backend.
  const std::string backendVar = recorder.uniqueName("backend");
  // The array takes its stem from the backend variable: for backend_1 it is backend_1_config_<n>.
  // That is why backendVar is drawn first, although its declaration follows the array.
  const std::string arrayVar = writeConfigArray(writer, kBackendConfigType, backendVar, elements);
  // The call below takes the address of this variable, so the declaration has to come first in the
  // generated text.
  writer.writeDeclaration("Vyl_BackendHandle_t", backendVar);
  writeInterfaceCall(writer, "backendCreate", {"loghandle", arrayVar, "&" + backendVar});

  // addBackend runs only after this succeeds. Mapping the handle earlier would leave a name in the
  // map for a variable that the recorded program never declares.
  const Vyl_ErrorHandle_t result = commitBlock(block, RecordedCall::backendCreate);
  if (result != 0) return result;  // no handle used up, the host's variable untouched
  *backend = toApiHandle<Vyl_BackendHandle_t>(recorder.addBackend(backendVar));
  return 0;
}

Vyl_ErrorHandle_t recordBackendSetConfig(DolvanRecorder& recorder, Handle backend,
                                         const VylBackend_Config_t* const* configs) {
  std::string backendText;
  const Vyl_ErrorHandle_t resolved = backendHandleText(backend, backendText);
  if (resolved != 0) return resolved;

  RecordingBlock block;
  CodeWriter& writer = block.writer();
  std::vector<std::string> elements;
  const Vyl_ErrorHandle_t printed = printBackendConfigs(recorder, writer, configs, elements);
  if (printed != 0) return printed;
  // The backend's existing variable serves as the stem here, so repeated calls for one backend
  // share it and differ in the number at the end.
  const std::string arrayVar = writeConfigArray(writer, kBackendConfigType, backendText, elements);
  writeInterfaceCall(writer, "backendSetConfig", {backendText, arrayVar});
  return commitBlock(block, RecordedCall::backendSetConfig);
}

Vyl_ErrorHandle_t recordBackendRegisterOpPackage(DolvanRecorder& /*recorder*/, Handle backend,
                                                 const char* packagePath,
                                                 const char* interfaceProvider,
                                                 const char* target) {
  // No variable is declared for this call: the three strings stand directly in the argument list,
  // so no name is drawn and the recorder is not needed.
  RecordingBlock block;
  const std::string packageText = toCStringLiteralOrNull(packagePath);
  const std::string providerText = toCStringLiteralOrNull(interfaceProvider);
  const std::string targetText = toCStringLiteralOrNull(target);
  std::string backendText;
  const Vyl_ErrorHandle_t resolved = backendHandleText(backend, backendText);
  if (resolved != 0) return resolved;
  writeInterfaceCall(block.writer(), "backendRegisterOpPackage",
                     {backendText, packageText, providerText, targetText});
  return commitBlock(block, RecordedCall::backendRegisterOpPackage);
}

Vyl_ErrorHandle_t recordBackendGetSupportedOperations(
    DolvanRecorder& recorder, Handle backend, const std::uint32_t* numOperations,
    const VylBackend_OperationName_t* const* operations) {
  RecordingBlock block;
  CodeWriter& writer = block.writer();
  std::string backendText;
  // Resolved before the result variables below, so that an unknown handle uses up none of their
  // numbers.
  const Vyl_ErrorHandle_t resolved = backendHandleText(backend, backendText);
  if (resolved != 0) return resolved;

  // Result variables for the output pointers the host gave; the host's pointers are not written.
  std::string countArgument = "NULL";
  // The two outputs are tested separately. With a count pointer and a NULL list pointer, one
  // variable is declared and the call gets the backend, &numOperations_<n> and NULL.
  if (numOperations != nullptr) {
    const std::string countVar = recorder.uniqueName("numOperations");
    writer.writeDeclaration("uint32_t", countVar);
    countArgument = "&" + countVar;
  }
  std::string listArgument = "NULL";
  if (operations != nullptr) {
    const std::string listVar = recorder.uniqueName("operations");
    writer.writeDeclaration("const VylBackend_OperationName_t*", listVar);
    listArgument = "&" + listVar;
  }
  writeInterfaceCall(writer, "backendGetSupportedOperations",
                     {backendText, countArgument, listArgument});
  return commitBlock(block, RecordedCall::backendGetSupportedOperations);
}

Vyl_ErrorHandle_t recordBackendValidateOpConfig(DolvanRecorder& recorder, Handle backend,
                                                const Vyl_OpConfig_t& opConfig) {
  RecordingBlock block;
  const std::string opVar = recorder.uniqueName(opConfigBaseName(opConfig));
  // The printer gets the whole block, not just its writer, because the tensors' data belongs to
  // the block too and must be committed or dropped together with the text.
  const Vyl_ErrorHandle_t printed = printOpConfig(opConfig, opVar, block, nullptr);
  if (printed != 0) return printed;

  // Resolved after the op config, so that the op config's own fault is the one reported. The
  // block's tensor data is only referenced, so a failure here appends nothing.
  std::string backendText;
  const Vyl_ErrorHandle_t resolved = backendHandleText(backend, backendText);
  if (resolved != 0) return resolved;
  writeInterfaceCall(block.writer(), "backendValidateOpConfig", {backendText, opVar});
  return commitBlock(block, RecordedCall::backendValidateOpConfig);
}

Vyl_ErrorHandle_t recordBackendFree(DolvanRecorder& recorder, Handle backend) {
  RecordingBlock block;
  std::string backendText;
  // The text has to be taken while the handle is still mapped; after removeBackendName below it
  // could no longer be found.
  const Vyl_ErrorHandle_t resolved = backendHandleText(backend, backendText);
  if (resolved != 0) return resolved;
  writeInterfaceCall(block.writer(), "backendFree", {backendText});
  // The commit comes before the removal. In the other order, a failed write would leave the
  // recorded program with a live backend that later calls could not name.
  const Vyl_ErrorHandle_t result = commitBlock(block, RecordedCall::backendFree);
  if (result != 0) return result;  // the name stays: the backend is still live

  // Every handle found above is still mapped (the call lock is held), so only handle 0, written
  // as backendFree(NULL), has no name to forget.
  if (!recorder.removeBackendName(backend)) {
    DOLVAN_LOG_ERROR("Could not free backend handle");
    return kBackendFreeFailed;
  }
  return 0;
}

// Needs neither a recorder nor a handle, since no name is drawn and no backend is involved. The
// key is written as a number with a cast, for example (VylProperty_Key_t)7 for key 7, so a key
// without an enumerator can be recorded as well.
Vyl_ErrorHandle_t recordPropertyHasCapability(VylProperty_Key_t key) {
  RecordingBlock block;
  writeInterfaceCall(block.writer(), "propertyHasCapability",
                     {toEnumCast("VylProperty_Key_t", static_cast<std::uint32_t>(key))});
  return commitBlock(block, RecordedCall::propertyHasCapability);
}

}  // namespace dolvan
