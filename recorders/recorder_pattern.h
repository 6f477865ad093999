// What every recorder shares: the block it builds, the configuration-list procedure, the texts of
// backend, device and profile handles, the policy on custom configurations, and the commit step
// with each recorder's result codes.
//
// A recording builds exactly one block:
//
//   RecordingBlock block;                                   // fresh CodeWriter, indentation 3
//   ... declarations, printers, block.addData(...) ...      // text and data runs, in block order
//   writeInterfaceCall(block.writer(), "contextCreate", {backend, device, arr, "&" + ctx});
//   return commitBlock(block, RecordedCall::contextCreate); // all of it, or nothing
//
// The block's data runs are references to the caller's memory (tensor contents, context
// binaries): nothing is copied, so recording a 1 GiB tensor allocates no second GiB. The memory
// must stay valid until commitBlock returns, which is always within the recorded call. The runs
// reach the data file only together with the block's text: if any part of the commit fails,
// neither file keeps anything of the block, so every fread of the generated program reads the
// bytes of its own block. A recording that fails before its commit just drops the block.
//
// The same holds for the recorder's state: the names a block draws are taken only when the commit
// writes it (DolvanRecorder::CallScope), and a recorder changes any other state (a backend's name,
// a declared handle, a size variable, a fetch count) only once commitBlock reported success. So a
// recording that fails, at any step, leaves the recorder as it found it but for the numbers drawn
// (an execute's number among them, used up also by an execute whose text could not be written).
//
// All of this runs under the recorder's call lock, which the entry function holds.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "VylInterface.h"
#include "core/dolvan_recorder.h"
#include "emit/code_writer.h"
#include "emit/data_file_writer.h"
#include "log/handle_registry.h"

namespace dolvan {

// ---------------------------------------------------------------------------------------------
// The block

// The list of data runs is lent by the thread, like the writer's buffer (emit/code_writer.h), so
// that a block with data grows no list once the thread has recorded one like it.
class RecordingBlock {
 public:
  RecordingBlock();
  ~RecordingBlock();
  RecordingBlock(const RecordingBlock&) = delete;
  RecordingBlock& operator=(const RecordingBlock&) = delete;

  CodeWriter& writer() { return writer_; }

  // Adds the data of one fread of this block: `count` elements of `elementSize` bytes at `data`
  // (the caller's memory, referenced, not copied). Add runs in the order of the block's fread
  // statements. A count of 0 adds nothing.
  void addData(const void* data, std::uint32_t elementSize, std::uint64_t count);
  // Adds `byteSize` bytes at `data` as whole elements of `elementSize` bytes, the last one padded
  // with zero bytes when `byteSize` is not a multiple of the element size, so no byte is lost.
  // Returns the element count that the block's fread must read (byteSize / elementSize rounded
  // up).
  std::uint64_t addPaddedData(const void* data, std::uint64_t byteSize, std::uint32_t elementSize);

  const std::vector<DataRun>& dataRuns() const { return runs_; }
  // Adds the runs of another block, in their order, after this block's own.
  void addDataRuns(const std::vector<DataRun>& runs);
  // Empties the text and the runs, for another block composed in the same memory.
  void clear();

 private:
  CodeWriter writer_;
  std::vector<DataRun> runs_;
};

// A name a block uses as it stands (a sub-object's "<owner>_<role>"), claimed from the recorder so
// that no two generated variables share a name: the candidate itself when it is free, otherwise a
// fresh "<candidate>_<n>".
std::string claimName(std::string candidate);

// While it lives, the names claimed under `owner` (a name the current call has just drawn: an op
// variable, a tensor's variable) are members of its family (DolvanRecorder::openNameFamily): the
// same names, kept by the registry as the owner and a shared list of roles.
class NameFamilyScope {
 public:
  explicit NameFamilyScope(const std::string& owner);
  ~NameFamilyScope();
  NameFamilyScope(const NameFamilyScope&) = delete;
  NameFamilyScope& operator=(const NameFamilyScope&) = delete;
};

// claimName of the candidate composed in `name`, whose buffer is kept (a ScratchStrings string,
// say): afterwards `name` holds the name claimed, the candidate itself when it was free.
void claimInPlace(std::string& name);
// "<prefix><role>" ("<t>" and "_dims") composed into `name` and claimed in place; returns `name`.
const std::string& claimComposed(std::string& name, std::string_view prefix, std::string_view role);
// "<prefix><infix><number>" ("<op>", "_param_" and 2) composed into `name` and claimed in place.
const std::string& claimNumbered(std::string& name, std::string_view prefix, std::string_view infix,
                                 std::uint32_t number);
// Appends `item` to the text of a list joined by ", " (the elements of an array line written as
// one text): the separator goes before every item but the first. Items are never empty.
void appendListItem(std::string& list, std::string_view item);

// The call line of every block: VALIDATE(error, interface.<member>(<a1>, ..., <an>));
void writeInterfaceCall(CodeWriter& writer, std::string_view member,
                        std::initializer_list<std::string_view> args);
void writeInterfaceCall(CodeWriter& writer, std::string_view member,
                        const std::vector<std::string>& args);

// ---------------------------------------------------------------------------------------------
// Result codes and the commit

// Every recorded member (recordTensorCreate records both tensor-creation members).
enum class RecordedCall {
  backendCreate,
  backendSetConfig,
  backendRegisterOpPackage,
  backendGetSupportedOperations,
  backendValidateOpConfig,
  backendFree,
  propertyHasCapability,
  contextCreate,
  contextSetConfig,
  contextGetBinarySize,
  contextGetBinary,
  contextCreateFromBinary,
  contextCreateFromBinaryWithSignal,
  contextValidateBinary,
  contextFree,
  graphCreate,
  graphCreateSubgraph,
  graphSetConfig,
  graphAddNode,
  graphFinalize,
  graphRetrieve,
  graphExecute,
  tensorCreate,
  profileCreate,
  profileSetConfig,
  profileGetEvents,
  profileGetSubEvents,
  profileGetEventData,
  profileGetExtendedEventData,
  profileFree,
  deviceCreate,
  deviceSetConfig,
  deviceGetInfo,
  deviceFree,
  deviceGetPlatformInfo,
  deviceGetInfrastructure,
};

// The result codes of one recorder.
struct RecorderCodes {
  Vyl_ErrorHandle_t success;       // 0, or 4950 for a query whose results cannot be supplied
  Vyl_ErrorHandle_t writeFailure;  // the block's text could not be written
  // A data run could not be appended: the code of the printer or recorder that appends the data
  // (the tensor printer's 5999, which graphExecute answers as a tensor failure, 6004; the context
  // binary recorders' own code and message); the write-failure code where they are the same.
  Vyl_ErrorHandle_t dataFailure;
  const char* dataFailureMessage;  // logged at error level on a data failure, or null
};

const RecorderCodes& recorderCodes(RecordedCall call);

// The commit step: takes the block's text (with its final empty line) and writes it with its data
// runs through DolvanRecorder::writeBlock, all or nothing. Returns the recorder's success code,
// or its write-failure or data-failure code (the writers log their own messages; the recorder
// adds none, but for the data-failure message of its codes).
Vyl_ErrorHandle_t commitBlock(RecordingBlock& block, RecordedCall call);

// ---------------------------------------------------------------------------------------------
// Configuration lists

// Where empty lines stand around the elements of a configuration list.
enum class ConfigEmptyLines {
  beforeEachAndAfterList,  // backend configurations: one before each element, one after the list
  afterEach,               // one after each element
  none,
};

// Prints the elements of a NULL-terminated configuration list (itself possibly NULL) in order,
// up to the first NULL element: for each, `printer(element, owner, writer, elements)` is called
// with a non-null `const Cfg*`; it writes the element's lines, appends "&<name>" to `elements`
// (or nothing for a dropped custom configuration) and returns 0 or its failure code, which ends
// the list at once. Empty lines follow `rule`; an element's empty line is written also when the
// printer drops the element.
template <typename Cfg, typename Printer>
Vyl_ErrorHandle_t printConfigElements(CodeWriter& writer, const Cfg* const* list,
                                      const std::string& owner, Printer&& printer,
                                      ConfigEmptyLines rule, std::vector<std::string>& elements) {
  if (list != nullptr) {
    for (const Cfg* const* entry = list; *entry != nullptr; ++entry) {
      if (rule == ConfigEmptyLines::beforeEachAndAfterList) writer.writeBlankLine();
      const Vyl_ErrorHandle_t result = printer(*entry, owner, writer, elements);
      if (result != 0) return result;
      if (rule == ConfigEmptyLines::afterEach) writer.writeBlankLine();
    }
  }
  if (rule == ConfigEmptyLines::beforeEachAndAfterList) writer.writeBlankLine();
  return 0;
}

// Ends the element list with "NULL", draws the array name uniqueName(arrayOwner + "_config") and
// writes `const <cfgType>* <name>[] = {<elements>, NULL};`. Returns the array name, which the
// call passes as its configuration argument.
std::string writeConfigArray(CodeWriter& writer, std::string_view cfgType,
                             const std::string& arrayOwner, std::vector<std::string>& elements);

// The whole configuration-list procedure: the elements (printConfigElements with `owner`), then
// the array named after `arrayOwner` (writeConfigArray), whose name is stored in `arrayName`.
// `cfgType` is the record type, e.g. "VylContext_Config_t". On a printer failure nothing is
// drawn for the array and the code is returned.
//
// Callers with other needs use the two steps: recordBackendCreate draws its backend name between
// them, and recordProfileSetConfig passes NULL instead of an array when the list pointer is NULL.
template <typename Cfg, typename Printer>
Vyl_ErrorHandle_t recordConfigList(RecordingBlock& block, const Cfg* const* list,
                                   const std::string& owner, const std::string& arrayOwner,
                                   Printer&& printer, ConfigEmptyLines rule,
                                   std::string_view cfgType, std::string& arrayName) {
  std::vector<std::string> elements;
  const Vyl_ErrorHandle_t result =
      printConfigElements(block.writer(), list, owner, printer, rule, elements);
  if (result != 0) return result;
  arrayName = writeConfigArray(block.writer(), cfgType, arrayOwner, elements);
  return 0;
}

// The same, with the owner text also naming the array (every family but the backend's).
template <typename Cfg, typename Printer>
Vyl_ErrorHandle_t recordConfigList(RecordingBlock& block, const Cfg* const* list,
                                   const std::string& owner, Printer&& printer,
                                   ConfigEmptyLines rule, std::string_view cfgType,
                                   std::string& arrayName) {
  return recordConfigList(block, list, owner, owner, printer, rule, cfgType, arrayName);
}

// ---------------------------------------------------------------------------------------------
// Custom configurations

enum class ConfigFamily { backend, context, device, graph, profile };

// A configuration whose custom pointer is not NULL is never printed. With no backend ID
// configured it is dropped: the warning is logged (level 2) and 0 returned, and the printer
// writes nothing and appends nothing. With a backend ID the family's error is logged and its code
// returned (backend 4004, context 5000, device 1000, graph 6000, profile 1004).
Vyl_ErrorHandle_t customConfigPolicy(ConfigFamily family);

// An option number that the family's printer does not know: logs "Unknown config option
// provided: ..." and returns the family's code (backend 4004, context 5000, device 1004,
// graph 6000, profile 1004).
Vyl_ErrorHandle_t unknownConfigOption(ConfigFamily family, std::uint32_t option);

// ---------------------------------------------------------------------------------------------
// Handles as text

constexpr Vyl_ErrorHandle_t kUnknownBackendCode = 4011;
constexpr Vyl_ErrorHandle_t kUnknownDeviceCode = 14000;

// Backend handle: 0 gives "NULL", a live handle its variable name (backend_<n>); any other handle
// logs "No backend associated with the provided handle" and returns `unknownCode` (4011;
// contextValidateBinary passes 5002), leaving `text` untouched.
Vyl_ErrorHandle_t backendHandleText(Handle backend, std::string& text,
                                    Vyl_ErrorHandle_t unknownCode = kUnknownBackendCode);
// Device handle: 0 gives "NULL", a registered handle the device's variable name; any other logs
// "No device associated with the provided handle" and returns `unknownCode` (14000;
// contextValidateBinary passes 5002).
Vyl_ErrorHandle_t deviceHandleText(Handle device, std::string& text,
                                   Vyl_ErrorHandle_t unknownCode = kUnknownDeviceCode);
// The backend and device texts of a call that names both (the context calls), the backend's
// first, so an unknown backend is reported before an unknown device; the codes as above.
Vyl_ErrorHandle_t backendAndDeviceTexts(Handle backend, Handle device, std::string& backendText,
                                        std::string& deviceText,
                                        Vyl_ErrorHandle_t unknownBackendCode = kUnknownBackendCode,
                                        Vyl_ErrorHandle_t unknownDeviceCode = kUnknownDeviceCode);
// Profile handle: the profile's variable name, or "NULL" for 0 and for a handle that names no
// profile (nothing logged).
std::string profileHandleText(Handle profile);

}  // namespace dolvan
