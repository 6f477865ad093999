#include "core/entries/provider_registry.h"

#include "core/entries/interface_table.h"
#include "core/export.h"

namespace dolvan {

bool hasRequiredFunctions(const VYL_INTERFACE_VER_TYPE& t) {
  // Tested in this order, stopping at the first null slot.
  return t.propertyHasCapability && t.backendCreate && t.backendFree && t.backendQueryApiVersion &&
         t.contextCreate && t.contextFree && t.graphCreate && t.graphAddNode && t.graphFinalize &&
         t.graphRetrieve && t.graphExecute && t.tensorCreateContextTensor &&
         t.tensorCreateGraphTensor;
}

ProviderRegistry& ProviderRegistry::getInstance() {
  static ProviderRegistry registry;
  return registry;
}

Vyl_ErrorHandle_t ProviderRegistry::addProvider(const VylInterface_t& provider) {
  if (!hasRequiredFunctions(provider.VYL_INTERFACE_VER_NAME)) return 1100;
  providers_.push_back(provider);
  providerPointers_.push_back(&providers_.back());
  return 0;
}

void registerDolvanProvider() {
  VylInterface_t provider{};
  provider.VYL_INTERFACE_VER_NAME = dolvanInterfaceTable();
  provider.backendId = kDolvanBackendId;
  provider.apiVersion.coreApiVersion = {2, 40, 0};
  provider.apiVersion.backendApiVersion = {1, 1, 0};
  provider.providerName = kDolvanProviderName;
  ProviderRegistry::getInstance().addProvider(provider);
}

namespace {
// Registers the provider record while the library is loaded, before a host can call anything.
const bool providerRegistered = (registerDolvanProvider(), true);
}  // namespace

}  // namespace dolvan

// Hands out the registry's provider list. It creates no recorder state, opens no output and logs
// nothing. The registry never changes after loading, so no lock is needed.
DOLVAN_EXPORT Vyl_ErrorHandle_t VylInterface_getProviders(const VylInterface_t*** providerList,
                                                          uint32_t* numProviders) {
  if (providerList == nullptr || numProviders == nullptr) return 1004;
  dolvan::ProviderRegistry& registry = dolvan::ProviderRegistry::getInstance();
  *providerList = registry.providerList();
  *numProviders = registry.providerCount();
  return 0;
}
