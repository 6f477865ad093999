/*
 * Turns profiler calls into source text that repeats them, one block per call. Each recorder fills
 * a local RecordingBlock, first with the declarations its arguments need and then with the
 * interface call, and hands it to commitBlock, whose result it returns. A failure on the way
 * returns before commitBlock, so the text already written to that block goes no further. Query
 * out-pointers are only compared with null and never read, so the text depends on which of them
 * were passed and not on what they point to. Names for new variables are drawn from the
 * DolvanRecorder singleton, while the profile variable's name comes from the caller.
 */
#include "recorders/profile_recorders.h"

#include "core/dolvan_recorder.h"
#include "emit/value_text.h"
#include "recorders/recorder_pattern.h"

namespace dolvan {

namespace {

const char* const kEventDataComment =
    "// The event data will not be used in any way, any usage must be inserted manually if "
    "desired.";

std::string uniqueName(const std::string& base) {
  return DolvanRecorder::getInstance().uniqueName(base);
}

// The argument of one query out-pointer: `&<base>_<n>` after its declaration `<type> <base>_<n>;`
// when the host's pointer is set, else NULL with no name drawn.
std::string outArgument(CodeWriter& writer, const void* out, const char* type, const char* base) {
  if (out == nullptr) return "NULL";
  // Drawing and declaring happen while the argument is being built, so the declaration stands
  // ahead of the call that takes its address. With base "numEvents" drawn for the first time, the
  // block gets a declaration of numEvents_0 and the argument is "&numEvents_0".
  const std::string var = uniqueName(base);
  writer.writeDeclaration(type, var);
  return "&" + var;
}

// The data argument of profileGetEventData and profileGetExtendedEventData: the comment line
// comes only with the declaration.
std::string eventDataArgument(CodeWriter& writer, const void* out, const char* type,
                              const char* base) {
  if (out != nullptr) writer.writeLine(kEventDataComment);
  return outArgument(writer, out, type, base);
}

// The id goes into the text as the number the host passed, widened to 64 bits, and is not tied to
// a variable declared by an earlier query.
std::string eventIdText(VylProfile_EventId_t eventId) {
  return toEnumCast("VylProfile_EventId_t", static_cast<std::uint64_t>(eventId));
}

}  // namespace

// Prints one config and appends the address of its variable to `elements`, in call order, for the
// array written afterwards. `config` must not be null, as its option is read at once. The returns
// inside the switch come before any name is drawn, so they leave the writer and `elements` as they
// were.
Vyl_ErrorHandle_t printProfileConfig(const VylProfile_Config_t* config, const std::string& owner,
                                     CodeWriter& writer, std::vector<std::string>& elements) {
  std::string name;
  switch (config->option) {
    case VYL_PROFILE_CONFIG_OPTION_MAX_EVENTS: {
      // For owner "profile_0" and a limit of 1000, the name is drawn from the base
      // "profile_0_maxEvents" and the initializer reads ".numMaxEvents=1000ULL".
      name = uniqueName(owner + "_maxEvents");
      std::string value = ".numMaxEvents=";
      appendDecimal(value, static_cast<std::uint64_t>(config->numMaxEvents));
      value += "ULL";
      writer.writeStructInit(kProfileConfigType, name,
                             {"VYL_PROFILE_CONFIG_OPTION_MAX_EVENTS", value});
      break;
    }
    case VYL_PROFILE_CONFIG_OPTION_CUSTOM:
      // Decided before any name is drawn (the device family draws first).
      if (config->customConfig != nullptr) return customConfigPolicy(ConfigFamily::profile);
      name = uniqueName(owner + "_customConfig");
      writer.writeStructInit(kProfileConfigType, name,
                             {"VYL_PROFILE_CONFIG_OPTION_CUSTOM", ".customConfig=NULL"});
      break;
    default:
      return unknownConfigOption(ConfigFamily::profile, config->option);
  }
  // Each case that reaches this point has set `name`; a new case must do so too, or a bare "&"
  // lands in the array.
  elements.push_back("&" + name);
  return 0;
}

// Declares `profileVar` as given, so the name must be settled before the call. The later recorders
// that take a profile variable refer to it by this name and declare nothing for it.
Vyl_ErrorHandle_t recordProfileCreate(const std::string& profileVar, Handle backend,
                                      VylProfile_Level_t level) {
  RecordingBlock block;
  CodeWriter& writer = block.writer();
  writer.writeDeclaration("Vyl_ProfileHandle_t", profileVar);
  std::string backendText;
  const Vyl_ErrorHandle_t result = backendHandleText(backend, backendText);
  // The declaration is already in the block here, but the block is dropped uncommitted.
  if (result != 0) return result;
  writeInterfaceCall(
      writer, "profileCreate",
      {backendText, toEnumCast("VylProfile_Level_t", static_cast<std::uint32_t>(level)),
       "&" + profileVar});
  return commitBlock(block, RecordedCall::profileCreate);
}

Vyl_ErrorHandle_t recordProfileSetConfig(const std::string& profileVar,
                                         const VylProfile_Config_t* const* configs) {
  RecordingBlock block;
  CodeWriter& writer = block.writer();
  // A NULL list is passed as NULL; this family alone writes no {NULL} array for it.
  std::string configArgument = "NULL";
  if (configs != nullptr) {
    std::vector<std::string> elements;
    // The config variables must be written before the array, which holds their addresses.
    // printProfileConfig is passed as the printer of a single element and fills `elements`.
    const Vyl_ErrorHandle_t result = printConfigElements(
        writer, configs, profileVar, printProfileConfig, ConfigEmptyLines::afterEach, elements);
    if (result != 0) return result;
    configArgument = writeConfigArray(writer, kProfileConfigType, profileVar, elements);
  }
  writeInterfaceCall(writer, "profileSetConfig", {profileVar, configArgument});
  return commitBlock(block, RecordedCall::profileSetConfig);
}

// The two out-pointers are handled independently: with only `numEvents` set, the ids argument is
// NULL and just the counter is declared.
Vyl_ErrorHandle_t recordProfileGetEvents(const std::string& profileVar,
                                         const VylProfile_EventId_t* const* eventIds,
                                         const std::uint32_t* numEvents) {
  RecordingBlock block;
  CodeWriter& writer = block.writer();
  const std::string idsArgument =
      outArgument(writer, eventIds, "const VylProfile_EventId_t*", "profileEventIds");
  const std::string countArgument = outArgument(writer, numEvents, "uint32_t", "numEvents");
  writeInterfaceCall(writer, "profileGetEvents", {profileVar, idsArgument, countArgument});
  return commitBlock(block, RecordedCall::profileGetEvents);
}

// Takes no profile variable, as the call names its event by id alone.
Vyl_ErrorHandle_t recordProfileGetSubEvents(VylProfile_EventId_t eventId,
                                            const VylProfile_EventId_t* const* subEventIds,
                                            const std::uint32_t* numSubEvents) {
  RecordingBlock block;
  CodeWriter& writer = block.writer();
  const std::string idsArgument =
      outArgument(writer, subEventIds, "const VylProfile_EventId_t*", "subEventIds");
  const std::string countArgument = outArgument(writer, numSubEvents, "uint32_t", "numSubEvents");
  writeInterfaceCall(writer, "profileGetSubEvents",
                     {eventIdText(eventId), idsArgument, countArgument});
  return commitBlock(block, RecordedCall::profileGetSubEvents);
}

// With a null `eventData` the block holds just the call, with NULL as its second argument.
Vyl_ErrorHandle_t recordProfileGetEventData(VylProfile_EventId_t eventId,
                                            const VylProfile_EventData_t* eventData) {
  RecordingBlock block;
  CodeWriter& writer = block.writer();
  const std::string dataArgument =
      eventDataArgument(writer, eventData, "VylProfile_EventData_t", "eventData");
  writeInterfaceCall(writer, "profileGetEventData", {eventIdText(eventId), dataArgument});
  return commitBlock(block, RecordedCall::profileGetEventData);
}

Vyl_ErrorHandle_t recordProfileGetExtendedEventData(
    VylProfile_EventId_t eventId, const VylProfile_ExtendedEventData_t* eventData) {
  RecordingBlock block;
  CodeWriter& writer = block.writer();
  const std::string dataArgument =
      eventDataArgument(writer, eventData, "VylProfile_ExtendedEventData_t", "extendedEventData");
  writeInterfaceCall(writer, "profileGetExtendedEventData", {eventIdText(eventId), dataArgument});
  return commitBlock(block, RecordedCall::profileGetExtendedEventData);
}

Vyl_ErrorHandle_t recordProfileFree(const std::string& profileVar) {
  RecordingBlock block;
  writeInterfaceCall(block.writer(), "profileFree", {profileVar});
  return commitBlock(block, RecordedCall::profileFree);
}

}  // namespace dolvan
