#include "core/entries/interface_table.h"

#include "core/entries/backend_entries.h"
#include "core/entries/context_entries.h"
#include "core/entries/device_entries.h"
#include "core/entries/graph_entries.h"
#include "core/entries/not_supported.h"
#include "core/entries/profile_entries.h"
#include "core/entries/tensor_entries.h"
#include "log/log_api.h"

namespace dolvan {
namespace {

// Each family's entry functions fill their own slots; a slot left null makes the provider record
// incomplete, and an incomplete record is refused by the registry.
VYL_INTERFACE_VER_TYPE buildTable() {
  VYL_INTERFACE_VER_TYPE t{};
  // Backend and property members.
  t.propertyHasCapability = propertyHasCapability;
  t.backendCreate = backendCreate;
  t.backendSetConfig = backendSetConfig;
  t.backendQueryApiVersion = backendQueryApiVersion;
  t.backendQueryBuildId = backendQueryBuildId;
  t.backendRegisterOpPackage = backendRegisterOpPackage;
  t.backendGetSupportedOperations = backendGetSupportedOperations;
  t.backendValidateOpConfig = backendValidateOpConfig;
  t.backendFree = backendFree;
  // Context members.
  t.contextCreate = contextCreate;
  t.contextSetConfig = contextSetConfig;
  t.contextGetBinarySize = contextGetBinarySize;
  t.contextGetBinary = contextGetBinary;
  t.contextCreateFromBinary = contextCreateFromBinary;
  t.contextFree = contextFree;
  t.contextValidateBinary = contextValidateBinary;
  t.contextCreateFromBinaryWithSignal = contextCreateFromBinaryWithSignal;
  // Graph members.
  t.graphCreate = graphCreate;
  t.graphCreateSubgraph = graphCreateSubgraph;
  t.graphSetConfig = graphSetConfig;
  t.graphAddNode = graphAddNode;
  t.graphFinalize = graphFinalize;
  t.graphRetrieve = graphRetrieve;
  t.graphExecute = graphExecute;
  t.reserved51 = graphListNotSupported;
  t.reserved52 = graphListNotSupported;
  t.reserved53 = graphPointerListNotSupported;
  // Tensor members.
  t.tensorCreateContextTensor = tensorCreateContextTensor;
  t.tensorCreateGraphTensor = tensorCreateGraphTensor;
  // Log members.
  t.logCreate = logCreate;
  t.logChangeLevel = logChangeLevel;
  t.logFree = logFree;
  // Profile members.
  t.profileCreate = profileCreate;
  t.profileSetConfig = profileSetConfig;
  t.profileGetEvents = profileGetEvents;
  t.profileGetSubEvents = profileGetSubEvents;
  t.profileGetEventData = profileGetEventData;
  t.profileGetExtendedEventData = profileGetExtendedEventData;
  t.profileFree = profileFree;
  // Device members.
  t.deviceGetPlatformInfo = deviceGetPlatformInfo;
  t.deviceGetInfrastructure = deviceGetInfrastructure;
  t.deviceCreate = deviceCreate;
  t.deviceSetConfig = deviceSetConfig;
  t.deviceGetInfo = deviceGetInfo;
  t.deviceFree = deviceFree;
  // Members answered "not supported" after the output check.
  t.reserved48 = notSupportedAfterOutputCheck;
  t.reserved49 = notSupportedAfterOutputCheck;
  t.reserved50 = notSupportedAfterOutputCheck;
  // Members answered "not supported" and nothing else.
  t.reserved22 = notSupportedEntry;
  t.reserved35 = notSupportedEntry;
  t.reserved36 = notSupportedEntry;
  t.reserved38 = notSupportedEntry;
  t.reserved44 = notSupportedEntry;
  t.reserved45 = notSupportedEntry;
  t.reserved46 = notSupportedEntry;
  t.reserved47 = notSupportedEntry;
  t.reserved56 = notSupportedEntry;
  t.reserved57 = notSupportedEntry;
  t.reserved58 = notSupportedEntry;
  // Slots 59 to 74 stay null.
  return t;
}

}  // namespace

const VYL_INTERFACE_VER_TYPE& dolvanInterfaceTable() {
  static const VYL_INTERFACE_VER_TYPE table = buildTable();
  return table;
}

}  // namespace dolvan
