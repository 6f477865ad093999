// The interface table as the host receives it, walked slot by slot: every one of the 75 slots
// holds the entry of its kind (a recorded member's entry named after the member, an answered
// query, a log member, one of the four not-supported entries) or is null.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <string>

#include "VylInterface.h"
#include "core/entries/backend_entries.h"
#include "core/entries/context_entries.h"
#include "core/entries/device_entries.h"
#include "core/entries/graph_entries.h"
#include "core/entries/not_supported.h"
#include "core/entries/profile_entries.h"
#include "core/entries/tensor_entries.h"
#include "log/log_api.h"
#include "tests/support/test_support.h"

namespace {

// Checks the interface table handed to a host against a hand-written expectation, position by
// position. kSlotTable gives the kind and the function address expected at an index, hostTable
// fetches the real table, and slotAddresses turns it into plain integers that can be compared and
// cast back. The tests walk both arrays with the same index, so the order of the rows in
// kSlotTable is itself part of what is checked. Kind also serves as an index into the counters of
// the second test, so a new enumerator needs a larger counter array and a count of its own.
enum class Kind {
  recorded,
  answered,  // answered, not recorded
  logApi,
  notSupported,                  // notSupportedEntry
  notSupportedAfterOutputCheck,  // slots 48 to 50
  graphListNotSupported,         // slots 51 and 52
  graphPointerListNotSupported,  // slot 53
  empty,                         // slots 59 to 74
};

// One expected row. The member name is used only in failure messages; the comparison rests on kind
// and entry.
struct Slot {
  const char* member;  // "-" for a slot without a member name
  Kind kind;
  std::uintptr_t entry;  // 0 for an empty slot
};

// Function is deduced from the argument, so entries with different signatures all become one
// integer type and fit in the same table.
template <typename Function>
std::uintptr_t address(Function* function) {
  return reinterpret_cast<std::uintptr_t>(function);
}

// The empty angle brackets select the instantiation with the default template arguments. Another
// instantiation would be a different function, so the slots have to hold exactly this one.
const std::uintptr_t kNotSupported = address(&dolvan::notSupportedEntry<>);
const std::uintptr_t kAfterOutputCheck = address(&dolvan::notSupportedAfterOutputCheck);

// The member is written once and used twice, as text for the messages and as the function whose
// address is taken, so the name and the address in a row cannot drift apart.
#define DOLVAN_RECORDED(member)                       \
  Slot {                                              \
#member, Kind::recorded, address(&dolvan::member) \
  }
#define DOLVAN_ANSWERED(member)                       \
  Slot {                                              \
#member, Kind::answered, address(&dolvan::member) \
  }
#define DOLVAN_LOG_MEMBER(member)                   \
  Slot {                                            \
#member, Kind::logApi, address(&dolvan::member) \
  }

// These shared rows are copied into kSlotTable, and this one copies kNotSupported. Objects at
// namespace scope in one source file are initialized in the order of their definitions, so keep
// addresses, rows and table in this order; a row moved below the table could be copied while it is
// still zero.
const Slot kNotSupportedSlot{"-", Kind::notSupported, kNotSupported};
const Slot kAfterOutputCheckSlot{"-", Kind::notSupportedAfterOutputCheck, kAfterOutputCheck};
const Slot kGraphListSlot{"-", Kind::graphListNotSupported,
                          address(&dolvan::graphListNotSupported)};
const Slot kEmptySlot{"-", Kind::empty, 0};

// The slot table, slot 0 first.
const std::array<Slot, VYL_INTERFACE_NUM_SLOTS> kSlotTable = {
    DOLVAN_RECORDED(propertyHasCapability),  // 0
    DOLVAN_RECORDED(backendCreate),
    DOLVAN_RECORDED(backendSetConfig),
    DOLVAN_ANSWERED(backendQueryApiVersion),
    DOLVAN_ANSWERED(backendQueryBuildId),
    DOLVAN_RECORDED(backendRegisterOpPackage),  // 5
    DOLVAN_RECORDED(backendGetSupportedOperations),
    DOLVAN_RECORDED(backendValidateOpConfig),
    DOLVAN_RECORDED(backendFree),
    DOLVAN_RECORDED(contextCreate),
    DOLVAN_RECORDED(contextSetConfig),  // 10
    DOLVAN_RECORDED(contextGetBinarySize),
    DOLVAN_RECORDED(contextGetBinary),
    DOLVAN_RECORDED(contextCreateFromBinary),
    DOLVAN_RECORDED(contextFree),
    DOLVAN_RECORDED(graphCreate),  // 15
    DOLVAN_RECORDED(graphCreateSubgraph),
    DOLVAN_RECORDED(graphSetConfig),
    DOLVAN_RECORDED(graphAddNode),
    DOLVAN_RECORDED(graphFinalize),
    DOLVAN_RECORDED(graphRetrieve),  // 20
    DOLVAN_RECORDED(graphExecute),
    kNotSupportedSlot,
    DOLVAN_RECORDED(tensorCreateContextTensor),
    DOLVAN_RECORDED(tensorCreateGraphTensor),
    DOLVAN_LOG_MEMBER(logCreate),  // 25
    DOLVAN_LOG_MEMBER(logChangeLevel),
    DOLVAN_LOG_MEMBER(logFree),
    DOLVAN_RECORDED(profileCreate),
    DOLVAN_RECORDED(profileSetConfig),
    DOLVAN_RECORDED(profileGetEvents),  // 30
    DOLVAN_RECORDED(profileGetSubEvents),
    DOLVAN_RECORDED(profileGetEventData),
    DOLVAN_RECORDED(profileGetExtendedEventData),
    DOLVAN_RECORDED(profileFree),
    kNotSupportedSlot,  // 35
    kNotSupportedSlot,
    DOLVAN_RECORDED(deviceGetPlatformInfo),
    kNotSupportedSlot,
    DOLVAN_RECORDED(deviceGetInfrastructure),
    DOLVAN_RECORDED(deviceCreate),  // 40
    DOLVAN_RECORDED(deviceSetConfig),
    DOLVAN_RECORDED(deviceGetInfo),
    DOLVAN_RECORDED(deviceFree),
    kNotSupportedSlot,
    kNotSupportedSlot,  // 45
    kNotSupportedSlot,
    kNotSupportedSlot,
    kAfterOutputCheckSlot,
    kAfterOutputCheckSlot,
    kAfterOutputCheckSlot,  // 50
    kGraphListSlot,
    kGraphListSlot,
    Slot{"-", Kind::graphPointerListNotSupported, address(&dolvan::graphPointerListNotSupported)},
    DOLVAN_RECORDED(contextValidateBinary),
    DOLVAN_RECORDED(contextCreateFromBinaryWithSignal),  // 55
    kNotSupportedSlot,
    kNotSupportedSlot,
    kNotSupportedSlot,
    kEmptySlot,
    kEmptySlot,  // 60
    kEmptySlot,
    kEmptySlot,
    kEmptySlot,
    kEmptySlot,
    kEmptySlot,  // 65
    kEmptySlot,
    kEmptySlot,
    kEmptySlot,
    kEmptySlot,
    kEmptySlot,  // 70
    kEmptySlot,
    kEmptySlot,
    kEmptySlot,
    kEmptySlot,
};

#undef DOLVAN_RECORDED
#undef DOLVAN_ANSWERED
#undef DOLVAN_LOG_MEMBER

// The table of the provider record that the host is given.
const VYL_INTERFACE_VER_TYPE& hostTable() {
  const VylInterface_t** providers = nullptr;
  std::uint32_t count = 0;
  // The ASSERT macros leave the function with a plain return, which a function with a result does
  // not allow, so EXPECT is used here.
  EXPECT_EQ(VylInterface_getProviders(&providers, &count), 0u);
  EXPECT_EQ(count, 1u);
  // Returns a reference into the provider record itself, so the tests look at the host's own table
  // and not at a copy.
  return providers[0]->VYL_INTERFACE_VER_NAME;
}

// The table's slots as addresses, slot 0 first.
std::array<std::uintptr_t, VYL_INTERFACE_NUM_SLOTS> slotAddresses(
    const VYL_INTERFACE_VER_TYPE& table) {
  // With 75 slots of 8 bytes the table must be exactly 600 bytes. A member added without raising
  // the slot count, or any padding, stops the build here instead of shifting the indexes below.
  static_assert(sizeof(VYL_INTERFACE_VER_TYPE) == VYL_INTERFACE_NUM_SLOTS * sizeof(std::uintptr_t),
                "75 pointer-sized slots, no padding");
  std::array<std::uintptr_t, VYL_INTERFACE_NUM_SLOTS> slots{};
  // Copying the bytes reads function pointers of many different types as integers without
  // accessing them through a wrong type.
  std::memcpy(slots.data(), &table, sizeof table);
  return slots;
}

TEST(SlotTable, EverySlotHoldsTheEntryOfItsKind) {
  const std::array<std::uintptr_t, VYL_INTERFACE_NUM_SLOTS> slots = slotAddresses(hostTable());
  for (std::size_t i = 0; i < slots.size(); ++i) {
    const Slot& expected = kSlotTable[i];
    if (expected.kind == Kind::empty) {
      EXPECT_EQ(slots[i], 0u) << "slot " << i << " must be null";
    } else {
      // Guards the expectation itself: a row with address 0 would otherwise match a slot that is
      // null by mistake.
      EXPECT_NE(expected.entry, 0u) << "slot " << i;
      EXPECT_EQ(slots[i], expected.entry)
          << "slot " << i << " (" << expected.member << ") holds the wrong entry";
    }
  }
  // The four not-supported entries are the only functions that fill more than one slot.
  for (std::size_t i = 0; i < slots.size(); ++i) {
    const Kind kind = kSlotTable[i].kind;
    // Only slots with a function of their own start a comparison. The shared entries repeat by
    // design, as in slots 35 and 36, and would fail it.
    if (kind != Kind::recorded && kind != Kind::answered && kind != Kind::logApi) continue;
    // Starting at i + 1 visits a pair once and keeps a slot from being compared with itself. Later
    // shared and null slots are included: slot 21 is compared with slot 22, although 22 starts no
    // comparisons.
    for (std::size_t j = i + 1; j < slots.size(); ++j) {
      EXPECT_NE(slots[i], slots[j]) << "slots " << i << " and " << j;
    }
  }
}

TEST(SlotTable, KindsAreCountedAsTheTableSays) {
  // One counter for each enumerator, from recorded at index 0 to empty at index 7. The counts also
  // catch a missing row: with one kEmptySlot dropped, the last array element would be
  // value-initialized and count as recorded, giving 38 and 15 instead of 37 and 16.
  std::array<int, 8> counts{};
  for (const Slot& slot : kSlotTable) ++counts[static_cast<std::size_t>(slot.kind)];
  // The eight expected counts add up to the whole table: 37 + 2 + 3 + 11 + 3 + 2 + 1 + 16 = 75.
  // Changing the kind of a slot therefore means changing two of them.
  EXPECT_EQ(counts[static_cast<std::size_t>(Kind::recorded)], 37);
  EXPECT_EQ(counts[static_cast<std::size_t>(Kind::answered)], 2);
  EXPECT_EQ(counts[static_cast<std::size_t>(Kind::logApi)], 3);
  EXPECT_EQ(counts[static_cast<std::size_t>(Kind::notSupported)], 11);
  EXPECT_EQ(counts[static_cast<std::size_t>(Kind::notSupportedAfterOutputCheck)], 3);
  EXPECT_EQ(counts[static_cast<std::size_t>(Kind::graphListNotSupported)], 2);
  EXPECT_EQ(counts[static_cast<std::size_t>(Kind::graphPointerListNotSupported)], 1);
  EXPECT_EQ(counts[static_cast<std::size_t>(Kind::empty)], 16);
}

// The plain not-supported slots answer 1000 and open nothing; the slots after the output check
// answer 1000 too, but only after opening the output.
TEST(SlotTable, NotSupportedSlotsAnswer1000AndOnlyTheCheckedOnesOpenTheOutput) {
  // Has to live for the whole test, because the output files checked below have names relative to
  // the working directory.
  dolvan_test::ScratchDir scratch;
  const std::array<std::uintptr_t, VYL_INTERFACE_NUM_SLOTS> slots = slotAddresses(hostTable());
  for (std::size_t i = 0; i < slots.size(); ++i) {
    if (kSlotTable[i].kind != Kind::notSupported) continue;
    // The integer is turned back into a function pointer, so the call goes through the address
    // found in the host's table and not through the expected one.
    const auto entry = reinterpret_cast<VylInterface_ReservedFn_t>(slots[i]);
    EXPECT_EQ(entry(), 1000u) << "slot " << i;
  }
  // These two checks must stay between the loops: the second loop creates both files, and after it
  // their absence could no longer show that the plain entries open nothing.
  EXPECT_FALSE(dolvan_test::fileExists("dolvan_output.c"));
  EXPECT_FALSE(dolvan_test::fileExists("params.bin"));
  for (std::size_t i = 0; i < slots.size(); ++i) {
    if (kSlotTable[i].kind != Kind::notSupportedAfterOutputCheck) continue;
    const auto entry = reinterpret_cast<VylInterface_ReservedFn_t>(slots[i]);
    EXPECT_EQ(entry(), 1000u) << "slot " << i;
  }
  EXPECT_TRUE(dolvan_test::fileExists("dolvan_output.c"));
  EXPECT_TRUE(dolvan_test::fileExists("params.bin"));
}

}  // namespace
