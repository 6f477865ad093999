/*
 * Holds the shared steps of recording one call: collect the text and data runs in a block, hand
 * both to the recorder in one write, and turn the outcome into the code for that call. A recorder
 * fills the block through its writer and the add functions, then passes it to commitBlock, which
 * looks up the codes in a table ordered like RecordedCall. Name claims go to the recorder, unless
 * this thread is composing a node ahead, in which case they are only noted there. The remaining
 * functions write configuration arrays, choose codes for refused configurations and turn handles
 * into the variable names used in the generated source.
 */
#include "recorders/recorder_pattern.h"

#include <cstddef>

#include "emit/value_text.h"
#include "log/logger.h"
#include "log/thread_kept.h"
#include "recorders/prepared_node.h"

namespace dolvan {

// ---------------------------------------------------------------------------------------------
// The block

namespace {

// A list grown beyond this many runs by an unusual block is not kept.
constexpr std::size_t kMostRunsKept = 1024;

// The thread's spare list of runs. A block made while another holds it (a nested recording), or
// by an exit-time destructor, makes its own.
struct SpareRuns {
  // Kept for its capacity, not its content: a list is cleared before it is stored here, so the
  // next block starts empty.
  std::vector<DataRun> runs;
};

}  // namespace

// The swap leaves the spare without the list, so a nested block finds nothing to share and cannot
// touch the runs of the outer one. Without a spare the block keeps its own fresh list.
RecordingBlock::RecordingBlock() : writer_(kBlockIndentWidth) {
  if (SpareRuns* spare = ThreadKept<SpareRuns>::get()) runs_.swap(spare->runs);
}

// Gives the list back to the thread, unless the spare is gone or the list has grown beyond the
// limit.
RecordingBlock::~RecordingBlock() {
  SpareRuns* spare = ThreadKept<SpareRuns>::get();
  if (spare == nullptr || runs_.capacity() > kMostRunsKept) return;
  // The larger list wins. If a nested block has already returned one with capacity 64, an outer
  // list of 256 replaces it, while an outer list of 16 is dropped.
  if (spare->runs.capacity() >= runs_.capacity()) return;
  // clear() keeps the capacity, which is what is being saved; the smaller list swapped out is
  // freed with the block.
  runs_.clear();
  spare->runs.swap(runs_);
}

// The run refers to the caller's memory and does not copy it, so the data must stay valid and
// unchanged until the block is committed. An empty run is left out, and its pointer is not looked
// at.
void RecordingBlock::addData(const void* data, std::uint32_t elementSize, std::uint64_t count) {
  if (count == 0 || elementSize == 0) return;
  runs_.push_back(DataRun{data, elementSize, count});
}

std::uint64_t RecordingBlock::addPaddedData(const void* data, std::uint64_t byteSize,
                                            std::uint32_t elementSize) {
  return appendPaddedRuns(runs_, data, byteSize, elementSize);
}

// Appends behind the runs already present and keeps their order, which is the order the recorder
// receives.
void RecordingBlock::addDataRuns(const std::vector<DataRun>& runs) {
  runs_.insert(runs_.end(), runs.begin(), runs.end());
}

// Drops text and runs together, so that a block used again does not pair new text with old data.
void RecordingBlock::clear() {
  writer_.clearText();
  runs_.clear();
}

// A node composed ahead of the call lock claims nothing from the recorder: its names are noted
// as roles and claimed under the lock (recorders/prepared_node.h), and it opens no family.
std::string claimName(std::string candidate) {
  if (PreparedNode* ahead = PreparedNode::composingOnThisThread()) {
    ahead->noteClaim(candidate);
    return candidate;
  }
  // The recorder may answer with another name than the candidate, so callers must write the
  // returned one.
  return DolvanRecorder::getInstance().claimName(std::move(candidate));
}

// Opening and closing test the same condition separately. A scope must therefore not span the
// start or end of composing on its thread, or the recorder would see an open without its close, or
// the reverse.
NameFamilyScope::NameFamilyScope(const std::string& owner) {
  if (PreparedNode::composingOnThisThread() != nullptr) return;
  DolvanRecorder::getInstance().openNameFamily(owner);
}

NameFamilyScope::~NameFamilyScope() {
  if (PreparedNode::composingOnThisThread() != nullptr) return;
  DolvanRecorder::getInstance().closeNameFamily();
}

// `name` is both input and result: under the lock the recorder may replace it, so text that uses
// the name has to be composed after this call.
void claimInPlace(std::string& name) {
  if (PreparedNode* ahead = PreparedNode::composingOnThisThread()) {
    ahead->noteClaim(name);
    return;
  }
  DolvanRecorder::getInstance().claimInPlace(name);
}

// Neither `prefix` nor `role` may view into `name`, which is cleared before they are read. The
// returned reference is `name` itself, holding the claimed form, so a call can be used directly as
// an initializer.
const std::string& claimComposed(std::string& name, std::string_view prefix,
                                 std::string_view role) {
  name.clear();  // then appended to: a string's append costs less than its assign
  name.append(prefix.data(), prefix.size());
  name.append(role.data(), role.size());
  claimInPlace(name);
  return name;
}

// Prefix "p", infix "_config_" and number 3 give the candidate "p_config_3"; the claim may still
// change it. The views must not point into `name` here either.
const std::string& claimNumbered(std::string& name, std::string_view prefix, std::string_view infix,
                                 std::uint32_t number) {
  name.clear();
  name.append(prefix.data(), prefix.size());
  name.append(infix.data(), infix.size());
  appendDecimal(name, number);
  claimInPlace(name);
  return name;
}

// An empty list means that no item has been added yet: "a" then "b" gives "a, b". An empty first
// item leaves no trace, so the next one gets no separator.
void appendListItem(std::string& list, std::string_view item) {
  if (!list.empty()) list += ", ";
  list.append(item.data(), item.size());
}

// Both overloads fix the macro, error variable and interface variable that the generated program
// must provide under these names. This one suits an argument list known in the source, the other a
// list built at run time.
void writeInterfaceCall(CodeWriter& writer, std::string_view member,
                        std::initializer_list<std::string_view> args) {
  writer.writeValidateInterfaceCall("VALIDATE", "error", "interface", member, args);
}

void writeInterfaceCall(CodeWriter& writer, std::string_view member,
                        const std::vector<std::string>& args) {
  writer.writeValidateInterfaceCall("VALIDATE", "error", "interface", member, args);
}

// ---------------------------------------------------------------------------------------------
// Result codes and the commit

namespace {

constexpr Vyl_ErrorHandle_t kOk = 0;
constexpr Vyl_ErrorHandle_t kNoResult = 4950;  // recorded query, results not supplied

constexpr const char* kBinaryAppendMessage =
    "Failed to write context binary to disk, ensure binaryBufferSize matches the actual buffer "
    "size.";

// For members that report a failed text write and a failed data write with the same code and log
// no message of their own for the data.
constexpr RecorderCodes codes(Vyl_ErrorHandle_t success, Vyl_ErrorHandle_t writeFailure) {
  return RecorderCodes{success, writeFailure, writeFailure, nullptr};
}

// In the order of RecordedCall.
constexpr RecorderCodes kRecorderCodes[] = {
    codes(kOk, 4999),                         // backendCreate
    codes(kOk, 4999),                         // backendSetConfig
    codes(kOk, 4999),                         // backendRegisterOpPackage
    codes(kNoResult, 4999),                   // backendGetSupportedOperations
    {kOk, 4999, 5999, nullptr},               // backendValidateOpConfig: printTensor's 5999
    codes(kOk, 4999),                         // backendFree
    codes(kNoResult, 4999),                   // propertyHasCapability
    codes(kOk, 5999),                         // contextCreate
    codes(kOk, 5999),                         // contextSetConfig
    codes(kNoResult, 5999),                   // contextGetBinarySize
    codes(kNoResult, 5999),                   // contextGetBinary
    {kOk, 5999, 5005, kBinaryAppendMessage},  // contextCreateFromBinary
    {kOk, 5999, 5005, kBinaryAppendMessage},  // contextCreateFromBinaryWithSignal
    {kOk, 5999, 5999, kBinaryAppendMessage},  // contextValidateBinary
    codes(kOk, 5999),                         // contextFree
    codes(kOk, 5999),                         // graphCreate
    codes(kOk, 5999),                         // graphCreateSubgraph
    codes(kOk, 6999),                         // graphSetConfig
    {kOk, 4999, 5999, nullptr},               // graphAddNode: printTensor's 5999
    codes(kOk, 5999),                         // graphFinalize
    codes(kOk, 5999),                         // graphRetrieve
    {kOk, 5999, 6004, nullptr},               // graphExecute: a tensor failure, 6004
    codes(kOk, 5999),                         // tensorCreate
    codes(kOk, 12999),                        // profileCreate
    codes(kOk, 12999),                        // profileSetConfig
    codes(kNoResult, 12999),                  // profileGetEvents
    codes(kNoResult, 12999),                  // profileGetSubEvents
    codes(kNoResult, 12999),                  // profileGetEventData
    codes(kNoResult, 12999),                  // profileGetExtendedEventData
    codes(kOk, 12999),                        // profileFree
    codes(kOk, 14999),                        // deviceCreate
    codes(kOk, 14999),                        // deviceSetConfig
    codes(kNoResult, 14999),                  // deviceGetInfo
    codes(kOk, 14999),                        // deviceFree
    codes(kNoResult, 14999),                  // deviceGetPlatformInfo
    codes(kNoResult, 14999),                  // deviceGetInfrastructure
};
// Catches a missing or surplus row, but not two rows in the wrong order. It also relies on
// deviceGetInfrastructure being the last enumerator, so a member added behind it needs this line
// changed too.
static_assert(sizeof kRecorderCodes / sizeof kRecorderCodes[0] ==
                  static_cast<std::size_t>(RecordedCall::deviceGetInfrastructure) + 1,
              "one row of codes per recorded member");

}  // namespace

// The index is not checked at run time; the assertion above covers the enumerators up to the last
// one.
const RecorderCodes& recorderCodes(RecordedCall call) {
  return kRecorderCodes[static_cast<std::size_t>(call)];
}

// Writes the block and picks the code from the outcome. For contextCreateFromBinary, success gives
// 0, a data failure logs the message and gives 5005, and a text failure gives 5999. For
// profileGetEvents, even a successful write gives 4950.
Vyl_ErrorHandle_t commitBlock(RecordingBlock& block, RecordedCall call) {
  const RecorderCodes& result = recorderCodes(call);
  // The text is written from the writer's own buffer, not copied out first.
  const BlockWrite written =
      DolvanRecorder::getInstance().writeBlock(block.writer().finishText(true), block.dataRuns());
  // Only after writeBlock has returned, since it reads from this buffer. The text goes whatever
  // the outcome was, while the runs stay listed until clear() or the destructor.
  block.writer().clearText();
  switch (written) {
    case BlockWrite::written:
      return result.success;
    case BlockWrite::dataFailed:
      if (result.dataFailureMessage != nullptr) DOLVAN_LOG_ERROR("%s", result.dataFailureMessage);
      return result.dataFailure;
    // Leaves the switch for the common return below, which also serves as the answer for a value
    // outside the enumerators.
    case BlockWrite::textFailed:
      break;
  }
  return result.writeFailure;
}

// ---------------------------------------------------------------------------------------------
// Configuration lists

std::string writeConfigArray(CodeWriter& writer, std::string_view cfgType,
                             const std::string& arrayOwner, std::vector<std::string>& elements) {
  // Terminates the list in the caller's own vector, so call this once per list. Elements "&a" and
  // "&b" become an array of three entries, the last one NULL.
  elements.emplace_back("NULL");
  // Drawn from the recorder directly, not through claimName, so a node being composed ahead would
  // not have this name noted.
  const std::string arrayName = DolvanRecorder::getInstance().uniqueName(arrayOwner + "_config");
  std::string type = "const ";
  type.append(cfgType.data(), cfgType.size());
  type += '*';
  writer.writeArrayInit(type, arrayName, elements);
  return arrayName;
}

// ---------------------------------------------------------------------------------------------
// Custom configurations

namespace {

// This library's own backend ID (its provider record's).
constexpr std::uint32_t kDolvanBackendId = 2;

const char* const kCustomConfigWarning =
    "Custom config provided without specifying backend ID, provide a backend ID via "
    "VylDolvan_Initialize() to record custom configs.";
const char* const kDolvanCustomConfigError =
    "Dolvan backend ID was provided and a custom config was passed to VylBackend_Initialize(). "
    "Dolvan does not support custom configs.";

}  // namespace

// A result of 0 tells the caller to drop the custom configuration and go on; any other value is
// the code to refuse the call with. Once a backend ID is set, every family refuses.
Vyl_ErrorHandle_t customConfigPolicy(ConfigFamily family) {
  const std::uint32_t backendId = DolvanRecorder::getInstance().getBackendId();
  if (backendId == 0) {
    DOLVAN_LOG_WARN("%s", kCustomConfigWarning);
    return 0;
  }
  // Selects the message only, never the code: for a graph, ID 2 and ID 7 both give 6000 with
  // different log lines.
  const bool dolvan = backendId == kDolvanBackendId;
  const long id = static_cast<long>(backendId);
  switch (family) {
    case ConfigFamily::backend:
      if (dolvan) {
        DOLVAN_LOG_ERROR("%s", kDolvanCustomConfigError);
      } else {
        DOLVAN_LOG_ERROR("Unknown backend ID provided: %ld", id);
      }
      return 4004;
    case ConfigFamily::context:
      DOLVAN_LOG_ERROR("Custom context config parsing not supported for chosen backend ID");
      return 5000;
    case ConfigFamily::device:
      DOLVAN_LOG_ERROR("Custom device config parsing not supported for chosen backend ID");
      return 1000;
    case ConfigFamily::graph:
      if (dolvan) {
        DOLVAN_LOG_ERROR("%s", kDolvanCustomConfigError);
      } else {
        DOLVAN_LOG_ERROR("Unknown or unsupported backend ID provided: %ld", id);
      }
      return 6000;
    case ConfigFamily::profile:
      if (dolvan) {
        DOLVAN_LOG_ERROR("%s", kDolvanCustomConfigError);
      } else {
        DOLVAN_LOG_ERROR("Custom profile config parsing not supported for backend ID %ld", id);
      }
      return 1004;
  }
  // Reached only by a value outside the enumerators; the cases above all return.
  return 1004;
}

// Gives the same code as customConfigPolicy for every family but the device one, which has 1004
// here and 1000 there. Each cast matches its format: int for %d, long for %ld.
Vyl_ErrorHandle_t unknownConfigOption(ConfigFamily family, std::uint32_t option) {
  switch (family) {
    case ConfigFamily::device:
      DOLVAN_LOG_ERROR("Unknown config option provided: %d", static_cast<int>(option));
      return 1004;
    case ConfigFamily::backend:
      DOLVAN_LOG_ERROR("Unknown config option provided: %ld", static_cast<long>(option));
      return 4004;
    case ConfigFamily::context:
      DOLVAN_LOG_ERROR("Unknown config option provided: %ld", static_cast<long>(option));
      return 5000;
    case ConfigFamily::graph:
      DOLVAN_LOG_ERROR("Unknown config option provided: %ld", static_cast<long>(option));
      return 6000;
    case ConfigFamily::profile:
      DOLVAN_LOG_ERROR("Unknown config option provided: %ld", static_cast<long>(option));
      return 1004;
  }
  return 1004;
}

// ---------------------------------------------------------------------------------------------
// Handles as text

Vyl_ErrorHandle_t backendHandleText(Handle backend, std::string& text,
                                    Vyl_ErrorHandle_t unknownCode) {
  // Handle 0 is a valid way to pass no backend, so it succeeds without asking the recorder.
  if (backend == 0) {
    text = "NULL";
    return 0;
  }
  // An empty name is how an unregistered handle shows. `text` is then left as it was, and the
  // caller's own code is returned, since members report this case differently.
  std::string name = DolvanRecorder::getInstance().getBackendName(backend);
  if (name.empty()) {
    DOLVAN_LOG_ERROR("No backend associated with the provided handle");
    return unknownCode;
  }
  text = std::move(name);
  return 0;
}

Vyl_ErrorHandle_t deviceHandleText(Handle device, std::string& text,
                                   Vyl_ErrorHandle_t unknownCode) {
  if (device == 0) {
    text = "NULL";
    return 0;
  }
  // The shared pointer keeps the record alive while its name is copied out, even if the registry
  // lets go of it meanwhile.
  const std::shared_ptr<DolvanDevice> record = DolvanRecorder::getInstance().getDevice(device);
  if (!record) {
    DOLVAN_LOG_ERROR("No device associated with the provided handle");
    return unknownCode;
  }
  text = record->varName;
  return 0;
}

// The backend is resolved first, so when both handles are unknown its code is returned and the
// device is not looked up. If only the device is unknown, `backendText` has already been set.
Vyl_ErrorHandle_t backendAndDeviceTexts(Handle backend, Handle device, std::string& backendText,
                                        std::string& deviceText,
                                        Vyl_ErrorHandle_t unknownBackendCode,
                                        Vyl_ErrorHandle_t unknownDeviceCode) {
  const Vyl_ErrorHandle_t result = backendHandleText(backend, backendText, unknownBackendCode);
  if (result != 0) return result;
  return deviceHandleText(device, deviceText, unknownDeviceCode);
}

// Unlike the backend and device lookups this cannot fail: an unknown profile becomes NULL without
// a log line, so the caller cannot tell it from handle 0.
std::string profileHandleText(Handle profile) {
  if (profile == 0) return "NULL";
  const std::shared_ptr<DolvanProfile> record = DolvanRecorder::getInstance().getProfile(profile);
  return record ? record->varName : std::string("NULL");
}

}  // namespace dolvan
