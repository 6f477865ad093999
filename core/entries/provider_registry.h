// ProviderRegistry: the process-wide list of interface-provider records that
// VylInterface_getProviders hands out. This library registers exactly one record at load time.
#pragma once

#include <cstdint>
#include <list>
#include <vector>

#include "VylInterface.h"

namespace dolvan {

// True when every slot a host cannot do without is filled: propertyHasCapability, backendCreate,
// backendFree, backendQueryApiVersion, contextCreate, contextFree, graphCreate, graphAddNode,
// graphFinalize, graphRetrieve, graphExecute, tensorCreateContextTensor, tensorCreateGraphTensor.
bool hasRequiredFunctions(const VYL_INTERFACE_VER_TYPE& table);

class ProviderRegistry {
 public:
  // The registry, built on first use (thread-safe).
  static ProviderRegistry& getInstance();

  // Stores a copy of `provider`; returns 0, or 1100 (and stores nothing) when its table lacks a
  // required slot. A record added twice is stored twice.
  Vyl_ErrorHandle_t addProvider(const VylInterface_t& provider);

  // The pointers handed to hosts: one per stored copy, in the order of addition. Copies live in a
  // linked list so their addresses never change while the registry lives.
  const VylInterface_t** providerList() { return providerPointers_.data(); }
  std::uint32_t providerCount() const {
    return static_cast<std::uint32_t>(providerPointers_.size());
  }

 private:
  ProviderRegistry() = default;

  std::list<VylInterface_t> providers_;
  std::vector<const VylInterface_t*> providerPointers_;
};

// Fills the one provider record of this library and adds it to the registry. Run once by static
// initialisation when the library is loaded.
void registerDolvanProvider();

// The provider record's identity.
inline constexpr std::uint32_t kDolvanBackendId = 2;
inline constexpr const char* kDolvanProviderName = "DOLVAN_NTZ_ULKR";

}  // namespace dolvan
