// The backend and property family, driven through the library's interface table: the blocks
// byte for byte, the handle counter and the backend-name map, the check order of each call, and
// what a failed recording leaves behind (nothing in either file, names used up, no handle).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "core/dolvan_recorder.h"
#include "core/entries/backend_entries.h"
#include "core/entries/not_supported.h"
#include "core/entries/provider_registry.h"
#include "tests/recorders/backend_test_fixture.h"

namespace {

using dolvan::DolvanRecorder;
using dolvan_test::BackendConfigs;
using dolvan_test::backendHandle;
using dolvan_test::BackendRecordingTest;
using dolvan_test::blockOf;
using dolvan_test::containsText;
using dolvan_test::FileSizeLimit;
using dolvan_test::plainCreateBlock;
using dolvan_test::readFile;
using dolvan_test::SampleOpConfig;

// Logged together with status 4011 when a handle is neither null nor in the backend-name map.
// Tests compare the whole log with this text, so it has to match the library's wording character
// for character.
const char kNoBackend[] = "No backend associated with the provided handle";
const char kCustomWarning[] =
    "Custom config provided without specifying backend ID, provide a backend ID via "
    "VylDolvan_Initialize() to record custom configs.";
const char kDolvanCustomError[] =
    "Dolvan backend ID was provided and a custom config was passed to VylBackend_Initialize(). "
    "Dolvan does not support custom configs.";

// A file size limit at the source file's current size: the next block cannot be written.
rlim_t currentSourceSize() {
  // Read from disk at the moment of the call, so it has to be taken directly before the call that
  // should fail. A value taken earlier would be too small once another block has been appended.
  return static_cast<rlim_t>(readFile("dolvan_output.c").size());
}

// ---------------------------------------------------------------------------------------------
// backendCreate

TEST_F(BackendRecordingTest, WorkedExampleFirstBackendWithOneErrorReportingConfiguration) {
  BackendConfigs configs;
  configs.errorReporting(2, 0);
  Vyl_BackendHandle_t backend = nullptr;
  ASSERT_EQ(api.backendCreate(nullptr, configs.get(), &backend), 0u);

  // The whole file is compared, header included, to fix the layout once. An empty line stands
  // before each structure and before the array, and another closes the block. The structure, its
  // array and the backend draw their suffixes separately, so all three start at _0.
  EXPECT_EQ(readFile("dolvan_output.c"),
            header() +
                "\n"
                "   VylBackend_Config_t backendConfig_errorConfig_0 = "
                "{VYL_BACKEND_CONFIG_OPTION_ERROR_REPORTING, "
                ".errorConfig={(Vyl_ErrorReportingLevel_t)2, 0}};\n"
                "\n"
                "   const VylBackend_Config_t* backend_0_config_0[] = "
                "{&backendConfig_errorConfig_0, NULL};\n"
                "   Vyl_BackendHandle_t backend_0;\n"
                "   VALIDATE(error, interface.backendCreate(loghandle, backend_0_config_0, "
                "&backend_0));\n"
                "\n");
  // Handles count from 1 while names count from 0, so the first backend is backend_0 with handle
  // 1. The name map is keyed by the handle's number.
  EXPECT_EQ(backend, backendHandle(1));
  EXPECT_EQ(DolvanRecorder::getInstance().getBackendName(1), "backend_0");
  // Backend configurations are written entirely into the source text; there are no tensor bytes to
  // append to the data file.
  EXPECT_EQ(data(), "");
}

// One configuration per case, as the first backend of a process.
struct ConfigCase {
  const char* label;
  // Run inside the test body, so the list is built there and stays alive until the call that reads
  // it has returned.
  std::function<void(BackendConfigs&)> fill;
  std::vector<std::string> configLines;  // the lines before the array (without the empty lines)
  std::string elements;                  // the array's elements before NULL
};

// GoogleTest finds this overload by argument-dependent lookup and prints the label for a failing
// case, where it would otherwise dump the bytes of the structure.
void PrintTo(const ConfigCase& c, std::ostream* os) {
  *os << c.label;
}

// Every case expects numbering from _0, so it depends on the recorder's counters being fresh at
// the start of each test. State left over from an earlier case would shift the expected names.
class BackendConfigPrinting : public BackendRecordingTest,
                              public ::testing::WithParamInterface<ConfigCase> {};

TEST_P(BackendConfigPrinting, PrintsEachOptionAsOneStructure) {
  BackendConfigs configs;
  GetParam().fill(configs);
  Vyl_BackendHandle_t backend = nullptr;
  ASSERT_EQ(api.backendCreate(nullptr, configs.get(), &backend), 0u);

  // Rebuilds the block from the case's parts. AllThreeInOrder has three configuration lines, each
  // with an empty line before it, which makes six entries; the empty line, array, handle
  // declaration and call bring it to ten.
  std::vector<std::string> lines;
  for (const std::string& line : GetParam().configLines) {
    lines.push_back("");
    lines.push_back(line);
  }
  lines.push_back("");
  // The elements text already ends in a comma and a space, so NULL follows it directly. With no
  // elements the same expression would give {NULL}.
  lines.push_back("const VylBackend_Config_t* backend_0_config_0[] = {" + GetParam().elements +
                  "NULL};");
  lines.push_back("Vyl_BackendHandle_t backend_0;");
  lines.push_back(
      "VALIDATE(error, interface.backendCreate(loghandle, backend_0_config_0, &backend_0));");
  std::string expected;
  // Same rule as linesOf(): an empty entry becomes a bare newline without the indent. linesOf()
  // takes an initializer list, which cannot be filled from a vector whose length differs by case.
  for (const std::string& line : lines) expected += line.empty() ? "\n" : "   " + line + "\n";
  EXPECT_EQ(blocks(), expected + "\n");
  EXPECT_EQ(backend, backendHandle(1));
}

// The suffix is counted per kind of option: platform, error, platform gives platformOption_0,
// errorConfig_0, platformOption_1. The lowest int is spelled -2147483647 - 1 because 2147483648
// does not fit an int; the level is printed signed and the value unsigned. In strings, quotes,
// backslashes and newlines are escaped while a percent sign passes through unchanged. The labels
// become test names, so they must be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Options, BackendConfigPrinting,
    ::testing::Values(
        ConfigCase{"CustomNull",
                   [](BackendConfigs& c) { c.custom(nullptr); },
                   {"VylBackend_Config_t backendConfig_customConfig_0 = "
                    "{VYL_BACKEND_CONFIG_OPTION_CUSTOM, .customConfig=NULL};"},
                   "&backendConfig_customConfig_0, "},
        ConfigCase{"ErrorReportingExtremes",
                   [](BackendConfigs& c) { c.errorReporting(-2147483647 - 1, 4294967295u); },
                   {"VylBackend_Config_t backendConfig_errorConfig_0 = "
                    "{VYL_BACKEND_CONFIG_OPTION_ERROR_REPORTING, "
                    ".errorConfig={(Vyl_ErrorReportingLevel_t)-2147483648, 4294967295}};"},
                   "&backendConfig_errorConfig_0, "},
        ConfigCase{"PlatformEscaped",
                   [](BackendConfigs& c) { c.platform("soc=\"8550\"\\%d\n"); },
                   {"VylBackend_Config_t backendConfig_platformOption_0 = "
                    "{VYL_BACKEND_CONFIG_OPTION_PLATFORM, "
                    ".platformOption=\"soc=\\\"8550\\\"\\\\%d\\n\"};"},
                   "&backendConfig_platformOption_0, "},
        ConfigCase{"PlatformNull",
                   [](BackendConfigs& c) { c.platform(nullptr); },
                   {"VylBackend_Config_t backendConfig_platformOption_0 = "
                    "{VYL_BACKEND_CONFIG_OPTION_PLATFORM, .platformOption=NULL};"},
                   "&backendConfig_platformOption_0, "},
        ConfigCase{"AllThreeInOrder",
                   [](BackendConfigs& c) { c.platform("a").errorReporting(1, 2).platform("b"); },
                   {"VylBackend_Config_t backendConfig_platformOption_0 = "
                    "{VYL_BACKEND_CONFIG_OPTION_PLATFORM, .platformOption=\"a\"};",
                    "VylBackend_Config_t backendConfig_errorConfig_0 = "
                    "{VYL_BACKEND_CONFIG_OPTION_ERROR_REPORTING, "
                    ".errorConfig={(Vyl_ErrorReportingLevel_t)1, 2}};",
                    "VylBackend_Config_t backendConfig_platformOption_1 = "
                    "{VYL_BACKEND_CONFIG_OPTION_PLATFORM, .platformOption=\"b\"};"},
                   "&backendConfig_platformOption_0, &backendConfig_errorConfig_0, "
                   "&backendConfig_platformOption_1, "}),
    [](const ::testing::TestParamInfo<ConfigCase>& info) { return std::string(info.param.label); });

TEST_F(BackendRecordingTest, NullAndEmptyListsWriteOneEmptyLineBeforeTheNullArray) {
  createBackend();
  // An array that holds nothing but its terminator, as opposed to the null list pointer that
  // createBackend() passes.
  const VylBackend_Config_t* empty[] = {nullptr};
  Vyl_BackendHandle_t backend = nullptr;
  ASSERT_EQ(api.backendCreate(nullptr, empty, &backend), 0u);
  EXPECT_EQ(backend, backendHandle(2));
  // Both forms give the same block. The array suffix starts again at _0 for backend_1, since it is
  // counted under the backend's own name.
  EXPECT_EQ(blocks(), plainCreateBlock("backend_0", "backend_0_config_0") +
                          plainCreateBlock("backend_1", "backend_1_config_0"));
}

TEST_F(BackendRecordingTest, CustomConfigWithoutBackendIdIsDroppedWithAWarning) {
  // Only its address matters: a non-null custom pointer is dropped here, whereas the CustomNull
  // case shows a null one being recorded.
  int backendData = 0;
  BackendConfigs configs;
  configs.custom(&backendData);
  Vyl_BackendHandle_t backend = nullptr;
  ASSERT_EQ(api.backendCreate(nullptr, configs.get(), &backend), 0u);
  // The block opens with two empty lines. The first stands where the dropped structure would have
  // been, the second is the usual one before the array, which then holds just NULL.
  EXPECT_EQ(blocks(), "\n" + plainCreateBlock("backend_0", "backend_0_config_0"));
  // takeReceived() is used in place of logs() because the level has to be checked as well: the
  // call succeeds, so this must arrive as a warning.
  const std::vector<dolvan_test::ReceivedMessage> received = dolvan_test::takeReceived();
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0].text, kCustomWarning);
  EXPECT_EQ(received[0].level, VYL_LOG_LEVEL_WARN);
}

// A refused configuration: 4004 with its message, nothing in either file, no handle; the names
// of the configurations before it stay used, but no backend name was drawn yet.
struct RefusalCase {
  const char* label;
  std::uint32_t backendId;  // 0: none configured
  // Kept as a plain number so that a case can pass a value that is no known option.
  std::uint32_t option;
  std::string message;
};

void PrintTo(const RefusalCase& c, std::ostream* os) {
  *os << c.label;
}

class BackendConfigRefusal : public BackendRecordingTest,
                             public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(BackendConfigRefusal, RefusesWithNothingWritten) {
  // With 0 the backend ID stays unset, which the unknown-option case needs to show that its
  // refusal does not depend on an ID.
  if (GetParam().backendId != 0) configureBackendId(GetParam().backendId);
  int backendData = 0;
  BackendConfigs configs;
  // The valid entry comes first on purpose: it draws a configuration name before the second entry
  // is refused, which the end of this test relies on.
  configs.errorReporting(1, 1).option(GetParam().option);
  // Index 1 is the entry added by option(). The list belongs to this test, so it may be written
  // through the cast. The pointer is made non-null because a null custom configuration can be
  // recorded as NULL.
  VylBackend_Config_t& refused = const_cast<VylBackend_Config_t&>(configs[1]);
  refused.customConfig = &backendData;
  // A recognisable value rather than null, so that any write to the output parameter during the
  // refused call would show.
  Vyl_BackendHandle_t backend = backendHandle(0xABC);
  // Discards the messages collected so far, such as any from setting the backend ID, so that the
  // comparison below sees those of the refused call alone.
  logs();
  EXPECT_EQ(api.backendCreate(nullptr, configs.get(), &backend), 4004u);
  EXPECT_EQ(logs(), std::vector<std::string>{GetParam().message});
  EXPECT_EQ(backend, backendHandle(0xABC));
  EXPECT_EQ(blocks(), "");
  EXPECT_EQ(data(), "");

  // The next backend is still backend_0 with handle 1; its configuration name moved on.
  BackendConfigs next;
  next.errorReporting(1, 1);
  ASSERT_EQ(api.backendCreate(nullptr, next.get(), &backend), 0u);
  EXPECT_EQ(backend, backendHandle(1));
  // The refused call took backendConfig_errorConfig_0 for its valid first entry, so this one
  // becomes _1. The backend name is drawn after the configurations have been accepted, which is
  // why backend_0 is still free.
  EXPECT_NE(blocks().find("backendConfig_errorConfig_1 = "), std::string::npos);
  EXPECT_NE(blocks().find("Vyl_BackendHandle_t backend_0;"), std::string::npos);
}

// Option 0 is the custom one. The same custom pointer gives a different message for ID 2, which is
// Dolvan's own, than for 7, which is reported as unknown; without an ID it would merely be dropped
// with a warning.
INSTANTIATE_TEST_SUITE_P(
    Cases, BackendConfigRefusal,
    ::testing::Values(RefusalCase{"CustomWithDolvanBackendId", 2, 0, kDolvanCustomError},
                      RefusalCase{"CustomWithOtherBackendId", 7, 0,
                                  "Unknown backend ID provided: 7"},
                      RefusalCase{"UnknownOption", 0, 3, "Unknown config option provided: 3"}),
    [](const ::testing::TestParamInfo<RefusalCase>& info) {
      return std::string(info.param.label);
    });

TEST_F(BackendRecordingTest, HandlesCountUpAndAFailedWriteUsesUpTheNameButNoHandle) {
  EXPECT_EQ(createBackend(), backendHandle(1));
  EXPECT_EQ(createBackend(), backendHandle(2));
  const std::string before = readFile("dolvan_output.c");

  Vyl_BackendHandle_t backend = backendHandle(0xABC);
  {
    // The enclosing braces end the limit before the next createBackend(), whose write has to
    // succeed.
    FileSizeLimit limit(currentSourceSize());
    EXPECT_EQ(api.backendCreate(nullptr, nullptr, &backend), 4999u);
  }
  EXPECT_EQ(backend, backendHandle(0xABC));
  EXPECT_EQ(readFile("dolvan_output.c"), before);
  // The counter moves on only once the block is in the file, so a failed call leaves no gap in the
  // handles.
  EXPECT_EQ(DolvanRecorder::getInstance().getNextBackendHandle(), 3u);

  EXPECT_EQ(createBackend(), backendHandle(3));
  // Names and handles drift apart by one for each failed write. Handles 1 and 2 belong to
  // backend_0 and backend_1, the failed call used up backend_2, and so handle 3 now belongs to
  // backend_3.
  EXPECT_EQ(DolvanRecorder::getInstance().getBackendName(3), "backend_3");
  EXPECT_EQ(blocks(), plainCreateBlock("backend_0", "backend_0_config_0") +
                          plainCreateBlock("backend_1", "backend_1_config_0") +
                          plainCreateBlock("backend_3", "backend_3_config_0"));

  // A freed handle is never handed out again, and is unknown afterwards.
  ASSERT_EQ(api.backendFree(backendHandle(1)), 0u);
  // The next handle comes from the counter, not from the lowest free number: 1 is free again, yet
  // this backend gets 4.
  EXPECT_EQ(createBackend(), backendHandle(4));
  const std::string afterFree = readFile("dolvan_output.c");
  EXPECT_EQ(api.backendSetConfig(backendHandle(1), nullptr), 4011u);
  EXPECT_EQ(readFile("dolvan_output.c"), afterFree);
}

// ---------------------------------------------------------------------------------------------
// backendSetConfig

TEST_F(BackendRecordingTest, SetConfigNamesItsArrayAfterTheBackendText) {
  const Vyl_BackendHandle_t backend = createBackend();
  BackendConfigs configs;
  configs.platform("x");
  // The array becomes backend_0_config_1, because creating the backend already used
  // backend_0_config_0.
  ASSERT_EQ(api.backendSetConfig(backend, configs.get()), 0u);
  // A null handle is accepted and written as the text NULL, which also serves as the base of the
  // array's name: NULL_config_0.
  ASSERT_EQ(api.backendSetConfig(nullptr, nullptr), 0u);
  EXPECT_EQ(
      blocks(),
      plainCreateBlock("backend_0", "backend_0_config_0") +
          blockOf({"",
                   "VylBackend_Config_t backendConfig_platformOption_0 = "
                   "{VYL_BACKEND_CONFIG_OPTION_PLATFORM, .platformOption=\"x\"};",
                   "",
                   "const VylBackend_Config_t* backend_0_config_1[] = "
                   "{&backendConfig_platformOption_0, NULL};",
                   "VALIDATE(error, interface.backendSetConfig(backend_0, backend_0_config_1));"}) +
          blockOf({"", "const VylBackend_Config_t* NULL_config_0[] = {NULL};",
                   "VALIDATE(error, interface.backendSetConfig(NULL, NULL_config_0));"}));
}

TEST_F(BackendRecordingTest, SetConfigOnAnUnknownHandleFailsBeforeItsConfigurations) {
  BackendConfigs faulty;
  // Option 9 would be refused with 4004 if the list were looked at. Getting 4011 therefore shows
  // that the handle is checked first.
  faulty.errorReporting(1, 1).option(9);
  logs();
  EXPECT_EQ(api.backendSetConfig(backendHandle(7), faulty.get()), 4011u);
  EXPECT_EQ(logs(), std::vector<std::string>{kNoBackend});
  EXPECT_EQ(blocks(), "");

  // Nothing was drawn: the first configuration name is still free.
  BackendConfigs configs;
  configs.errorReporting(1, 1);
  ASSERT_EQ(api.backendSetConfig(nullptr, configs.get()), 0u);
  // Had the failed call processed its valid first entry, this name would end in _1.
  EXPECT_NE(blocks().find("backendConfig_errorConfig_0 = "), std::string::npos);
  EXPECT_NE(blocks().find("NULL_config_0[]"), std::string::npos);
}

// ---------------------------------------------------------------------------------------------
// backendRegisterOpPackage, backendGetSupportedOperations, propertyHasCapability

TEST_F(BackendRecordingTest, RegisterOpPackageWritesNullForANullString) {
  const Vyl_BackendHandle_t backend = createBackend();
  // A null argument becomes a bare NULL, not a quoted string, and the quote inside the library
  // path is escaped so that the recorded program still compiles.
  ASSERT_EQ(api.backendRegisterOpPackage(backend, "libOps\".so", nullptr, "CPU"), 0u);
  ASSERT_EQ(api.backendRegisterOpPackage(nullptr, nullptr, nullptr, nullptr), 0u);
  // An unknown handle leaves no block behind, so the expected text below goes straight from the
  // backend's creation to two registrations.
  EXPECT_EQ(api.backendRegisterOpPackage(backendHandle(9), "a", "b", "c"), 4011u);
  EXPECT_EQ(blocks(),
            plainCreateBlock("backend_0", "backend_0_config_0") +
                blockOf({"VALIDATE(error, interface.backendRegisterOpPackage(backend_0, "
                         "\"libOps\\\".so\", NULL, \"CPU\"));"}) +
                blockOf({"VALIDATE(error, interface.backendRegisterOpPackage(NULL, NULL, NULL, "
                         "NULL));"}));
}

TEST_F(BackendRecordingTest, GetSupportedOperationsDeclaresOnlyTheGivenOutputs) {
  const Vyl_BackendHandle_t backend = createBackend();
  // 4950 is returned although the block was written: the call is recorded, but there is no real
  // backend to supply an answer.
  ASSERT_EQ(api.backendGetSupportedOperations(backend, nullptr, nullptr), 4950u);

  std::uint32_t count = 77;
  // Both outputs start with recognisable values, so the checks after the call can tell that
  // neither was touched.
  const VylBackend_OperationName_t sentinel{"pkg", "op"};
  const VylBackend_OperationName_t* list = &sentinel;
  ASSERT_EQ(api.backendGetSupportedOperations(backend, &count, &list), 4950u);
  EXPECT_EQ(count, 77u);
  EXPECT_EQ(list, &sentinel);
  ASSERT_EQ(api.backendGetSupportedOperations(nullptr, nullptr, &list), 4950u);
  EXPECT_EQ(api.backendGetSupportedOperations(backendHandle(5), &count, &list), 4011u);

  // Each output variable has its own counter, which moves only when that output is requested. The
  // first call passes two nulls and declares nothing, so the second still gets numOperations_0 and
  // operations_0; the third asks for the list alone and gets operations_1.
  EXPECT_EQ(
      blocks(),
      plainCreateBlock("backend_0", "backend_0_config_0") +
          blockOf({"VALIDATE(error, interface.backendGetSupportedOperations(backend_0, NULL, "
                   "NULL));"}) +
          blockOf({"uint32_t numOperations_0;", "const VylBackend_OperationName_t* operations_0;",
                   "VALIDATE(error, interface.backendGetSupportedOperations(backend_0, "
                   "&numOperations_0, &operations_0));"}) +
          blockOf({"const VylBackend_OperationName_t* operations_1;",
                   "VALIDATE(error, interface.backendGetSupportedOperations(NULL, NULL, "
                   "&operations_1));"}));
}

TEST_F(BackendRecordingTest, PropertyHasCapabilityIsAnsweredOnlyByRecording) {
  EXPECT_EQ(api.propertyHasCapability(5), 4950u);
  EXPECT_EQ(blocks(),
            blockOf({"VALIDATE(error, interface.propertyHasCapability((VylProperty_Key_t)5));"}));
  const std::string before = readFile("dolvan_output.c");
  {
    FileSizeLimit limit(currentSourceSize());
    // A failed write turns the usual 4950 into 4999, so the caller can tell a recorded query from
    // a lost one. The key is the largest 32-bit value, passed without any range error.
    EXPECT_EQ(api.propertyHasCapability(4294967295u), 4999u);
  }
  EXPECT_EQ(readFile("dolvan_output.c"), before);
}

// ---------------------------------------------------------------------------------------------
// backendValidateOpConfig

TEST_F(BackendRecordingTest, ValidateOpConfigIsNamedAfterTheOpAndCarriesItsData) {
  const Vyl_BackendHandle_t backend = createBackend();
  // The space is replaced to form a C identifier and a counter is appended, so "conv 1" becomes
  // conv_1_0. An op config without a name falls back to opConfig, giving opConfig_0.
  SampleOpConfig named("conv 1");
  ASSERT_EQ(api.backendValidateOpConfig(backend, named.op()), 0u);
  SampleOpConfig unnamed(nullptr);
  ASSERT_EQ(api.backendValidateOpConfig(nullptr, unnamed.op()), 0u);

  const std::string text = blocks();
  // Only the last two lines of the block are spelled out. The parameter and tensor structures come
  // before them and are not compared here.
  const std::string firstCall =
      "   Vyl_OpConfig_t conv_1_0 = {(Vyl_OpConfigVersion_t)1, .v1 = conv_1_0_v1};\n"
      "   VALIDATE(error, interface.backendValidateOpConfig(backend_0, conv_1_0));\n\n";
  const std::string secondCall =
      "   Vyl_OpConfig_t opConfig_0 = {(Vyl_OpConfigVersion_t)1, .v1 = opConfig_0_v1};\n"
      "   VALIDATE(error, interface.backendValidateOpConfig(NULL, opConfig_0));\n\n";
  const std::size_t first = text.find(firstCall);
  ASSERT_NE(first, std::string::npos) << text;
  // Finding the second call exactly at the end of the text shows that nothing follows it, and the
  // comparison below places the first call before it.
  EXPECT_EQ(text.size() - secondCall.size(), text.rfind(secondCall)) << text;
  EXPECT_LT(first, text.rfind(secondCall));
  // Each op config adds 24 bytes, four weight floats and then two input floats, in the order in
  // which the tensors are printed. Two calls leave 48 bytes, with nothing before or between them.
  EXPECT_EQ(data(), named.dataBytes() + unnamed.dataBytes());
}

TEST_F(BackendRecordingTest, ValidateOpConfigReportsTheOpConfigFaultBeforeTheBackend) {
  SampleOpConfig sample("conv");
  // Two faults at once, a version that is not supported and an unknown handle. The returned 1000
  // shows which check comes first.
  sample.op().version = 2;
  logs();
  EXPECT_EQ(api.backendValidateOpConfig(backendHandle(42), sample.op()), 1000u);
  EXPECT_FALSE(containsText(logs(), kNoBackend));
  EXPECT_EQ(blocks(), "");
  EXPECT_EQ(data(), "");
}

TEST_F(BackendRecordingTest, ValidateOpConfigOnAnUnknownBackendLeavesTheDataFileAlone) {
  const Vyl_BackendHandle_t backend = createBackend();
  SampleOpConfig first("conv");
  ASSERT_EQ(api.backendValidateOpConfig(backend, first.op()), 0u);
  const std::string sourceBefore = readFile("dolvan_output.c");
  const std::string dataBefore = data();
  ASSERT_EQ(dataBefore, first.dataBytes());

  SampleOpConfig second("conv");
  logs();
  // By now the op config has been processed and its name drawn, so this failure has to undo tensor
  // data as well as source text.
  EXPECT_EQ(api.backendValidateOpConfig(backendHandle(42), second.op()), 4011u);
  EXPECT_EQ(logs(), std::vector<std::string>{kNoBackend});
  EXPECT_EQ(readFile("dolvan_output.c"), sourceBefore);
  EXPECT_EQ(data(), dataBefore);

  // A failed write takes the data back too; the op config's name stays used.
  {
    FileSizeLimit limit(currentSourceSize());
    EXPECT_EQ(api.backendValidateOpConfig(backend, second.op()), 4999u);
  }
  EXPECT_EQ(readFile("dolvan_output.c"), sourceBefore);
  EXPECT_EQ(data(), dataBefore);
  ASSERT_EQ(api.backendValidateOpConfig(backend, second.op()), 0u);
  // The suffix counts every attempt: conv_0 was the recorded call, conv_1 went to the unknown
  // backend, conv_2 to the failed write, which leaves conv_3 here.
  EXPECT_NE(blocks().find("interface.backendValidateOpConfig(backend_0, conv_3));"),
            std::string::npos);
  // The bytes of the second op config appear once, despite three attempts to record it.
  EXPECT_EQ(data(), dataBefore + second.dataBytes());
}

// ---------------------------------------------------------------------------------------------
// backendFree

TEST_F(BackendRecordingTest, FreeForgetsTheNameOnceAndRefusesTheSecondFree) {
  const Vyl_BackendHandle_t backend = createBackend();
  ASSERT_EQ(api.backendFree(backend), 0u);
  // An empty string is the answer for a handle that is not in the map.
  EXPECT_EQ(DolvanRecorder::getInstance().getBackendName(1), "");
  const std::string afterFirst = readFile("dolvan_output.c");
  logs();
  EXPECT_EQ(api.backendFree(backend), 4011u);
  EXPECT_EQ(logs(), std::vector<std::string>{kNoBackend});
  EXPECT_EQ(readFile("dolvan_output.c"), afterFirst);
  EXPECT_EQ(blocks(), plainCreateBlock("backend_0", "backend_0_config_0") +
                          blockOf({"VALIDATE(error, interface.backendFree(backend_0));"}));
}

TEST_F(BackendRecordingTest, FreeOfHandleZeroIsWrittenAndThenAnswered4999) {
  logs();
  // Unlike the other 4999 results in these tests, this one comes after a successful write: the
  // block stays in the file, and the call fails because handle zero has no map entry to remove.
  EXPECT_EQ(api.backendFree(nullptr), 4999u);
  EXPECT_EQ(logs(), std::vector<std::string>{"Could not free backend handle"});
  EXPECT_EQ(blocks(), blockOf({"VALIDATE(error, interface.backendFree(NULL));"}));
}

TEST_F(BackendRecordingTest, AFreeWhoseWriteFailedKeepsTheBackend) {
  const Vyl_BackendHandle_t backend = createBackend();
  {
    // The write has to come before the name is removed from the map. In the opposite order the
    // retry below would get 4011 and the free could no longer be recorded.
    FileSizeLimit limit(currentSourceSize());
    EXPECT_EQ(api.backendFree(backend), 4999u);
  }
  EXPECT_EQ(DolvanRecorder::getInstance().getBackendName(1), "backend_0");
  EXPECT_EQ(api.backendFree(backend), 0u);
}

// ---------------------------------------------------------------------------------------------
// The entries: checks before the output, the answered queries, the output check

TEST_F(BackendRecordingTest, CreateWithANullHandlePointerOpensNoOutput) {
  // The pointer is checked before the output is opened, so a rejected first call creates neither
  // file.
  EXPECT_EQ(api.backendCreate(nullptr, nullptr, nullptr), 4004u);
  EXPECT_EQ(logs(), std::vector<std::string>{"Provided backend handle pointer is NULL"});
  EXPECT_FALSE(dolvan_test::fileExists("dolvan_output.c"));
  EXPECT_FALSE(dolvan_test::fileExists("params.bin"));
}

TEST_F(BackendRecordingTest, AnsweredQueriesFillTheirValuesAndRecordNothing) {
  const char* id = nullptr;
  EXPECT_EQ(api.backendQueryBuildId(&id), 0u);
  // EXPECT_EQ compares C strings by address and EXPECT_STREQ by content, so the caller receives
  // the library's own constant, not a copy to free. The literal has to be updated whenever the
  // build ID changes.
  EXPECT_EQ(id, dolvan::kDolvanBuildId);
  EXPECT_STREQ(id, "v2.51.0.260929181845");

  Vyl_ApiVersion_t version{};
  EXPECT_EQ(api.backendQueryApiVersion(&version), 0u);
  // Gathering the six numbers in one vector makes a mismatch print all of them together: core
  // 2.40.0, then backend 1.1.0.
  EXPECT_EQ(std::vector<std::uint32_t>(
                {version.coreApiVersion.major, version.coreApiVersion.minor,
                 version.coreApiVersion.patch, version.backendApiVersion.major,
                 version.backendApiVersion.minor, version.backendApiVersion.patch}),
            std::vector<std::uint32_t>({2, 40, 0, 1, 1, 0}));

  // A null output pointer gives 4004 without a message, as the empty log below confirms;
  // backendCreate logs a message for the same status.
  EXPECT_EQ(api.backendQueryBuildId(nullptr), 4004u);
  EXPECT_EQ(api.backendQueryApiVersion(nullptr), 4004u);
  EXPECT_TRUE(logs().empty());
  EXPECT_FALSE(dolvan_test::fileExists("dolvan_output.c"));
  EXPECT_FALSE(dolvan_test::fileExists("params.bin"));
}

TEST_F(BackendRecordingTest, FirstCallOpensTheOutputAndAFailedOpenRecordsNothing) {
  // The data file cannot be opened while a directory has its name.
  ASSERT_EQ(mkdir("params.bin", 0755), 0);
  // Each of these calls tries to open the output again and reports 4000, even the two that would
  // normally answer 4950. The outputs are left alone, so count keeps its 3.
  EXPECT_EQ(api.backendSetConfig(nullptr, nullptr), 4000u);
  EXPECT_EQ(api.propertyHasCapability(1), 4000u);
  std::uint32_t count = 3;
  EXPECT_EQ(api.backendGetSupportedOperations(nullptr, &count, nullptr), 4000u);
  EXPECT_EQ(count, 3u);
  // Taken back: no program without its footer is left behind.
  EXPECT_FALSE(dolvan_test::fileExists("dolvan_output.c"));

  // The next call starts afresh: the header once, then its block.
  ASSERT_EQ(rmdir("params.bin"), 0);
  // The array is still NULL_config_0: the setConfig call that failed to open the output stopped
  // before drawing a name.
  ASSERT_EQ(api.backendSetConfig(nullptr, nullptr), 0u);
  EXPECT_EQ(
      readFile("dolvan_output.c"),
      header() + blockOf({"", "const VylBackend_Config_t* NULL_config_0[] = {NULL};",
                          "VALIDATE(error, interface.backendSetConfig(NULL, NULL_config_0));"}));
}

// ---------------------------------------------------------------------------------------------
// The provider record

TEST(BackendProviderRecord, AcceptedOnceEveryRequiredSlotIsFilled) {
  // A plain TEST without the fixture, since nothing is recorded: the test inspects the table and
  // the provider list.
  const VYL_INTERFACE_VER_TYPE& table = dolvan::dolvanInterfaceTable();
  // This family fills its four required slots (and its five others).
  EXPECT_TRUE(table.propertyHasCapability && table.backendCreate && table.backendQueryApiVersion &&
              table.backendFree);
  EXPECT_TRUE(table.backendSetConfig && table.backendQueryBuildId &&
              table.backendRegisterOpPackage && table.backendGetSupportedOperations &&
              table.backendValidateOpConfig);

  // The record is registered exactly when the whole table has every required slot.
  const VylInterface_t** providers = nullptr;
  std::uint32_t count = 99;
  ASSERT_EQ(VylInterface_getProviders(&providers, &count), 0u);
  // The expected count is derived from the table itself, so the check holds whether or not the
  // other families have filled their slots.
  EXPECT_EQ(count, dolvan::hasRequiredFunctions(table) ? 1u : 0u);

  // With the other families' required slots filled, this family's slots complete the table, and
  // each of its four is needed.
  VYL_INTERFACE_VER_TYPE completed = table;
  // The table is const, so a copy is completed. Slots that are already filled are kept, and the
  // placeholder serves just to make the others non-null; it is not called here.
  if (!completed.contextCreate) completed.contextCreate = dolvan::notSupportedEntry;
  if (!completed.contextFree) completed.contextFree = dolvan::notSupportedEntry;
  if (!completed.graphCreate) completed.graphCreate = dolvan::notSupportedEntry;
  if (!completed.graphAddNode) completed.graphAddNode = dolvan::notSupportedEntry;
  if (!completed.graphFinalize) completed.graphFinalize = dolvan::notSupportedEntry;
  if (!completed.graphRetrieve) completed.graphRetrieve = dolvan::notSupportedEntry;
  if (!completed.graphExecute) completed.graphExecute = dolvan::notSupportedEntry;
  if (!completed.tensorCreateContextTensor) {
    completed.tensorCreateContextTensor = dolvan::notSupportedEntry;
  }
  if (!completed.tensorCreateGraphTensor) {
    completed.tensorCreateGraphTensor = dolvan::notSupportedEntry;
  }
  // Has to hold before the loop: if the completed table were refused already, the refusals below
  // would prove nothing about the cleared slots.
  EXPECT_TRUE(dolvan::hasRequiredFunctions(completed));
  using Clear = void (*)(VYL_INTERFACE_VER_TYPE&);
  // Each lambda has a type of its own, so they are converted to one function pointer type to share
  // a list. That works because none of them captures anything.
  for (Clear clear : {Clear([](VYL_INTERFACE_VER_TYPE& t) { t.propertyHasCapability = nullptr; }),
                      Clear([](VYL_INTERFACE_VER_TYPE& t) { t.backendCreate = nullptr; }),
                      Clear([](VYL_INTERFACE_VER_TYPE& t) { t.backendQueryApiVersion = nullptr; }),
                      Clear([](VYL_INTERFACE_VER_TYPE& t) { t.backendFree = nullptr; })}) {
    // A new copy on every pass, so exactly one of the four slots is missing each time.
    VYL_INTERFACE_VER_TYPE missing = completed;
    clear(missing);
    EXPECT_FALSE(dolvan::hasRequiredFunctions(missing));
  }
}

}  // namespace
