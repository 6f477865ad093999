/*
 * Builds one interface table on the first request for the provider list and hands it out through
 * the exported entry point. Family files queue their installers during static initialisation; the
 * table is filled with placeholders first, and the installers then overwrite their own slots. An
 * installer queued after that first request has no effect, because the provider is built only
 * once. Traced calls share one lock, one table of handle names and one output file.
 */
#include "tests/replay/test_backend/test_backend.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace dolvan_replay {
namespace {

// The named members of the table, in slot order.
// clang-format off
#define DOLVAN_NAMED_MEMBERS(X) \
  X(propertyHasCapability) \
  X(backendCreate) \
  X(backendSetConfig) \
  X(backendQueryApiVersion) \
  X(backendQueryBuildId) \
  X(backendRegisterOpPackage) \
  X(backendGetSupportedOperations) \
  X(backendValidateOpConfig) \
  X(backendFree) \
  X(contextCreate) \
  X(contextSetConfig) \
  X(contextGetBinarySize) \
  X(contextGetBinary) \
  X(contextCreateFromBinary) \
  X(contextFree) \
  X(graphCreate) \
  X(graphCreateSubgraph) \
  X(graphSetConfig) \
  X(graphAddNode) \
  X(graphFinalize) \
  X(graphRetrieve) \
  X(graphExecute) \
  X(tensorCreateContextTensor) \
  X(tensorCreateGraphTensor) \
  X(logCreate) \
  X(logChangeLevel) \
  X(logFree) \
  X(profileCreate) \
  X(profileSetConfig) \
  X(profileGetEvents) \
  X(profileGetSubEvents) \
  X(profileGetEventData) \
  X(profileGetExtendedEventData) \
  X(profileFree) \
  X(deviceGetPlatformInfo) \
  X(deviceGetInfrastructure) \
  X(deviceCreate) \
  X(deviceSetConfig) \
  X(deviceGetInfo) \
  X(deviceFree) \
  X(contextValidateBinary) \
  X(contextCreateFromBinaryWithSignal)
// clang-format on

#define DOLVAN_MEMBER_NAME(member) constexpr char member##Name[] = #member;
// Gives each name an array with static storage, since a string literal cannot be a template
// argument for Placeholder.
DOLVAN_NAMED_MEMBERS(DOLVAN_MEMBER_NAME)
#undef DOLVAN_MEMBER_NAME

// The placeholder of a member that no family file installs: traces the bare name, returns 0.
template <typename Fn, const char* Name>
struct Placeholder;
// Matching the slot's own function pointer type gives the placeholder exactly that slot's
// arguments; a member with another return type would not compile.
template <const char* Name, typename... Args>
struct Placeholder<Vyl_ErrorHandle_t (*)(Args...), Name> {
  static Vyl_ErrorHandle_t call(Args...) {
    traceCall(Name, [](TraceLine&) {});
    return 0;
  }
};

// A function-local static, because installers register from the initialisers of other source
// files, which may run before a global here is constructed.
std::vector<MemberInstaller>& installers() {
  static std::vector<MemberInstaller> list;
  return list;
}

InterfaceTable buildTable() {
  InterfaceTable table{};  // reserved slots stay null
#define DOLVAN_PLACEHOLDER(member) \
  table.member = &Placeholder<decltype(table.member), member##Name>::call;
  // Must come before the installers run, or the placeholders would replace the real members.
  DOLVAN_NAMED_MEMBERS(DOLVAN_PLACEHOLDER)
#undef DOLVAN_PLACEHOLDER
  for (MemberInstaller install : installers()) install(table);
  return table;
}

struct Provider {
  VylInterface_t record;
  const VylInterface_t* list[1];
};

Provider& provider() {
  static Provider instance = [] {
    Provider p{};
    p.record.backendId = 9999;
    p.record.providerName = "DOLVAN_TEST_BACKEND";
    p.record.apiVersion = Vyl_ApiVersion_t{{2, 40, 0}, {1, 1, 0}};
    p.record.VYL_INTERFACE_VER_NAME = buildTable();
    return p;
  }();
  // Set on the static object and not in the initialiser, where the address could be that of the
  // local p.
  instance.list[0] = &instance.record;
  return instance;
}

}  // namespace

bool installMembers(MemberInstaller installer) {
  installers().push_back(installer);
  return true;
}

std::mutex& backendMutex() {
  static std::mutex mutex;
  return mutex;
}

HandleNames& traceHandles() {
  static HandleNames names;
  return names;
}

void writeTraceLine(const std::string& line) {
  // Opened once, at the first line; append mode keeps what the file already holds. An unset or
  // empty variable and a failed open all turn tracing off.
  static FILE* trace = [] {
    const char* path = std::getenv("DOLVAN_TRACE_FILE");
    return path != nullptr && *path != '\0' ? std::fopen(path, "a") : nullptr;
  }();
  if (trace == nullptr) return;
  std::fwrite(line.data(), 1, line.size(), trace);
  std::fputc('\n', trace);
  std::fflush(trace);  // a replay that crashes keeps every line up to its last call
}

std::uint64_t nextHandleValue() {
  static std::atomic<std::uint64_t> next{0};
  // Increments before use, so the first value is 0x7E570010 and the second 0x7E570020. The atomic
  // counter needs no backend lock.
  return 0x7E570000ull + 0x10ull * ++next;
}

}  // namespace dolvan_replay

extern "C" __attribute__((visibility("default"))) Vyl_ErrorHandle_t VylInterface_getProviders(
    const VylInterface_t*** providerList, uint32_t* numProviders) {
  // Checked before the provider is built or an output is written.
  if (providerList == nullptr || numProviders == nullptr) return 1004;
  dolvan_replay::Provider& p = dolvan_replay::provider();
  *providerList = p.list;
  *numProviders = 1;
  return 0;
}
