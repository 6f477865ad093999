// The context configuration printer and the contextCreate, contextSetConfig and contextFree
// blocks: every option's text, the refusals that write nothing, the configuration list with its
// empty lines, the order of the checks, and the names that failed recordings use up.
#include "recorders/context_recorders.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "VylDolvan.h"
#include "core/dolvan_recorder.h"
#include "core/entries/context_entries.h"
#include "emit/code_writer.h"
#include "tests/recorders/context_test_fixture.h"

namespace {

using dolvan::DolvanRecorder;
using dolvan_test::blockOf;
using dolvan_test::ContextConfigs;
using dolvan_test::ContextRecordingTest;

// Checks the C text written for context configurations and for creating, configuring and freeing a
// context. The two tables feed printContextConfig directly with a CodeWriter and a list of
// elements, so no output file takes part. The ContextLifecycle tests go through the entry
// functions and compare the source file, where the collected elements become the configuration
// array passed to the call. Names come from counters in the recorder, and the tests expect them to
// start at 0, so the order of calls within a test decides the numbers.
const char kCustomWarning[] =
    "Custom config provided without specifying backend ID, provide a backend ID via "
    "VylDolvan_Initialize() to record custom configs.";

Vyl_BackendHandle_t backendHandle(dolvan::Handle handle) {
  return dolvan::toApiHandle<Vyl_BackendHandle_t>(handle);
}

// ---------------------------------------------------------------------------------------------
// printContextConfig, one option at a time

struct PrintCase {
  // Used as the gtest case name, so it must be unique and made of letters, digits or underscores.
  const char* title;
  // Fills a list that the test body owns, so the configuration is built when the case runs and not
  // while the table is initialized.
  std::function<void(ContextConfigs&)> build;
  std::string text;  // what the printer writes for owner context_0
  // The expression that goes into the configuration array, the address of the variable declared in
  // text, for example &context_0_priority_0.
  std::string element;
};

// The null entry ends the list. The quotes and the backslash must come out escaped, or the
// generated string literals would break.
const char* const kTwoGraphs[] = {"conv \"a\"", "b\\c", nullptr};
// An empty list is not the same as no list: this one gives an array holding only NULL, while a
// null pointer gives .enableGraphs=NULL and no array.
const char* const kNoGraphs[] = {nullptr};

// The values sit at the edges of their types: 4294967295 and UINT64_MAX must print unsigned,
// negative enum values keep their sign behind a cast, and 255 must not shrink to 1. A custom
// configuration with a null pointer is written out, unlike one with a set pointer.
const PrintCase kPrintCases[] = {
    {"CustomNull", [](ContextConfigs& c) { c.custom(nullptr); },
     "   VylContext_Config_t context_0_customConfig_0 = {VYL_CONTEXT_CONFIG_OPTION_CUSTOM, "
     ".customConfig=NULL};\n",
     "&context_0_customConfig_0"},
    {"Priority", [](ContextConfigs& c) { c.priority(-3); },
     "   VylContext_Config_t context_0_priority_0 = {VYL_CONTEXT_CONFIG_OPTION_PRIORITY, "
     ".priority=(Vyl_Priority_t)-3};\n",
     "&context_0_priority_0"},
    {"ErrorReporting", [](ContextConfigs& c) { c.errorReporting(-1, 4000000000u); },
     "   VylContext_Config_t context_0_errorConfig_0 = {VYL_CONTEXT_CONFIG_OPTION_ERROR_REPORTING, "
     ".errorConfig={(Vyl_ErrorReportingLevel_t)-1, 4000000000}};\n",
     "&context_0_errorConfig_0"},
    {"OemString", [](ContextConfigs& c) { c.oemString("vendor \"x\"\n%d"); },
     "   VylContext_Config_t context_0_oemString_0 = {VYL_CONTEXT_CONFIG_OPTION_OEM_STRING, "
     ".oemString=\"vendor \\\"x\\\"\\n%d\"};\n",
     "&context_0_oemString_0"},
    {"OemStringNull", [](ContextConfigs& c) { c.oemString(nullptr); },
     "   VylContext_Config_t context_0_oemString_0 = {VYL_CONTEXT_CONFIG_OPTION_OEM_STRING, "
     ".oemString=NULL};\n",
     "&context_0_oemString_0"},
    {"QueueDepth", [](ContextConfigs& c) { c.queueDepth(0, 4294967295u); },
     "   VylContext_Config_t context_0_asyncExeQueueDepth_0 = "
     "{VYL_CONTEXT_CONFIG_ASYNC_EXECUTION_QUEUE_DEPTH, "
     ".asyncExeQueueDepth={VYL_CONTEXT_ASYNC_EXECUTION_QUEUE_DEPTH_TYPE_NUMERIC, "
     ".depth=4294967295}};\n",
     "&context_0_asyncExeQueueDepth_0"},
    {"EnableGraphs", [](ContextConfigs& c) { c.enableGraphs(kTwoGraphs); },
     "   const char* const context_0_enableGraphs_0_array[] = {\"conv \\\"a\\\"\", \"b\\\\c\", "
     "NULL};\n"
     "   VylContext_Config_t context_0_enableGraphs_0 = {VYL_CONTEXT_CONFIG_ENABLE_GRAPHS, "
     ".enableGraphs=context_0_enableGraphs_0_array};\n",
     "&context_0_enableGraphs_0"},
    {"EnableGraphsEmpty", [](ContextConfigs& c) { c.enableGraphs(kNoGraphs); },
     "   const char* const context_0_enableGraphs_0_array[] = {NULL};\n"
     "   VylContext_Config_t context_0_enableGraphs_0 = {VYL_CONTEXT_CONFIG_ENABLE_GRAPHS, "
     ".enableGraphs=context_0_enableGraphs_0_array};\n",
     "&context_0_enableGraphs_0"},
    {"EnableGraphsNull", [](ContextConfigs& c) { c.enableGraphs(nullptr); },
     "   VylContext_Config_t context_0_enableGraphs_0 = {VYL_CONTEXT_CONFIG_ENABLE_GRAPHS, "
     ".enableGraphs=NULL};\n",
     "&context_0_enableGraphs_0"},
    {"MemoryLimitHint", [](ContextConfigs& c) { c.memoryLimitHint(UINT64_MAX); },
     "   VylContext_Config_t context_0_memoryLimitHint_0 = {VYL_CONTEXT_CONFIG_MEMORY_LIMIT_HINT, "
     ".memoryLimitHint=18446744073709551615};\n",
     "&context_0_memoryLimitHint_0"},
    {"PersistentBinary", [](ContextConfigs& c) { c.persistentBinary(255); },
     "   VylContext_Config_t context_0_isPersistentBinary_0 = "
     "{VYL_CONTEXT_CONFIG_PERSISTENT_BINARY, .isPersistentBinary=255};\n",
     "&context_0_isPersistentBinary_0"},
};

// Needs no recording fixture, because the printer writes into a CodeWriter in memory and not into
// the source file.
class PrintContextConfig : public ::testing::TestWithParam<PrintCase> {};

TEST_P(PrintContextConfig, WritesTheOptionAndAppendsItsElement) {
  ContextConfigs configs;
  GetParam().build(configs);
  dolvan::CodeWriter writer;
  std::vector<std::string> elements;
  // Only the first configuration is printed, so each case has to put its option at index 0.
  EXPECT_EQ(dolvan::printContextConfig(configs.get()[0], "context_0", writer, elements), 0u);
  EXPECT_EQ(writer.text(), GetParam().text);
  // Exactly one element is expected even for the graph list, whose text declares two variables:
  // the helper array is reached through the configuration and does not belong in the list.
  EXPECT_EQ(elements, std::vector<std::string>{GetParam().element});
}

INSTANTIATE_TEST_SUITE_P(Options, PrintContextConfig, ::testing::ValuesIn(kPrintCases),
                         [](const auto& info) { return std::string(info.param.title); });

struct RefusalCase {
  const char* title;
  std::function<void(ContextConfigs&)> build;
  // 0 means that no backend ID is applied before printing; another value goes through applyConfig
  // first.
  std::uint32_t backendId;  // configured before printing
  Vyl_ErrorHandle_t code;
  // Expected as the only message, at level 1.
  const char* message;  // logged as an error
};

// custom(&c) passes the list's own address merely as a pointer that is not null. With a backend ID
// applied such a configuration is refused, and 2 and 7 give the same answer.
const RefusalCase kRefusals[] = {
    {"OptionAboveSeven", [](ContextConfigs& c) { c.option(8); }, 0, 5000,
     "Unknown config option provided: 8"},
    {"QueueDepthTypeNotNumeric", [](ContextConfigs& c) { c.queueDepth(1, 3); }, 0, 5000,
     "Unknown or unsupported async execution queue depth type: 1"},
    {"CustomWithOwnBackendId", [](ContextConfigs& c) { c.custom(&c); }, 2, 5000,
     "Custom context config parsing not supported for chosen backend ID"},
    {"CustomWithOtherBackendId", [](ContextConfigs& c) { c.custom(&c); }, 7, 5000,
     "Custom context config parsing not supported for chosen backend ID"},
};

class PrintContextConfigRefusal : public ::testing::TestWithParam<RefusalCase> {};

// A refused configuration writes nothing, appends nothing and draws no name: the next
// configuration of the owner is still numbered 0.
TEST_P(PrintContextConfigRefusal, WritesNothingAndDrawsNoName) {
  // Has to come before the call under test, so that its message is there for takeReceived.
  dolvan_test::captureLogs();
  const RefusalCase& c = GetParam();
  // Applied before printing, because the printer answers a custom configuration differently once
  // an ID is set: 5000 here, but 0 and a warning without one.
  if (c.backendId != 0) {
    dolvan_test::DolvanConfigList settings;
    ASSERT_EQ(DolvanRecorder::getInstance().applyConfig(settings.backendId(c.backendId).get()), 0u);
  }
  ContextConfigs configs;
  c.build(configs);
  dolvan::CodeWriter writer;
  std::vector<std::string> elements;
  EXPECT_EQ(dolvan::printContextConfig(configs.get()[0], "context_0", writer, elements), c.code);
  EXPECT_EQ(writer.text(), "");
  EXPECT_TRUE(elements.empty());
  const std::vector<dolvan_test::ReceivedMessage> messages = dolvan_test::takeReceived();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].text, c.message);
  EXPECT_EQ(messages[0].level, 1);
  // uniqueName draws a name itself, so getting number 0 proves that the refused call did not take
  // it. Had the printer drawn customConfig before refusing, the answer would be
  // context_0_customConfig_1.
  for (const char* member : {"customConfig", "priority", "asyncExeQueueDepth"}) {
    EXPECT_EQ(DolvanRecorder::getInstance().uniqueName(std::string("context_0_") + member),
              std::string("context_0_") + member + "_0");
  }
}

INSTANTIATE_TEST_SUITE_P(Refusals, PrintContextConfigRefusal, ::testing::ValuesIn(kRefusals),
                         [](const auto& info) { return std::string(info.param.title); });

// Dropping counts as success: the code is 0, but with no element added the configuration would be
// absent from the array of a real call.
TEST(PrintContextConfigCustom, SetPointerWithoutBackendIdIsDroppedWithAWarning) {
  dolvan_test::captureLogs();
  ContextConfigs configs;
  // The pointer only has to be set; the address of the list serves for that.
  configs.custom(&configs);
  dolvan::CodeWriter writer;
  std::vector<std::string> elements;
  EXPECT_EQ(dolvan::printContextConfig(configs.get()[0], "context_0", writer, elements), 0u);
  EXPECT_EQ(writer.text(), "");
  EXPECT_TRUE(elements.empty());
  const std::vector<dolvan_test::ReceivedMessage> messages = dolvan_test::takeReceived();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].text, kCustomWarning);
  // Level 2 marks a warning, while the refusals above are logged at level 1.
  EXPECT_EQ(messages[0].level, 2);
  // Fails if the dropped configuration had used up number 0.
  EXPECT_EQ(DolvanRecorder::getInstance().uniqueName("context_0_customConfig"),
            "context_0_customConfig_0");
}

// ---------------------------------------------------------------------------------------------
// The lifecycle blocks, recorded through the entry functions

class ContextLifecycle : public ContextRecordingTest {};

// The worked example: priority 2 and a list of two graph names, backend_0, device 0.
TEST_F(ContextLifecycle, CreateWritesTheWorkedExampleByteForByte) {
  openOutput();
  const dolvan::Handle backend = registerBackend();
  const char* const graphs[] = {"first", "second", nullptr};
  ContextConfigs configs;
  // The order of these calls is the order of the declarations and of the elements in the
  // configuration array.
  configs.priority(2).enableGraphs(graphs);
  Vyl_ContextHandle_t context = nullptr;
  ASSERT_EQ(dolvan::contextCreate(backendHandle(backend), nullptr, configs.get(), &context), 0u);
  EXPECT_NE(context, nullptr);
  // Each configuration is followed by one empty line, and the two lines of the graph list count as
  // one configuration. The declarations come first because the array takes their addresses, and
  // the array comes before the call that passes it.
  EXPECT_EQ(
      blocks(),
      blockOf({"VylContext_Config_t context_0_priority_0 = {VYL_CONTEXT_CONFIG_OPTION_PRIORITY, "
               ".priority=(Vyl_Priority_t)2};",
               "",
               "const char* const context_0_enableGraphs_0_array[] = {\"first\", \"second\", "
               "NULL};",
               "VylContext_Config_t context_0_enableGraphs_0 = {VYL_CONTEXT_CONFIG_ENABLE_GRAPHS, "
               ".enableGraphs=context_0_enableGraphs_0_array};",
               "",
               "const VylContext_Config_t* context_0_config_0[] = {&context_0_priority_0, "
               "&context_0_enableGraphs_0, NULL};",
               "Vyl_ContextHandle_t context_0;",
               "VALIDATE(error, interface.contextCreate(backend_0, NULL, context_0_config_0, "
               "&context_0));"}));
  // Graph names are written as string literals in the source, so creating a context adds nothing
  // to the data file.
  EXPECT_EQ(data(), "");
}

TEST_F(ContextLifecycle, NullListAndEmptyListGiveTheNullArrayWithoutEmptyLines) {
  openOutput();
  Vyl_ContextHandle_t context = nullptr;
  ASSERT_EQ(dolvan::contextCreate(nullptr, nullptr, nullptr, &context), 0u);
  ContextConfigs empty;
  // The array number counts per context across calls: contextCreate took context_0_config_0, so
  // this call gets context_0_config_1. Its block declares no context, since the variable exists
  // already.
  ASSERT_EQ(dolvan::contextSetConfig(context, empty.get()), 0u);
  EXPECT_EQ(blocks(),
            blockOf({"const VylContext_Config_t* context_0_config_0[] = {NULL};",
                     "Vyl_ContextHandle_t context_0;",
                     "VALIDATE(error, interface.contextCreate(NULL, NULL, context_0_config_0, "
                     "&context_0));"}) +
                blockOf({"const VylContext_Config_t* context_0_config_1[] = {NULL};",
                         "VALIDATE(error, interface.contextSetConfig(context_0, "
                         "context_0_config_1));"}));
}

// A dropped custom configuration leaves its empty line; two priorities count on per context.
TEST_F(ContextLifecycle, DroppedCustomConfigKeepsItsEmptyLine) {
  openOutput();
  ContextConfigs configs;
  // No backend ID is applied here, so the middle configuration is dropped with a warning and the
  // call still succeeds.
  configs.priority(1).custom(&configs).priority(5);
  Vyl_ContextHandle_t context = nullptr;
  ASSERT_EQ(dolvan::contextCreate(nullptr, nullptr, configs.get(), &context), 0u);
  EXPECT_TRUE(logged(kCustomWarning));
  // The first empty line belongs to priority 1 and the second to the dropped configuration. The
  // second priority is numbered 1 because numbers count per member name, not by position in the
  // list.
  EXPECT_EQ(
      blocks(),
      blockOf({"VylContext_Config_t context_0_priority_0 = {VYL_CONTEXT_CONFIG_OPTION_PRIORITY, "
               ".priority=(Vyl_Priority_t)1};",
               "", "",
               "VylContext_Config_t context_0_priority_1 = {VYL_CONTEXT_CONFIG_OPTION_PRIORITY, "
               ".priority=(Vyl_Priority_t)5};",
               "",
               "const VylContext_Config_t* context_0_config_0[] = {&context_0_priority_0, "
               "&context_0_priority_1, NULL};",
               "Vyl_ContextHandle_t context_0;",
               "VALIDATE(error, interface.contextCreate(NULL, NULL, context_0_config_0, "
               "&context_0));"}));
}

// Configurations are printed before the handles are resolved: a faulty configuration beside an
// unknown backend is reported as 5000, not 4011; either way nothing is written.
TEST_F(ContextLifecycle, FaultyConfigurationIsReportedBeforeAnUnknownBackend) {
  openOutput();
  // 77 was never registered. The same handle goes into two calls, so only the configurations
  // decide which code comes back.
  const Vyl_BackendHandle_t unknown = backendHandle(77);
  ContextConfigs faulty;
  // The valid priority comes first, so the refusal arrives after one configuration was already
  // printed; that text must not reach the file.
  faulty.priority(1).option(9);
  Vyl_ContextHandle_t context = nullptr;
  EXPECT_EQ(dolvan::contextCreate(unknown, nullptr, faulty.get(), &context), 5000u);
  EXPECT_EQ(logs(), std::vector<std::string>{"Unknown config option provided: 9"});
  ContextConfigs valid;
  valid.priority(1);
  EXPECT_EQ(dolvan::contextCreate(unknown, nullptr, valid.get(), &context), 4011u);
  EXPECT_EQ(logs(), std::vector<std::string>{"No backend associated with the provided handle"});
  // The null backend is accepted, which leaves the unknown device as the only cause. It has its
  // own code, 14000, against 4011 for a backend.
  EXPECT_EQ(dolvan::contextCreate(nullptr, dolvan::toApiHandle<Vyl_DeviceHandle_t>(88), valid.get(),
                                  &context),
            14000u);
  EXPECT_EQ(logs(), std::vector<std::string>{"No device associated with the provided handle"});
  EXPECT_EQ(context, nullptr);
  EXPECT_EQ(blocks(), "");
}

// Names drawn by a failed recording stay used; the array name is drawn only after the list
// printed, so the next successful block takes it.
TEST_F(ContextLifecycle, FailedSetConfigUsesUpTheNamesItDrew) {
  openOutput();
  Vyl_ContextHandle_t context = nullptr;
  ASSERT_EQ(dolvan::contextCreate(nullptr, nullptr, nullptr, &context), 0u);
  const std::string created = blocks();
  ContextConfigs faulty;
  // The priority draws context_0_priority_0, then option 8 stops the list before an array name is
  // drawn. The next valid call therefore writes context_0_priority_1 but still gets
  // context_0_config_1, the number right after the one contextCreate took.
  faulty.priority(3).option(8);
  EXPECT_EQ(dolvan::contextSetConfig(context, faulty.get()), 5000u);
  EXPECT_EQ(blocks(), created);
  ContextConfigs valid;
  valid.priority(4);
  ASSERT_EQ(dolvan::contextSetConfig(context, valid.get()), 0u);
  EXPECT_EQ(
      blocks(),
      created +
          blockOf({"VylContext_Config_t context_0_priority_1 = "
                   "{VYL_CONTEXT_CONFIG_OPTION_PRIORITY, .priority=(Vyl_Priority_t)4};",
                   "",
                   "const VylContext_Config_t* context_0_config_1[] = {&context_0_priority_1, "
                   "NULL};",
                   "VALIDATE(error, interface.contextSetConfig(context_0, context_0_config_1));"}));
}

TEST_F(ContextLifecycle, FreeNamesARegisteredProfileAndNullOtherwise) {
  openOutput();
  const dolvan::Handle profile = DolvanRecorder::getInstance().createProfile();
  ASSERT_NE(profile, 0u);
  Vyl_ContextHandle_t contexts[3] = {};
  // One context for each kind of profile argument, because a freed context cannot be freed again.
  for (Vyl_ContextHandle_t& context : contexts) {
    ASSERT_EQ(dolvan::contextCreate(nullptr, nullptr, nullptr, &context), 0u);
  }
  const std::string created = blocks();
  EXPECT_EQ(dolvan::contextFree(contexts[0], nullptr), 0u);
  // An unknown profile is no error for contextFree: it returns 0, logs nothing and writes NULL,
  // whereas contextCreate refuses an unknown backend or device.
  EXPECT_EQ(dolvan::contextFree(contexts[1], dolvan::toApiHandle<Vyl_ProfileHandle_t>(12345)), 0u);
  EXPECT_EQ(dolvan::contextFree(contexts[2], dolvan::toApiHandle<Vyl_ProfileHandle_t>(profile)),
            0u);
  EXPECT_TRUE(logs().empty());
  EXPECT_EQ(blocks(),
            created + blockOf({"VALIDATE(error, interface.contextFree(context_0, NULL));"}) +
                blockOf({"VALIDATE(error, interface.contextFree(context_1, NULL));"}) +
                blockOf({"VALIDATE(error, interface.contextFree(context_2, profile_0));"}));
}

// A failed write returns 5999 and leaves the source file as it was.
TEST_F(ContextLifecycle, FailedWriteReturnsTheContextWriteFailureCode) {
  openOutput();
  Vyl_ContextHandle_t context = nullptr;
  ASSERT_EQ(dolvan::contextCreate(nullptr, nullptr, nullptr, &context), 0u);
  const std::string before = blocks();
  ContextConfigs configs;
  configs.priority(1);
  {
    // Leaves room for ten more bytes, fewer than either block needs, so both calls pass their
    // checks and fail only at the write.
    dolvan_test::FileSizeLimit limit(dolvan_test::readFile("dolvan_output.c").size() + 10);
    EXPECT_EQ(dolvan::contextSetConfig(context, configs.get()), 5999u);
    Vyl_ContextHandle_t second = nullptr;
    EXPECT_EQ(dolvan::contextCreate(nullptr, nullptr, nullptr, &second), 5999u);
    // A creation that could not be recorded hands out no handle, so the host cannot go on with a
    // context the generated program never creates.
    EXPECT_EQ(second, nullptr);
  }
  // Compared after the limit has ended. No partial line of either block may remain, since it would
  // break the generated program.
  EXPECT_EQ(blocks(), before);
}

}  // namespace
