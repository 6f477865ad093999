/*
 * Turns fuzzer input into a sequence of calls on the library's interface table and its two
 * exported functions. run() picks member numbers until the input or the call limit runs out, and
 * call() builds the arguments for one number, makes the call and hands new handles to keep(), so
 * that later calls can draw them from the pools. The log callback can enter call() again in the
 * middle of a call, within limits held by counters in the session. The arena holds the records of
 * a call and is cleared when the outermost call ends. freeEverything() releases what the pools
 * hold and blocks nested calls from then on.
 */
#include "tests/fuzz/call_session.h"

#include <cstdarg>
#include <cstdio>

#include "VylDolvan.h"

namespace dolvan_fuzz {

// Passes fixed values for four options: the two file names, header and footer on, and backend ID
// 0. The entries and the list are locals, so they are valid only during the call; the names belong
// to the caller. Returns the library's result unchanged.
Vyl_ErrorHandle_t switchRecordingTo(const char* model, const char* data) {
  VylDolvan_Config_t files{};
  files.option = VYL_DOLVAN_CONFIG_OPTION_FILE_CONFIG;
  files.fileConfig.modelFileName = model;
  files.fileConfig.dataFileName = data;
  VylDolvan_Config_t header{};
  header.option = VYL_DOLVAN_CONFIG_WRITE_OUTPUT_HEADER;
  header.writeOutputHeader = 1;
  VylDolvan_Config_t footer{};
  footer.option = VYL_DOLVAN_CONFIG_WRITE_OUTPUT_FOOTER;
  footer.writeOutputFooter = 1;
  VylDolvan_Config_t backend{};
  backend.option = VYL_DOLVAN_CONFIG_OPTION_BACKEND_ID;
  backend.backendId = 0;
  // The closing nullptr ends the list, which is passed without a count.
  const VylDolvan_Config_t* configs[] = {&files, &header, &footer, &backend, nullptr};
  return VylDolvan_initialize(configs);
}

namespace {

// The session whose input the log callback draws from (one at a time: the fuzz target runs its
// inputs one after another on one thread).
CallSession* currentSession = nullptr;

// The table's slots take the numbers 0 to 74, so the exported functions follow as 75 and 76, and
// one pick below kMembers can reach any of them.
constexpr unsigned kDolvanInitialize = 75;
constexpr unsigned kGetProviders = 76;
constexpr unsigned kMembers = 77;  // the 75 slots and the two exported functions

// The members with a recorder or checks of their own, drawn more often than the empty slots.
constexpr unsigned kActiveMembers[] = {
    0,
    1,
    2,
    3,
    4,
    5,
    6,
    7,
    8,
    9,
    10,
    11,
    12,
    13,
    14,
    15,
    16,
    17,
    18,
    19,
    20,
    21,
    23,
    24,
    25,
    26,
    27,
    28,
    29,
    30,
    31,
    32,
    33,
    34,
    37,
    39,
    40,
    41,
    42,
    43,
    48,
    49,
    50,
    51,
    52,
    53,
    54,
    55,
    kDolvanInitialize,
    kGetProviders,
};

// Nested calls from the log callback: at most this deep, and this many in one input.
constexpr unsigned kMaxNesting = 2;
// Compared with nestedCalls_, which grows with every nested call and does not go down again,
// unlike nesting_.
constexpr unsigned kMaxNestedCalls = 32;

// Formats the message as a sink would, so every format meets its arguments.
void format(const char* text, va_list args) {
  char line[512];
  // vsnprintf uses up the list it is given, so it works on a copy and the caller's `args` stays
  // usable. Longer messages are cut to fit the 512 bytes, terminator included.
  va_list copy;
  va_copy(copy, args);
  std::vsnprintf(line, sizeof line, text, copy);
  va_end(copy);
}

}  // namespace

// records_ is given arena_ and tensorIds_ so that it shares them with the session: an id that
// call() adds after creating a tensor can turn up in the next tensor built.
CallSession::CallSession(FuzzInput& in, const VYL_INTERFACE_VER_TYPE& table)
    : in_(in), records_(in, arena_, tensorIds_), table_(table) {
  // The callbacks are static functions without a session argument; this pointer is how
  // reentrantSink() finds the session to call into.
  currentSession = this;
}

CallSession::~CallSession() {
  // From here on reentrantSink() only formats, so a message that arrives later doesn't touch a
  // destroyed session. The handles are not freed here; that takes a call to freeEverything()
  // beforehand.
  currentSession = nullptr;
}

void CallSession::plainSink(const char* text, VylLog_Level_t, std::uint64_t, va_list args) {
  format(text, args);
}

void CallSession::reentrantSink(const char* text, VylLog_Level_t, std::uint64_t, va_list args) {
  format(text, args);
  if (currentSession != nullptr) currentSession->onMessage();
}

// A message arrived in the middle of a call: now and then make another call from inside it.
void CallSession::onMessage() {
  // The limits are tested before any input is drawn, so a refused message uses none. Refusing
  // while cleaning_ is set matters because freeEverything() walks the pools, and a nested create
  // could add to the one being walked. With a limit of 2, a call may hold a nested call and that
  // one another, but no more.
  if (cleaning_ || nesting_ >= kMaxNesting || nestedCalls_ >= kMaxNestedCalls) return;
  if (!in_.chance(30)) return;
  // Raised before the call so that messages logged inside it see the new depth, and lowered after
  // it returns. call() also reads nesting_ to decide whether the arena may be cleared.
  ++nesting_;
  ++nestedCalls_;
  call(in_.pick(kMembers));
  --nesting_;
}

// How many times a call is made with the same arguments: hosts repeat calls (an op validated
// many times draws name after name from one base, M_PI_0, M_PI_1, M_PI_2 ...).
unsigned CallSession::repeats() {
  // Gives 1, or 2 to 6 when the draw succeeds.
  return in_.chance(20) ? 2 + in_.pick(5) : 1;
}

VylLog_Callback_t CallSession::callback() {
  // Of eight draws, one gives NULL, two the sink that only formats, and five the one that may call
  // back into the library.
  switch (in_.pick(8)) {
    case 0:
      return nullptr;  // the library's standard-output sink
    case 1:
    case 2:
      return plainSink;
    default:
      return reentrantSink;
  }
}

void CallSession::run(unsigned maxCalls) {
  // Three draws out of four create a logger first, so that the calls below can log through the
  // chosen callback; the fourth starts without one.
  if (in_.pick(4) != 0) {
    Vyl_LogHandle_t logger = nullptr;
    const VylLog_Level_t level = static_cast<VylLog_Level_t>(1 + in_.pick(5));
    // Passes the address directly rather than through out(). Successful creates are counted, for
    // freeEverything() to match them with frees.
    if (table_.logCreate(callback(), level, &logger) == 0) ++loggersCreated_;
  }
  // Stops at the end of the input even if calls are left, so a short input makes a short session.
  for (unsigned i = 0; i < maxCalls && !in_.exhausted(); ++i) {
    const unsigned member =
        in_.chance(85) ? kActiveMembers[in_.pick(sizeof kActiveMembers / sizeof kActiveMembers[0])]
                       : in_.pick(kMembers);
    call(member);
  }
}

void CallSession::freeEverything() {
  // Set before the first free, as the frees can log and so reach onMessage(). Nothing here sets it
  // back, so no nested calls happen afterwards.
  cleaning_ = true;
  // The pools still hold handles that an earlier call() has already freed, so the library can get
  // the same handle a second time. The results are ignored for that reason. Contexts go first and
  // backends last; graphs have no free call here.
  for (std::uint64_t h : pools_[kContext]) {
    table_.contextFree(reinterpret_cast<Vyl_ContextHandle_t>(static_cast<std::uintptr_t>(h)),
                       nullptr);
  }
  for (std::uint64_t h : pools_[kDevice]) {
    table_.deviceFree(reinterpret_cast<Vyl_DeviceHandle_t>(static_cast<std::uintptr_t>(h)));
  }
  for (std::uint64_t h : pools_[kProfile]) {
    table_.profileFree(reinterpret_cast<Vyl_ProfileHandle_t>(static_cast<std::uintptr_t>(h)));
  }
  for (std::uint64_t h : pools_[kBackend]) {
    table_.backendFree(reinterpret_cast<Vyl_BackendHandle_t>(static_cast<std::uintptr_t>(h)));
  }
  // Every logCreate is matched by a logFree; the last one removes the logger.
  for (unsigned i = 0; i < loggersCreated_ + 1; ++i) {
    // Tries one free more than was counted and stops at the first refusal: with 2 loggers counted
    // there are at most 3 calls. The count can be off, as handles and results vary during the run.
    if (table_.logFree(nullptr) != 0) break;
  }
  loggersCreated_ = 0;
}

// Handles the library handed out (live or freed), of another family, made up, small numbers
// (backend handles and the log handle are counters), or NULL.
std::uint64_t CallSession::handleValue(Family family) {
  // Draws 0 to 6 take a handle from the family's own pool, 7 one from a randomly picked pool,
  // which may be the same, 8 any value and 9 a number up to 8. Draws 10 and 11 give 0.
  const unsigned kind = in_.pick(12);
  const std::vector<std::uint64_t>& pool = pools_[family];
  // With an empty pool these draws match none of the tests below and end at the 0, so early calls,
  // before anything has been created, mostly pass NULL.
  if (kind < 7 && !pool.empty()) return pool[in_.pick(static_cast<unsigned>(pool.size()))];
  if (kind == 7) {
    const std::vector<std::uint64_t>& other = pools_[in_.pick(kFamilies)];
    if (!other.empty()) return other[in_.pick(static_cast<unsigned>(other.size()))];
  }
  if (kind == 8) return in_.u64();
  if (kind == 9) return in_.upTo(8);
  return 0;
}

void CallSession::callDolvanInitialize() {
  const VylDolvan_Config_t** configs = records_.dolvanConfigs();
  bool fileOption = false;
  // Stops at the first NULL entry, which ends the list, so a file option behind it does not count.
  for (const VylDolvan_Config_t** c = configs; c != nullptr && *c != nullptr; ++c) {
    if ((*c)->option == VYL_DOLVAN_CONFIG_OPTION_FILE_CONFIG) fileOption = true;
  }
  // The call stands on the left of && because it has to happen whether or not there is a file
  // option. The flag is set when the library accepted a list with that option, and it stays set.
  if (VylDolvan_initialize(configs) == 0 && fileOption) switchedFiles_ = true;
}

void CallSession::callLog(unsigned member) {
  if (member == 25) {
    Vyl_LogHandle_t logger = nullptr;
    // Mostly a level from 1 to 5, otherwise any 32-bit value, to reach the handling of levels out
    // of range.
    const VylLog_Level_t level =
        in_.chance(80) ? static_cast<VylLog_Level_t>(1 + in_.pick(5)) : in_.i32();
    const VylLog_Callback_t sink = callback();
    if (table_.logCreate(sink, level, out(logger)) == 0) ++loggersCreated_;
  } else if (member == 26) {
    // There is no pool for loggers, so log handles are drawn from the backend pool throughout this
    // code.
    const Vyl_LogHandle_t logger = handle<Vyl_LogHandle_t>(kBackend);
    table_.logChangeLevel(logger, in_.chance(80) ? 1 + in_.pick(5) : in_.i32());
  } else if (table_.logFree(handle<Vyl_LogHandle_t>(kBackend)) == 0 && loggersCreated_ > 0) {
    // Lowered only when above zero, since the count is unsigned and would wrap. The free itself
    // comes first in the condition and is made even at zero.
    --loggersCreated_;
  }
}

// C++ does not fix the order in which function arguments are evaluated. Draws therefore go into
// locals first, and at most one argument of a library call is left to draw in place; otherwise the
// same input could give different calls under another compiler. Keep to this when adding a case.
void CallSession::call(unsigned member) {
  const VYL_INTERFACE_VER_TYPE& t = table_;
  switch (member) {
    case 0:
      t.propertyHasCapability(in_.u32());
      break;
    case 1: {
      Vyl_BackendHandle_t backend = nullptr;
      const Vyl_LogHandle_t logger = handle<Vyl_LogHandle_t>(kBackend);
      const VylBackend_Config_t** configs = records_.backendConfigs();
      Vyl_BackendHandle_t* slot = out(backend);
      // The handle starts out as nullptr and is passed to keep() along with the result code, so
      // both are at hand when deciding whether it joins the pool.
      keep(kBackend, t.backendCreate(logger, configs, slot), backend);
      break;
    }
    case 2: {
      const Vyl_BackendHandle_t backend = handle<Vyl_BackendHandle_t>(kBackend);
      t.backendSetConfig(backend, records_.backendConfigs());
      break;
    }
    case 3: {
      Vyl_ApiVersion_t version;
      t.backendQueryApiVersion(out(version));
      break;
    }
    case 4: {
      const char* id = nullptr;
      t.backendQueryBuildId(out(id));
      break;
    }
    case 5: {
      const char* path = records_.string();
      const char* provider = records_.string();
      const Vyl_BackendHandle_t backend = handle<Vyl_BackendHandle_t>(kBackend);
      t.backendRegisterOpPackage(backend, path, provider, records_.string());
      break;
    }
    case 6: {
      std::uint32_t count = 0;
      const VylBackend_OperationName_t* operations = nullptr;
      const Vyl_BackendHandle_t backend = handle<Vyl_BackendHandle_t>(kBackend);
      std::uint32_t* countSlot = out(count);
      t.backendGetSupportedOperations(backend, countSlot, out(operations));
      break;
    }
    case 7: {
      const Vyl_BackendHandle_t backend = handle<Vyl_BackendHandle_t>(kBackend);
      // Built once outside the loop, so each repeat passes the same record and uses no further
      // input for it.
      const Vyl_OpConfig_t op = records_.opConfig();
      for (unsigned k = repeats(); k > 0; --k) t.backendValidateOpConfig(backend, op);
      break;
    }
    case 8:
      // The handle is not taken out of its pool, so later calls can use it after it was freed.
      t.backendFree(handle<Vyl_BackendHandle_t>(kBackend));
      break;
    case 9: {
      Vyl_ContextHandle_t context = nullptr;
      const Vyl_BackendHandle_t backend = handle<Vyl_BackendHandle_t>(kBackend);
      const Vyl_DeviceHandle_t device = handle<Vyl_DeviceHandle_t>(kDevice);
      const VylContext_Config_t** configs = records_.contextConfigs();
      Vyl_ContextHandle_t* slot = out(context);
      keep(kContext, t.contextCreate(backend, device, configs, slot), context);
      break;
    }
    case 10: {
      const Vyl_ContextHandle_t context = handle<Vyl_ContextHandle_t>(kContext);
      t.contextSetConfig(context, records_.contextConfigs());
      break;
    }
    case 11: {
      Vyl_ContextBinarySize_t size = 0;
      const Vyl_ContextHandle_t context = handle<Vyl_ContextHandle_t>(kContext);
      t.contextGetBinarySize(context, out(size));
      break;
    }
    case 12: {
      std::uint8_t buffer[64];
      Vyl_ContextBinarySize_t written = 0;
      const Vyl_ContextHandle_t context = handle<Vyl_ContextHandle_t>(kContext);
      void* data = in_.chance(20) ? nullptr : buffer;
      const Vyl_ContextBinarySize_t capacity = in_.chance(50) ? sizeof buffer : in_.u64();
      t.contextGetBinary(context, data, capacity, out(written));
      break;
    }
    case 13:
    // Both members take the same arguments except for the signal, which the second one adds at the
    // end. It is drawn only for that member, so the two use different amounts of input.
    case 55: {
      Vyl_ContextHandle_t context = nullptr;
      const Vyl_BackendHandle_t backend = handle<Vyl_BackendHandle_t>(kBackend);
      const Vyl_DeviceHandle_t device = handle<Vyl_DeviceHandle_t>(kDevice);
      const VylContext_Config_t** configs = records_.contextConfigs();
      Vyl_ContextBinarySize_t size = 0;
      // Sets `size` as well as returning the pointer, so it has to run before the call below reads
      // `size`.
      const void* binary = records_.binary(size);
      const Vyl_ProfileHandle_t profile = handle<Vyl_ProfileHandle_t>(kProfile);
      Vyl_ContextHandle_t* slot = out(context);
      const Vyl_ErrorHandle_t r =
          member == 13
              ? t.contextCreateFromBinary(backend, device, configs, binary, size, slot, profile)
              : t.contextCreateFromBinaryWithSignal(backend, device, configs, binary, size, slot,
                                                    profile, handle<Vyl_SignalHandle_t>(kGraph));
      keep(kContext, r, context);
      break;
    }
    case 14: {
      const Vyl_ContextHandle_t context = handle<Vyl_ContextHandle_t>(kContext);
      t.contextFree(context, handle<Vyl_ProfileHandle_t>(kProfile));
      break;
    }
    case 15: {
      Vyl_GraphHandle_t graph = nullptr;
      const Vyl_ContextHandle_t context = handle<Vyl_ContextHandle_t>(kContext);
      const char* name = records_.string();
      const VylGraph_Config_t** configs = records_.graphConfigs();
      // The repeats use the same context, name and options, which makes the library deal with a
      // name it has just seen. The output slot is taken anew in each round, and each result goes
      // to keep().
      for (unsigned k = repeats(); k > 0; --k) {
        Vyl_GraphHandle_t* slot = out(graph);
        const Vyl_ErrorHandle_t r = t.graphCreate(context, name, configs, slot);
        keep(kGraph, r, graph);
      }
      break;
    }
    case 16: {
      Vyl_GraphHandle_t subgraph = nullptr;
      const Vyl_GraphHandle_t graph = handle<Vyl_GraphHandle_t>(kGraph);
      const char* name = records_.string();
      keep(kGraph, t.graphCreateSubgraph(graph, name, out(subgraph)), subgraph);
      break;
    }
    case 17: {
      const Vyl_GraphHandle_t graph = handle<Vyl_GraphHandle_t>(kGraph);
      t.graphSetConfig(graph, records_.graphConfigs());
      break;
    }
    case 18: {
      const Vyl_GraphHandle_t graph = handle<Vyl_GraphHandle_t>(kGraph);
      const Vyl_OpConfig_t op = records_.opConfig();
      for (unsigned k = repeats(); k > 0; --k) t.graphAddNode(graph, op);
      break;
    }
    case 19: {
      const Vyl_GraphHandle_t graph = handle<Vyl_GraphHandle_t>(kGraph);
      const Vyl_ProfileHandle_t profile = handle<Vyl_ProfileHandle_t>(kProfile);
      t.graphFinalize(graph, profile, handle<Vyl_SignalHandle_t>(kGraph));
      break;
    }
    case 20: {
      Vyl_GraphHandle_t graph = nullptr;
      const Vyl_ContextHandle_t context = handle<Vyl_ContextHandle_t>(kContext);
      const char* name = records_.string();
      keep(kGraph, t.graphRetrieve(context, name, out(graph)), graph);
      break;
    }
    case 21: {
      const Vyl_GraphHandle_t graph = handle<Vyl_GraphHandle_t>(kGraph);
      std::uint32_t numInputs = 0;
      std::uint32_t numOutputs = 0;
      // tensorArray() also sets the count, so both arrays must be built before the call. Inputs
      // and outputs are independent, and either may be NULL with a count above zero.
      const Vyl_Tensor_t* inputs = records_.tensorArray(numInputs);
      Vyl_Tensor_t* outputs = records_.tensorArray(numOutputs);
      const Vyl_ProfileHandle_t profile = handle<Vyl_ProfileHandle_t>(kProfile);
      const Vyl_SignalHandle_t signal = handle<Vyl_SignalHandle_t>(kGraph);
      for (unsigned k = repeats(); k > 0; --k) {
        t.graphExecute(graph, inputs, numInputs, outputs, numOutputs, profile, signal);
      }
      break;
    }
    case 23:
    case 24: {
      // The tensor lives in the arena because the create functions take a pointer to it. The
      // repeats share this one record, so anything the library writes into it is still there in
      // the next round.
      Vyl_Tensor_t* tensor = in_.chance(5) ? nullptr : arena_.one(records_.tensor());
      const Vyl_ContextHandle_t context = handle<Vyl_ContextHandle_t>(kContext);
      const Vyl_GraphHandle_t graph = handle<Vyl_GraphHandle_t>(kGraph);
      for (unsigned k = repeats(); k > 0; --k) {
        const Vyl_ErrorHandle_t r = member == 23 ? t.tensorCreateContextTensor(context, tensor)
                                                 : t.tensorCreateGraphTensor(graph, tensor);
        // Read after a successful call and through v1, as the id lies at the same place in both
        // versions. The number is copied, so it outlives the arena. Repeats may add the same id
        // more than once, which only makes it more likely to be drawn.
        if (r == 0 && tensor != nullptr) tensorIds_.push_back(tensor->v1.id);
      }
      break;
    }
    case 25:
    case 26:
    case 27:
      callLog(member);
      break;
    case 28: {
      Vyl_ProfileHandle_t profile = nullptr;
      const Vyl_BackendHandle_t backend = handle<Vyl_BackendHandle_t>(kBackend);
      const std::uint32_t level = in_.u32();
      keep(kProfile, t.profileCreate(backend, level, out(profile)), profile);
      break;
    }
    case 29: {
      const Vyl_ProfileHandle_t profile = handle<Vyl_ProfileHandle_t>(kProfile);
      t.profileSetConfig(profile, records_.profileConfigs());
      break;
    }
    case 30: {
      const VylProfile_EventId_t* ids = nullptr;
      std::uint32_t count = 0;
      const Vyl_ProfileHandle_t profile = handle<Vyl_ProfileHandle_t>(kProfile);
      const VylProfile_EventId_t** idsSlot = out(ids);
      t.profileGetEvents(profile, idsSlot, out(count));
      break;
    }
    case 31: {
      const VylProfile_EventId_t* ids = nullptr;
      std::uint32_t count = 0;
      // Event ids have no pool; any 64-bit value is passed, here and in the two event data
      // queries.
      const std::uint64_t event = in_.u64();
      const VylProfile_EventId_t** idsSlot = out(ids);
      t.profileGetSubEvents(event, idsSlot, out(count));
      break;
    }
    case 32: {
      VylProfile_EventData_t data;
      const std::uint64_t event = in_.u64();
      t.profileGetEventData(event, out(data));
      break;
    }
    case 33: {
      VylProfile_ExtendedEventData_t data;
      const std::uint64_t event = in_.u64();
      t.profileGetExtendedEventData(event, out(data));
      break;
    }
    case 34:
      t.profileFree(handle<Vyl_ProfileHandle_t>(kProfile));
      break;
    case 37: {
      const VylDevice_PlatformInfo_t* info = nullptr;
      const Vyl_LogHandle_t logger = handle<Vyl_LogHandle_t>(kBackend);
      t.deviceGetPlatformInfo(logger, out(info));
      break;
    }
    case 39: {
      VylDevice_Infrastructure_t infrastructure = nullptr;
      t.deviceGetInfrastructure(out(infrastructure));
      break;
    }
    case 40: {
      Vyl_DeviceHandle_t device = nullptr;
      const Vyl_LogHandle_t logger = handle<Vyl_LogHandle_t>(kBackend);
      const VylDevice_Config_t** configs = records_.deviceConfigs();
      keep(kDevice, t.deviceCreate(logger, configs, out(device)), device);
      break;
    }
    case 41: {
      const Vyl_DeviceHandle_t device = handle<Vyl_DeviceHandle_t>(kDevice);
      t.deviceSetConfig(device, records_.deviceConfigs());
      break;
    }
    case 42: {
      const VylDevice_PlatformInfo_t* info = nullptr;
      const Vyl_DeviceHandle_t device = handle<Vyl_DeviceHandle_t>(kDevice);
      t.deviceGetInfo(device, out(info));
      break;
    }
    case 43:
      t.deviceFree(handle<Vyl_DeviceHandle_t>(kDevice));
      break;
    case 51:
    case 52: {
      std::uint32_t count = 0;
      const Vyl_GraphHandle_t graph = handle<Vyl_GraphHandle_t>(kGraph);
      // These two members get the count as an argument, so the list needs no terminator.
      const Vyl_VersionedRecord_t** list = records_.versionedRecords(count, false);
      (member == 51 ? t.reserved51 : t.reserved52)(graph, list, count);
      break;
    }
    case 53: {
      std::uint32_t count = 0;
      const Vyl_GraphHandle_t graph = handle<Vyl_GraphHandle_t>(kGraph);
      // Here the count is not passed on; the NULL at the end of the list is the only sign of its
      // length.
      t.reserved53(graph, records_.versionedRecords(count, true));
      break;
    }
    case 54: {
      const Vyl_BackendHandle_t backend = handle<Vyl_BackendHandle_t>(kBackend);
      const Vyl_DeviceHandle_t device = handle<Vyl_DeviceHandle_t>(kDevice);
      const VylContext_Config_t** configs = records_.contextConfigs();
      Vyl_ContextBinarySize_t size = 0;
      const void* binary = records_.binary(size);
      t.contextValidateBinary(backend, device, configs, binary, size);
      break;
    }
    case kDolvanInitialize:
      callDolvanInitialize();
      break;
    case kGetProviders: {
      const VylInterface_t** providers = nullptr;
      std::uint32_t count = 0;
      const VylInterface_t*** providersSlot = out(providers);
      VylInterface_getProviders(providersSlot, out(count));
      break;
    }
    // Takes the numbers without a case of their own, among them 48, 49 and 50 from kActiveMembers.
    // The slot is drawn afresh and need not match `member`: 48 may end up calling reserved22.
    default: {
      // The slots without a member of this API version.
      const VylInterface_ReservedFn_t reserved[] = {
          t.reserved22, t.reserved35, t.reserved36, t.reserved38, t.reserved44, t.reserved45,
          t.reserved46, t.reserved47, t.reserved48, t.reserved49, t.reserved50, t.reserved56,
          t.reserved57, t.reserved58, t.reserved59, t.reserved60, t.reserved61, t.reserved62,
          t.reserved63, t.reserved64, t.reserved65, t.reserved66, t.reserved67, t.reserved68,
          t.reserved69, t.reserved70, t.reserved71, t.reserved72, t.reserved73, t.reserved74,
      };
      const VylInterface_ReservedFn_t fn = reserved[in_.pick(sizeof reserved / sizeof reserved[0])];
      // A slot may be left empty in the table, and calling it would crash.
      if (fn != nullptr) fn();
      break;
    }
  }
  // Runs after every outermost call, so no record may be kept by pointer from one call to the
  // next. Records of nested calls pile up until then, which kMaxNestedCalls keeps within bounds.
  if (nesting_ == 0) arena_.clear();  // a nested call may still use the outer call's records
}

}  // namespace dolvan_fuzz
