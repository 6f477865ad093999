// The profile blocks: the configuration list with its NULL-list special case and the ULL suffix,
// the custom configuration that uses up no name when it is dropped (unlike the device family),
// profileCreate's backend text and level, and the queries whose variables are numbered
// process-wide and declared only for set out-pointers.
#include "recorders/profile_recorders.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "core/dolvan_recorder.h"
#include "tests/recorders/device_profile_test_fixture.h"

namespace {

using dolvan::DolvanRecorder;
using dolvan_test::blockOf;
using dolvan_test::opaquePointer;
using dolvan_test::ProfileConfigs;

// Calls the profile recorders directly, with the profile's name passed as text in place of a
// handle, and compares the code they append, the messages and the return code. ProfileRecorders
// opens the output in SetUp, so its tests can record at once, while ProfileCustomRefused leaves
// the opening to its test. The name counters are shared by the calls of a test, so the order of
// calls decides the numbers in the expected text. The parameterized suite at the end runs one call
// per recorder twice, first with room to write and then under a file size limit.
const char kCustomWarning[] =
    "Custom config provided without specifying backend ID, provide a backend ID via "
    "VylDolvan_Initialize() to record custom configs.";

// Draws the next name for a base and so moves its counter on. Called after a recording, it shows
// whether the recorder drew a name: number 0 means that it did not.
std::string uniqueName(const std::string& base) {
  return DolvanRecorder::getInstance().uniqueName(base);
}

class ProfileRecorders : public dolvan_test::ContextRecordingTest {
 protected:
  // The base SetUp runs first, then openOutput() remembers the header, so blocks() starts out
  // empty. If the output cannot be opened, the ASSERT in openOutput() is a fatal failure and gtest
  // skips the test body.
  void SetUp() override {
    ContextRecordingTest::SetUp();
    openOutput();
  }
};

TEST_F(ProfileRecorders, SetConfigWritesTheWorkedExampleByteForByte) {
  ProfileConfigs configs;
  // A null custom pointer needs no backend ID and is written as NULL. A set pointer is dropped or
  // refused, as the tests below show.
  configs.maxEvents(1000).custom(nullptr);
  EXPECT_EQ(dolvan::recordProfileSetConfig("profile_0", configs.get()), 0u);
  // An empty line follows each configuration, and the pointer array comes last because it takes
  // the addresses of the variables declared above it. Its final NULL marks the end of the list.
  EXPECT_EQ(
      blocks(),
      blockOf({"VylProfile_Config_t profile_0_maxEvents_0 = "
               "{VYL_PROFILE_CONFIG_OPTION_MAX_EVENTS, .numMaxEvents=1000ULL};",
               "",
               "VylProfile_Config_t profile_0_customConfig_0 = "
               "{VYL_PROFILE_CONFIG_OPTION_CUSTOM, .customConfig=NULL};",
               "",
               "const VylProfile_Config_t* profile_0_config_0[] = "
               "{&profile_0_maxEvents_0, &profile_0_customConfig_0, NULL};",
               "VALIDATE(error, interface.profileSetConfig(profile_0, profile_0_config_0));"}));
  EXPECT_EQ(logs(), std::vector<std::string>{});
}

// A NULL list passes NULL and draws no array name; a list whose first element is NULL gives the
// {NULL} array.
TEST_F(ProfileRecorders, NullListPassesNullAndEmptyListTheNullArray) {
  const VylProfile_Config_t* empty[] = {nullptr};
  EXPECT_EQ(dolvan::recordProfileSetConfig("profile_0", nullptr), 0u);
  EXPECT_EQ(dolvan::recordProfileSetConfig("profile_0", empty), 0u);
  // The second block still gets profile_0_config_0; had the call with the null list drawn a name,
  // it would be profile_0_config_1.
  EXPECT_EQ(blocks(), blockOf({"VALIDATE(error, interface.profileSetConfig(profile_0, NULL));"}) +
                          blockOf({"const VylProfile_Config_t* profile_0_config_0[] = {NULL};",
                                   "VALIDATE(error, interface.profileSetConfig(profile_0, "
                                   "profile_0_config_0));"}));
}

// Without a backend ID a set custom pointer is dropped with a warning: no line, no element and,
// unlike the device family, no name; its empty line stays and the recording succeeds.
TEST_F(ProfileRecorders, DroppedCustomConfigTakesNoNameButKeepsItsEmptyLine) {
  ProfileConfigs configs;
  // The set pointer comes first on purpose. The null one after it gets number 0, which shows that
  // the dropped entry drew no name; otherwise it would be profile_0_customConfig_1.
  configs.custom(opaquePointer()).custom(nullptr);
  EXPECT_EQ(dolvan::recordProfileSetConfig("profile_0", configs.get()), 0u);
  EXPECT_EQ(blocks(), blockOf({"",
                               "VylProfile_Config_t profile_0_customConfig_0 = "
                               "{VYL_PROFILE_CONFIG_OPTION_CUSTOM, .customConfig=NULL};",
                               "",
                               "const VylProfile_Config_t* profile_0_config_0[] = "
                               "{&profile_0_customConfig_0, NULL};",
                               "VALIDATE(error, interface.profileSetConfig(profile_0, "
                               "profile_0_config_0));"}));
  // The call returned 0, so this warning is the host's sign that an entry is missing from the
  // recorded list.
  EXPECT_EQ(logs(), std::vector<std::string>{kCustomWarning});
}

TEST_F(ProfileRecorders, MaxEventsIsWrittenAsUnsigned64WithTheUllSuffix) {
  ProfileConfigs configs;
  // The two ends of the unsigned 64-bit range. The first does not fit a signed 64-bit type, so a
  // signed conversion would print -1. The entries share a base name and are numbered 0 and 1.
  configs.maxEvents(18446744073709551615ull).maxEvents(0);
  ASSERT_EQ(dolvan::recordProfileSetConfig("profile_2", configs.get()), 0u);
  const std::string text = blocks();
  // Looks for the one declaration instead of comparing the block, and prints the whole text if it
  // is not found.
  EXPECT_NE(text.find("profile_2_maxEvents_0 = {VYL_PROFILE_CONFIG_OPTION_MAX_EVENTS, "
                      ".numMaxEvents=18446744073709551615ULL};"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("profile_2_maxEvents_1 = {VYL_PROFILE_CONFIG_OPTION_MAX_EVENTS, "
                      ".numMaxEvents=0ULL};"),
            std::string::npos)
      << text;
}

TEST_F(ProfileRecorders, UnknownOptionWritesNothingAndTakesNoName) {
  ProfileConfigs configs;
  configs.option(2);
  EXPECT_EQ(dolvan::recordProfileSetConfig("profile_0", configs.get()), 1004u);
  EXPECT_EQ(blocks(), "");
  EXPECT_EQ(logs(), std::vector<std::string>{"Unknown config option provided: 2"});
  // Number 0 is still free, so the refusal came before the array name was drawn.
  EXPECT_EQ(uniqueName("profile_0_config"), "profile_0_config_0");
}

// Pairs a configured backend ID with the message it leads to. Both cases return 1004, so the text
// is what tells them apart.
struct RefusalCase {
  std::uint32_t backendId;
  const char* message;
};

// Derives from ContextRecordingTest and not from ProfileRecorders, whose SetUp would open the
// output before the test has configured the backend ID.
class ProfileCustomRefused : public dolvan_test::ContextRecordingTest,
                             public ::testing::WithParamInterface<RefusalCase> {};

// With a backend ID configured, a set custom pointer is refused with 1004, nothing is written and
// no name is drawn.
TEST_P(ProfileCustomRefused, SetCustomPointerIsRefusedWith1004) {
  dolvan_test::configureBackendId(GetParam().backendId);
  openOutput();
  ProfileConfigs configs;
  // The valid entry comes first, so the refusal strikes when part of the list has already been
  // handled.
  configs.maxEvents(1).custom(opaquePointer());
  EXPECT_EQ(dolvan::recordProfileSetConfig("profile_0", configs.get()), 1004u);
  // A block reaches the file whole or not at all: the accepted maxEvents entry leaves no text
  // behind.
  EXPECT_EQ(blocks(), "");
  EXPECT_EQ(logs(), std::vector<std::string>{GetParam().message});
  EXPECT_EQ(uniqueName("profile_0_customConfig"), "profile_0_customConfig_0");
  // A refusal does not give names back. The maxEvents entry took number 0, so the next one is 1,
  // and numbers in the generated code can have gaps.
  EXPECT_EQ(uniqueName("profile_0_maxEvents"), "profile_0_maxEvents_1");  // drawn before
}

// Backend ID 2 has a fixed message of its own, while the message for 7 contains the ID.
INSTANTIATE_TEST_SUITE_P(
    BackendIds, ProfileCustomRefused,
    ::testing::Values(RefusalCase{2,
                                  "Dolvan backend ID was provided and a custom config was passed "
                                  "to VylBackend_Initialize(). Dolvan does not support custom "
                                  "configs."},
                      RefusalCase{7,
                                  "Custom profile config parsing not supported for backend ID 7"}));

TEST_F(ProfileRecorders, CreateWritesTheBackendTextAndTheLevel) {
  const dolvan::Handle backend = registerBackend();  // backend_0
  // Backend 0 stands for no backend and is written as NULL. The level is not checked against a
  // range: the largest 32-bit value goes through behind its cast.
  EXPECT_EQ(dolvan::recordProfileCreate("profile_0", 0, 4294967295u), 0u);
  EXPECT_EQ(dolvan::recordProfileCreate("profile_1", backend, 2), 0u);
  EXPECT_EQ(blocks(), blockOf({"Vyl_ProfileHandle_t profile_0;",
                               "VALIDATE(error, interface.profileCreate(NULL, "
                               "(VylProfile_Level_t)4294967295, &profile_0));"}) +
                          blockOf({"Vyl_ProfileHandle_t profile_1;",
                                   "VALIDATE(error, interface.profileCreate(backend_0, "
                                   "(VylProfile_Level_t)2, &profile_1));"}));
}

TEST_F(ProfileRecorders, CreateWithAnUnknownBackendWritesNothing) {
  // Unlike 0, the handle 42 has to be found among the registered backends. The lookup fails, so
  // 4011 is returned and not even the variable's declaration is written.
  EXPECT_EQ(dolvan::recordProfileCreate("profile_0", 42, 1), 4011u);
  EXPECT_EQ(blocks(), "");
  EXPECT_EQ(logs(), std::vector<std::string>{"No backend associated with the provided handle"});
}

// Variables are declared only for set out-pointers, and their numbers are process-wide: two
// profiles do not each start from 0.
TEST_F(ProfileRecorders, EventQueriesDeclareOnlySetOutPointers) {
  const VylProfile_EventId_t* ids = nullptr;
  // A marker value: if a recorder stored a count through the pointer, the 77 would be gone at the
  // check below.
  std::uint32_t count = 77;
  EXPECT_EQ(dolvan::recordProfileGetEvents("profile_0", nullptr, &count), 4950u);
  EXPECT_EQ(dolvan::recordProfileGetEvents("profile_0", nullptr, nullptr), 4950u);
  EXPECT_EQ(dolvan::recordProfileGetEvents("profile_1", &ids, &count), 4950u);
  EXPECT_EQ(dolvan::recordProfileGetSubEvents(18446744073709551615ull, &ids, nullptr), 4950u);
  EXPECT_EQ(dolvan::recordProfileGetSubEvents(5, nullptr, &count), 4950u);
  EXPECT_EQ(ids, nullptr);  // nothing is written through the host's pointers
  EXPECT_EQ(count, 77u);
  // numEvents_1 is used for profile_1 because the first call took number 0 and the second, without
  // out-pointers, took none. The sub-event variables have other base names and start again from 0.
  EXPECT_EQ(
      blocks(),
      blockOf({"uint32_t numEvents_0;",
               "VALIDATE(error, interface.profileGetEvents(profile_0, NULL, &numEvents_0));"}) +
          blockOf({"VALIDATE(error, interface.profileGetEvents(profile_0, NULL, NULL));"}) +
          blockOf({"const VylProfile_EventId_t* profileEventIds_0;", "uint32_t numEvents_1;",
                   "VALIDATE(error, interface.profileGetEvents(profile_1, "
                   "&profileEventIds_0, &numEvents_1));"}) +
          blockOf({"const VylProfile_EventId_t* subEventIds_0;",
                   "VALIDATE(error, interface.profileGetSubEvents("
                   "(VylProfile_EventId_t)18446744073709551615, &subEventIds_0, NULL));"}) +
          blockOf({"uint32_t numSubEvents_0;",
                   "VALIDATE(error, interface.profileGetSubEvents((VylProfile_EventId_t)5, "
                   "NULL, &numSubEvents_0));"}));
}

TEST_F(ProfileRecorders, EventDataQueriesWriteTheCommentOnlyWithTheirVariable) {
  VylProfile_EventData_t data{};
  VylProfile_ExtendedEventData_t extended{};
  EXPECT_EQ(dolvan::recordProfileGetEventData(3, nullptr), 4950u);
  EXPECT_EQ(dolvan::recordProfileGetEventData(3, &data), 4950u);
  EXPECT_EQ(dolvan::recordProfileGetExtendedEventData(0, nullptr), 4950u);
  EXPECT_EQ(dolvan::recordProfileGetExtendedEventData(4, &extended), 4950u);
  // Both data queries write this same text above their variable. With a null out-pointer there is
  // no variable to explain, so the comment is left out too.
  const std::string comment =
      "// The event data will not be used in any way, any usage must be inserted manually if "
      "desired.";
  // eventData_0 belongs to the second call: the first had a null out-pointer and drew no name.
  EXPECT_EQ(blocks(),
            blockOf({"VALIDATE(error, interface.profileGetEventData((VylProfile_EventId_t)3, "
                     "NULL));"}) +
                blockOf({comment, "VylProfile_EventData_t eventData_0;",
                         "VALIDATE(error, interface.profileGetEventData((VylProfile_EventId_t)3, "
                         "&eventData_0));"}) +
                blockOf({"VALIDATE(error, interface.profileGetExtendedEventData("
                         "(VylProfile_EventId_t)0, NULL));"}) +
                blockOf({comment, "VylProfile_ExtendedEventData_t extendedEventData_0;",
                         "VALIDATE(error, interface.profileGetExtendedEventData("
                         "(VylProfile_EventId_t)4, &extendedEventData_0));"}));
}

TEST_F(ProfileRecorders, FreeWritesTheCall) {
  // The recorder writes the name it is given without looking it up, so profile_3 works although no
  // such profile was created here. Finding and removing the record happens around this call, in
  // profileFree.
  EXPECT_EQ(dolvan::recordProfileFree("profile_3"), 0u);
  EXPECT_EQ(blocks(), blockOf({"VALIDATE(error, interface.profileFree(profile_3));"}));
}

// Every profile recorder answers its success code, or 12999 when its block cannot be written.
struct CodeCase {
  // Also becomes part of the gtest test name, so it has to be unique in the list and made of
  // letters, digits and underscores.
  const char* title;
  // Holds a call with its arguments already bound, so that one test body can run recorders with
  // different signatures. The test calls it twice, so it must be repeatable.
  std::function<Vyl_ErrorHandle_t()> record;
  // 0 for create, set config and free; 4950 for the queries.
  Vyl_ErrorHandle_t success;
  // Lets gtest show the title in its output; without it the parameter would be printed as raw
  // bytes.
  friend void PrintTo(const CodeCase& c, std::ostream* os) { *os << c.title; }
};

// Takes the opened output from ProfileRecorders and adds the parameter, so the first recording can
// start at once.
class ProfileCodes : public ProfileRecorders, public ::testing::WithParamInterface<CodeCase> {};

TEST_P(ProfileCodes, SuccessAndWriteFailure) {
  const CodeCase& c = GetParam();
  EXPECT_EQ(c.record(), c.success);
  const std::string written = blocks();
  {
    // The size is read after the first recording, since the limit applies to the whole file. Ten
    // more bytes are too few for the second block.
    dolvan_test::FileSizeLimit limit(dolvan_test::readFile("dolvan_output.c").size() + 10);
    // The write failure takes the place of the success code, for the queries that normally answer
    // 4950 as well.
    EXPECT_EQ(c.record(), 12999u);
  }
  // The failed block must leave no trace: the file holds exactly what the first recording wrote.
  EXPECT_EQ(blocks(), written);
}

// The lambdas below capture nothing and run long after the parameter list is built, so the objects
// they point to need static storage.
std::uint32_t gCount = 0;
VylProfile_EventData_t gData{};
VylProfile_ExtendedEventData_t gExtended{};

// The arguments are ones the recorders accept, so the write is what fails in the second run. The
// last lambda turns the title into the test name's ending, as in
// Recorders/ProfileCodes.SuccessAndWriteFailure/Create.
INSTANTIATE_TEST_SUITE_P(
    Recorders, ProfileCodes,
    ::testing::Values(
        CodeCase{"Create", [] { return dolvan::recordProfileCreate("profile_0", 0, 1); }, 0},
        CodeCase{"SetConfig", [] { return dolvan::recordProfileSetConfig("profile_0", nullptr); },
                 0},
        CodeCase{"GetEvents",
                 [] { return dolvan::recordProfileGetEvents("profile_0", nullptr, &gCount); },
                 4950},
        CodeCase{"GetSubEvents",
                 [] { return dolvan::recordProfileGetSubEvents(1, nullptr, &gCount); }, 4950},
        CodeCase{"GetEventData", [] { return dolvan::recordProfileGetEventData(1, &gData); }, 4950},
        CodeCase{"GetExtendedEventData",
                 [] { return dolvan::recordProfileGetExtendedEventData(1, &gExtended); }, 4950},
        CodeCase{"Free", [] { return dolvan::recordProfileFree("profile_0"); }, 0}),
    [](const ::testing::TestParamInfo<CodeCase>& info) { return info.param.title; });

}  // namespace
