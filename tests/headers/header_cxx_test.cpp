// The API headers compiled as C++17 (with the layout static asserts of layout_asserts.h) and used
// the way the library uses them: parameter lists of the table's slots, anonymous unions reached by
// member name, handles as pointer-sized integers.
#include <gtest/gtest.h>

#include <cstdint>
#include <type_traits>

#include "VylDolvan.h"
#include "VylInterface.h"
#include "layout_asserts.h"

namespace {

using Table = VYL_INTERFACE_VER_TYPE;

// std::is_same allows no conversion, so a changed parameter count, a lost const or a pointer in
// place of a value makes this false and stops the build at the assert that uses it.
// decltype(Table::member) names the member's declared type without needing a table object.
template <typename Member, typename Expected>
constexpr bool slotIs = std::is_same<Member, Expected>::value;

// Because the struct itself is passed, its size and field offsets are part of the call, and caller
// and library must agree on them exactly.
static_assert(
    slotIs<decltype(Table::graphAddNode), Vyl_ErrorHandle_t (*)(Vyl_GraphHandle_t, Vyl_OpConfig_t)>,
    "graphAddNode takes the op config by value");
static_assert(slotIs<decltype(Table::backendValidateOpConfig),
                     Vyl_ErrorHandle_t (*)(Vyl_BackendHandle_t, Vyl_OpConfig_t)>,
              "backendValidateOpConfig takes the op config by value");
static_assert(
    slotIs<decltype(Table::graphExecute),
           Vyl_ErrorHandle_t (*)(Vyl_GraphHandle_t, const Vyl_Tensor_t*, uint32_t, Vyl_Tensor_t*,
                                 uint32_t, Vyl_ProfileHandle_t, Vyl_SignalHandle_t)>,
    "graphExecute parameters");
// Eight parameters: the seven of contextCreateFromBinary, ending with the profile handle, and the
// signal handle added at the end.
static_assert(
    slotIs<decltype(Table::contextCreateFromBinaryWithSignal),
           Vyl_ErrorHandle_t (*)(Vyl_BackendHandle_t, Vyl_DeviceHandle_t,
                                 const VylContext_Config_t**, const void*, Vyl_ContextBinarySize_t,
                                 Vyl_ContextHandle_t*, Vyl_ProfileHandle_t, Vyl_SignalHandle_t)>,
    "contextCreateFromBinaryWithSignal: slot 13's parameters, then a signal");
static_assert(slotIs<decltype(Table::logCreate),
                     Vyl_ErrorHandle_t (*)(VylLog_Callback_t, VylLog_Level_t, Vyl_LogHandle_t*)>,
              "logCreate parameters");
// The callback receives a va_list, not "...". Where va_list is an array type, a parameter of that
// type becomes a pointer on both sides of the comparison, so the assert still holds.
static_assert(slotIs<VylLog_Callback_t, void (*)(const char*, VylLog_Level_t, uint64_t, va_list)>,
              "log callback");
static_assert(
    slotIs<decltype(Table::reserved51),
           Vyl_ErrorHandle_t (*)(Vyl_GraphHandle_t, const Vyl_VersionedRecord_t**, uint32_t)>,
    "slot 51: graph, array of record pointers, count");
// Compared with slot 51's own type rather than a written-out list, so a change to one slot must be
// made to the other as well.
static_assert(slotIs<decltype(Table::reserved52), decltype(Table::reserved51)>,
              "slot 52 as slot 51");
static_assert(slotIs<decltype(Table::reserved53),
                     Vyl_ErrorHandle_t (*)(Vyl_GraphHandle_t, const Vyl_VersionedRecord_t**)>,
              "slot 53: graph, NULL-terminated list of record pointers");
// This one is an exported function, not a slot, hence the address-of. The caller passes the
// address of its list pointer and of its count.
static_assert(slotIs<decltype(&VylInterface_getProviders),
                     Vyl_ErrorHandle_t (*)(const VylInterface_t***, uint32_t*)>,
              "VylInterface_getProviders");
static_assert(
    slotIs<decltype(&VylDolvan_initialize), Vyl_ErrorHandle_t (*)(const VylDolvan_Config_t**)>,
    "VylDolvan_initialize");
// An alias of uint16_t is no type of its own: overloads and templates can't tell a bfloat from a
// plain 16-bit integer.
static_assert(std::is_same<bfloat, uint16_t>::value, "bfloat is the 16-bit pattern");

TEST(VylHeadersCxx, HandlesRoundTripThroughTheirIntegerValue) {
  // All eight bytes differ, so a handle that lost its upper half or mixed its bytes would not
  // compare equal. The handle is only converted, never dereferenced.
  const std::uintptr_t value = 0x8877665544332211ull;
  auto context = reinterpret_cast<Vyl_ContextHandle_t>(value);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(context), value);
  Vyl_GraphHandle_t none = nullptr;
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(none), 0u);
}

TEST(VylHeadersCxx, AnonymousUnionsAreReachedByMemberName) {
  Vyl_Tensor_t tensor{};
  tensor.version = VYL_TENSOR_VERSION_2;
  tensor.v2.id = 9;
  tensor.v2.quantizeParams.quantizationEncoding = VYL_QUANTIZATION_ENCODING_SCALE_OFFSET;
  tensor.v2.quantizeParams.scaleOffsetEncoding.offset = -4;
  EXPECT_EQ(tensor.v1.id, 9u);  // both versions begin with the id
  // Written through v2 and read through v1. This works because quantizeParams has the same offset
  // in both versions, which VYL_ASSERT_V2_PREFIX pins in layout_asserts.h.
  EXPECT_EQ(tensor.v1.quantizeParams.scaleOffsetEncoding.offset, -4);

  Vyl_Scalar_t scalar{};
  scalar.dataType = VYL_DATATYPE_BFLOAT_16;
  // The field takes the 16-bit pattern as an integer; no conversion from a floating-point value
  // takes place, so 0x3F80 reads back as 0x3F80.
  scalar.bfloat16Value = 0x3F80;
  EXPECT_EQ(scalar.bfloat16Value, 0x3F80);

  VylDolvan_Config_t config{};
  config.option = VYL_DOLVAN_CONFIG_OPTION_FILE_CONFIG;
  config.fileConfig.modelFileName = "a.c";
  config.fileConfig.dataFileName = "b.bin";
  EXPECT_STREQ(config.fileConfig.dataFileName, "b.bin");
}

TEST(VylHeadersCxx, EnumerationFieldsHoldAnyNumberACallerStores) {
  // Out-of-range codes must read back unchanged (the printers refuse them by number).
  Vyl_QuantizeParams_t params{};
  params.quantizationEncoding = static_cast<Vyl_QuantizationEncoding_t>(0x80000000u);
  // Only the top bit of 0x80000000 is set; taken as a signed 32-bit number that is -2147483648,
  // which is INT32_MIN.
  EXPECT_EQ(params.quantizationEncoding, INT32_MIN);
  Vyl_Tensor_t tensor{};
  tensor.version = 3;
  // Assigned without a cast, which C++ accepts for an integer type but not for an enum.
  tensor.v1.dataType = 0x0105;
  EXPECT_EQ(tensor.version, 3u);
  EXPECT_EQ(tensor.v1.dataType, 0x0105u);
}

TEST(VylHeadersCxx, ProviderTableHasSeventyFiveSlotsAfterTheVersions) {
  VylInterface_t provider{};
  // With 8-byte pointers this is 600 bytes.
  EXPECT_EQ(sizeof(provider.VYL_INTERFACE_VER_NAME), 75 * sizeof(void (*)()));
  provider.apiVersion.coreApiVersion = Vyl_Version_t{2, 40, 0};
  provider.apiVersion.backendApiVersion = Vyl_Version_t{1, 1, 0};
  // Reading the two versions as one array of words depends on there being no padding, which the
  // 24-byte size assert on Vyl_ApiVersion_t ensures. A swap of major and minor, or of core and
  // backend, would show as a wrong word.
  const auto* words = reinterpret_cast<const uint32_t*>(&provider.apiVersion);
  const uint32_t expected[6] = {2, 40, 0, 1, 1, 0};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(words[i], expected[i]) << i;
}

}  // namespace
