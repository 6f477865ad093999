// The provider record, the registry's acceptance rule and the not-supported entries, through the
// same objects the shared library is built from.
#include <gtest/gtest.h>

#include <cstring>

#include "core/entries/interface_table.h"
#include "core/entries/not_supported.h"
#include "core/entries/provider_registry.h"
#include "tests/support/test_support.h"

namespace {

using dolvan::hasRequiredFunctions;

// A table with the thirteen required slots filled and nothing else.
VYL_INTERFACE_VER_TYPE completeTable() {
  // The empty braces set every slot to null, so whatever is not assigned below counts as missing.
  VYL_INTERFACE_VER_TYPE t{};
  // A lambda without captures converts to a plain function pointer, which is what a slot holds.
  t.propertyHasCapability = [](VylProperty_Key_t) -> Vyl_ErrorHandle_t { return 0; };
  t.backendCreate = [](Vyl_LogHandle_t, const VylBackend_Config_t**,
                       Vyl_BackendHandle_t*) -> Vyl_ErrorHandle_t { return 0; };
  t.backendFree = [](Vyl_BackendHandle_t) -> Vyl_ErrorHandle_t { return 0; };
  t.backendQueryApiVersion = [](Vyl_ApiVersion_t*) -> Vyl_ErrorHandle_t { return 0; };
  // The remaining nine required slots get the not-supported entry. The table is still expected to
  // be accepted, so the rule asks whether a slot is filled, not whether its function does useful
  // work.
  t.contextCreate = dolvan::notSupportedEntry;
  t.contextFree = dolvan::notSupportedEntry;
  t.graphCreate = dolvan::notSupportedEntry;
  t.graphAddNode = dolvan::notSupportedEntry;
  t.graphFinalize = dolvan::notSupportedEntry;
  t.graphRetrieve = dolvan::notSupportedEntry;
  t.graphExecute = dolvan::notSupportedEntry;
  t.tensorCreateContextTensor = dolvan::notSupportedEntry;
  t.tensorCreateGraphTensor = dolvan::notSupportedEntry;
  return t;
}

TEST(ProviderRegistry, CompleteTableIsAccepted) {
  EXPECT_TRUE(hasRequiredFunctions(completeTable()));
  // The all-null table is the counterpart: a rule that accepted everything would pass the first
  // check but fail here.
  EXPECT_FALSE(hasRequiredFunctions(VYL_INTERFACE_VER_TYPE{}));
}

TEST(ProviderRegistry, EachRequiredSlotIsRequired) {
  using Clear = void (*)(VYL_INTERFACE_VER_TYPE&);
  // One function per required slot, in the order in which completeTable fills them, so the index
  // in a failure message identifies the slot: #6 is graphCreate.
  const Clear clears[] = {
      [](VYL_INTERFACE_VER_TYPE& t) { t.propertyHasCapability = nullptr; },
      [](VYL_INTERFACE_VER_TYPE& t) { t.backendCreate = nullptr; },
      [](VYL_INTERFACE_VER_TYPE& t) { t.backendFree = nullptr; },
      [](VYL_INTERFACE_VER_TYPE& t) { t.backendQueryApiVersion = nullptr; },
      [](VYL_INTERFACE_VER_TYPE& t) { t.contextCreate = nullptr; },
      [](VYL_INTERFACE_VER_TYPE& t) { t.contextFree = nullptr; },
      [](VYL_INTERFACE_VER_TYPE& t) { t.graphCreate = nullptr; },
      [](VYL_INTERFACE_VER_TYPE& t) { t.graphAddNode = nullptr; },
      [](VYL_INTERFACE_VER_TYPE& t) { t.graphFinalize = nullptr; },
      [](VYL_INTERFACE_VER_TYPE& t) { t.graphRetrieve = nullptr; },
      [](VYL_INTERFACE_VER_TYPE& t) { t.graphExecute = nullptr; },
      [](VYL_INTERFACE_VER_TYPE& t) { t.tensorCreateContextTensor = nullptr; },
      [](VYL_INTERFACE_VER_TYPE& t) { t.tensorCreateGraphTensor = nullptr; },
  };
  for (std::size_t i = 0; i < sizeof clears / sizeof clears[0]; ++i) {
    // A fresh table each time means that exactly one slot is missing. Clearing slots in a shared
    // table would let the first missing one hide whether the later ones are required.
    VYL_INTERFACE_VER_TYPE t = completeTable();
    clears[i](t);
    EXPECT_FALSE(hasRequiredFunctions(t)) << "required slot #" << i;
  }
  // Slots outside the required set may stay empty.
  VYL_INTERFACE_VER_TYPE t = completeTable();
  // Both are null already, since completeTable never fills them; the assignments only spell out
  // which slots are meant.
  t.backendSetConfig = nullptr;
  t.reserved22 = nullptr;
  EXPECT_TRUE(hasRequiredFunctions(t));
}

TEST(ProviderRegistry, AddProviderRefusesIncompleteRecordAndKeepsCopies) {
  dolvan::ProviderRegistry& registry = dolvan::ProviderRegistry::getInstance();
  // The registry is one object shared by the whole process, so the checks count from its current
  // size instead of assuming it is empty.
  const std::uint32_t before = registry.providerCount();

  VylInterface_t incomplete{};
  // All slots of this record are null, so it is refused with 1100 and the count must not move.
  EXPECT_EQ(registry.addProvider(incomplete), 1100u);
  EXPECT_EQ(registry.providerCount(), before);

  VylInterface_t record{};
  record.backendId = 77;
  record.providerName = "TEST";
  record.VYL_INTERFACE_VER_NAME = completeTable();
  EXPECT_EQ(registry.addProvider(record), 0u);
  EXPECT_EQ(registry.addProvider(record), 0u);  // no duplicate check
  // Fatal on failure, because the lines below index the list at before and before + 1.
  ASSERT_EQ(registry.providerCount(), before + 2);
  const VylInterface_t* first = registry.providerList()[before];
  EXPECT_NE(first, &record);  // a copy
  EXPECT_EQ(first->backendId, 77u);
  // Adding the same record twice yields two separate copies, not two pointers to one.
  EXPECT_NE(registry.providerList()[before + 1], first);
  // Copies keep their addresses as more records are added.
  for (int i = 0; i < 50; ++i) registry.addProvider(record);
  // If growth moved the stored records, this address would change and pointers taken from the list
  // earlier would dangle. The list itself is fetched again, as only the records' addresses are
  // checked.
  EXPECT_EQ(registry.providerList()[before], first);
}

TEST(GetProviders, NullArgumentsAreRefused) {
  // A marker address that is only compared, never followed; it shows that a refused call leaves
  // the caller's valid argument as it was.
  const VylInterface_t** list = reinterpret_cast<const VylInterface_t**>(0x1234);
  std::uint32_t count = 99;
  EXPECT_EQ(VylInterface_getProviders(nullptr, &count), 1004u);
  EXPECT_EQ(count, 99u);
  EXPECT_EQ(VylInterface_getProviders(&list, nullptr), 1004u);
  EXPECT_EQ(list, reinterpret_cast<const VylInterface_t**>(0x1234));
  EXPECT_EQ(VylInterface_getProviders(nullptr, nullptr), 1004u);
}

TEST(GetProviders, SameListEveryTime) {
  const VylInterface_t** first = nullptr;
  const VylInterface_t** second = nullptr;
  // Different starting values, so the counts can't compare equal unless the calls wrote them.
  std::uint32_t n1 = 7, n2 = 8;
  EXPECT_EQ(VylInterface_getProviders(&first, &n1), 0u);
  EXPECT_EQ(VylInterface_getProviders(&second, &n2), 0u);
  // This compares the list's address, not its contents: both calls must hand out the same array.
  EXPECT_EQ(first, second);
  EXPECT_EQ(n1, n2);
  // The record is offered exactly when its table holds every required slot.
  EXPECT_EQ(n1, hasRequiredFunctions(dolvan::dolvanInterfaceTable()) ? 1u : 0u);
}

TEST(GetProviders, ProviderRecordIdentity) {
  // With an incomplete table no record is offered, and list[0] below would have nothing to refer
  // to.
  if (!hasRequiredFunctions(dolvan::dolvanInterfaceTable())) {
    GTEST_SKIP() << "the interface table is not complete yet";
  }
  const VylInterface_t** list = nullptr;
  std::uint32_t count = 0;
  ASSERT_EQ(VylInterface_getProviders(&list, &count), 0u);
  // Fatal on failure, so that the list is not dereferenced when it is empty.
  ASSERT_EQ(count, 1u);
  const VylInterface_t& p = *list[0];
  EXPECT_STREQ(p.providerName, "DOLVAN_NTZ_ULKR");
  EXPECT_EQ(p.backendId, 2u);
  EXPECT_EQ(p.apiVersion.coreApiVersion.major, 2u);
  EXPECT_EQ(p.apiVersion.coreApiVersion.minor, 40u);
  EXPECT_EQ(p.apiVersion.coreApiVersion.patch, 0u);
  EXPECT_EQ(p.apiVersion.backendApiVersion.major, 1u);
  EXPECT_EQ(p.apiVersion.backendApiVersion.minor, 1u);
  EXPECT_EQ(p.apiVersion.backendApiVersion.patch, 0u);
}

TEST(InterfaceTable, EmptyAndNotSupportedSlots) {
  dolvan_test::ScratchDir dir;
  const VYL_INTERFACE_VER_TYPE& t = dolvan::dolvanInterfaceTable();
  // Sixteen slots, 59 to 74. They share the parameterless reserved type, which lets them be
  // gathered in one array.
  const VylInterface_ReservedFn_t empty[] = {
      t.reserved59, t.reserved60, t.reserved61, t.reserved62, t.reserved63, t.reserved64,
      t.reserved65, t.reserved66, t.reserved67, t.reserved68, t.reserved69, t.reserved70,
      t.reserved71, t.reserved72, t.reserved73, t.reserved74};
  for (auto slot : empty) EXPECT_EQ(slot, nullptr);

  // Eleven slots that must be filled and callable. Slots 51 to 53 could not be listed here, as
  // their parameter lists differ from the reserved type.
  const VylInterface_ReservedFn_t notSupported[] = {
      t.reserved22, t.reserved35, t.reserved36, t.reserved38, t.reserved44, t.reserved45,
      t.reserved46, t.reserved47, t.reserved56, t.reserved57, t.reserved58};
  for (auto slot : notSupported) {
    // Fatal on failure, because the next line calls through the pointer.
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(slot(), VYL_COMMON_ERROR_NOT_SUPPORTED);
  }
  // Even as the first calls of the process, they open no output.
  EXPECT_FALSE(dolvan_test::fileExists(dir.file("dolvan_output.c")));
  EXPECT_FALSE(dolvan_test::fileExists(dir.file("params.bin")));
}

}  // namespace
