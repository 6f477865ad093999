// The profile entry functions, reached through the interface table: the output check before any
// argument check, profileCreate clearing its out-pointer and keeping the record of a failed
// recording, handle refusals with their two messages, the event queries that resolve no handle,
// and profileFree recording before it removes the record.
#include "core/entries/profile_entries.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/dolvan_recorder.h"
#include "tests/recorders/device_profile_test_fixture.h"

namespace {

using dolvan::DolvanRecorder;
using dolvan_test::apiHandle;
using dolvan_test::blockOf;
using dolvan_test::ProfileConfigs;
using dolvan_test::table;

// Drives the profile functions through table(), as a host program would, and checks the returned
// code, the captured messages and the text appended to dolvan_output.c. A test calls openOutput()
// before it reads blocks(), since blocks() cuts off the header length remembered there. The handle
// from newProfile() stands for a record in the recorder, which later calls look up to get the
// variable name they write. Names are numbered by the recorder, so the order of creates, failed
// ones included, decides the numbers in the expected text.
class ProfileEntries : public dolvan_test::ContextRecordingTest {
 protected:
  // Uses EXPECT because a gtest ASSERT returns without a value and does not compile in a function
  // that returns one. After a failed create the calling test therefore goes on with a null handle.
  Vyl_ProfileHandle_t newProfile() {
    Vyl_ProfileHandle_t profile = nullptr;
    EXPECT_EQ(table().profileCreate(nullptr, 1, &profile), 0u);
    EXPECT_NE(profile, nullptr);
    return profile;
  }
};

TEST_F(ProfileEntries, OutputFailureComesBeforeEveryArgumentCheck) {
  // A directory under the output file's name makes the opening fail. The arguments below are bad
  // as well, and once the output opens, the same profileCreate call gives 1004 and
  // profileFree(nullptr) gives 12000, so 4000 shows which check came first.
  ASSERT_EQ(mkdir("dolvan_output.c", 0755), 0);
  const auto& t = table();
  EXPECT_EQ(t.profileCreate(nullptr, 0, nullptr), 4000u);
  EXPECT_EQ(t.profileSetConfig(nullptr, nullptr), 4000u);
  EXPECT_EQ(t.profileGetEvents(nullptr, nullptr, nullptr), 4000u);
  EXPECT_EQ(t.profileGetSubEvents(0, nullptr, nullptr), 4000u);
  EXPECT_EQ(t.profileGetEventData(0, nullptr), 4000u);
  EXPECT_EQ(t.profileGetExtendedEventData(0, nullptr), 4000u);
  EXPECT_EQ(t.profileFree(nullptr), 4000u);
  EXPECT_FALSE(DolvanRecorder::getInstance().isInitialized());
}

TEST_F(ProfileEntries, NullOutPointerIsRefusedWith1004AndMakesNoRecord) {
  openOutput();
  EXPECT_EQ(table().profileCreate(nullptr, 0, nullptr), 1004u);
  EXPECT_EQ(logs(), std::vector<std::string>{"Provided profile handle pointer is NULL"});
  EXPECT_EQ(blocks(), "");
  // Asking for a name draws it, so this must come last. A refused create that had drawn a name
  // would make the answer profile_1.
  EXPECT_EQ(DolvanRecorder::getInstance().uniqueName("profile"), "profile_0");
}

// profileCreate clears the out-pointer first; a failed recording (unknown backend) leaves 0 there
// and keeps profile_0 registered, so the next successful create records profile_1.
TEST_F(ProfileEntries, FailedCreateLeavesZeroAndUsesUpTheName) {
  openOutput();
  // A non-null start value is needed: if out began as null, the check after the failed create
  // would pass even if the pointer had not been touched.
  Vyl_ProfileHandle_t out = apiHandle<Vyl_ProfileHandle_t>(0xBEEF);
  EXPECT_EQ(table().profileCreate(apiHandle<Vyl_BackendHandle_t>(42), 3, &out), 4011u);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(blocks(), "");
  ASSERT_EQ(table().profileCreate(nullptr, 3, &out), 0u);
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(DolvanRecorder::getInstance().getProfile(dolvan::handleValue(out))->varName,
            "profile_1");
  EXPECT_EQ(blocks(), blockOf({"Vyl_ProfileHandle_t profile_1;",
                               "VALIDATE(error, interface.profileCreate(NULL, "
                               "(VylProfile_Level_t)3, &profile_1));"}));
}

TEST_F(ProfileEntries, CreateWithARegisteredBackendNamesIt) {
  openOutput();
  const dolvan::Handle backend = registerBackend();
  Vyl_ProfileHandle_t out = nullptr;
  ASSERT_EQ(table().profileCreate(apiHandle<Vyl_BackendHandle_t>(backend), 0, &out), 0u);
  // The registered backend appears under its variable name and not as a handle value, which would
  // mean nothing when the generated code runs in another process.
  EXPECT_EQ(blocks(), blockOf({"Vyl_ProfileHandle_t profile_0;",
                               "VALIDATE(error, interface.profileCreate(backend_0, "
                               "(VylProfile_Level_t)0, &profile_0));"}));
}

TEST_F(ProfileEntries, HandleZeroIsRefusedWith12000) {
  openOutput();
  std::uint32_t count = 0;
  EXPECT_EQ(table().profileSetConfig(nullptr, nullptr), 12000u);
  EXPECT_EQ(table().profileGetEvents(nullptr, nullptr, &count), 12000u);
  EXPECT_EQ(table().profileFree(nullptr), 12000u);
  // Three calls give three identical lines. A handle that is set but unknown gives the same code
  // 12000 with another message.
  EXPECT_EQ(logs(), std::vector<std::string>(3, "Provided profile handle is NULL"));
  EXPECT_EQ(blocks(), "");
}

TEST_F(ProfileEntries, FreeRecordsThenRemoves) {
  openOutput();
  const Vyl_ProfileHandle_t profile = newProfile();
  // blocks() returns everything since openOutput(), so the create block is kept as the prefix for
  // the later comparisons.
  const std::string created = blocks();
  EXPECT_EQ(table().profileFree(profile), 0u);
  const std::string freed =
      created + blockOf({"VALIDATE(error, interface.profileFree(profile_0));"});
  EXPECT_EQ(blocks(), freed);
  EXPECT_FALSE(DolvanRecorder::getInstance().getProfile(dolvan::handleValue(profile)));
  // Taking the messages empties the capture, so the comparison below sees those of the three
  // refused calls alone.
  logs();

  std::uint32_t count = 0;
  EXPECT_EQ(table().profileSetConfig(profile, nullptr), 12000u);
  EXPECT_EQ(table().profileGetEvents(profile, nullptr, &count), 12000u);
  EXPECT_EQ(table().profileFree(profile), 12000u);
  // The comparison is exact: profileFree ends its message with a period, the other two functions
  // do not.
  EXPECT_EQ(logs(), (std::vector<std::string>{"No profile associated with the provided handle",
                                              "No profile associated with the provided handle",
                                              "No profile associated with the provided handle."}));
  EXPECT_EQ(blocks(), freed);
}

// A free whose block cannot be written (12999) keeps the profile live: the retry records the free.
TEST_F(ProfileEntries, FailedFreeKeepsTheProfileForARetry) {
  openOutput();
  const Vyl_ProfileHandle_t profile = newProfile();
  const std::string created = blocks();
  {
    // Room for 10 more bytes is less than the profileFree line needs, so the write fails. The
    // inner scope lifts the limit before the retry.
    dolvan_test::FileSizeLimit limit(dolvan_test::readFile("dolvan_output.c").size() + 10);
    EXPECT_EQ(table().profileFree(profile), 12999u);
  }
  // Bytes that still fitted under the limit must not stay behind, or the retry would append to a
  // broken line.
  EXPECT_EQ(blocks(), created);
  EXPECT_EQ(table().profileFree(profile), 0u);
  EXPECT_EQ(blocks(), created + blockOf({"VALIDATE(error, interface.profileFree(profile_0));"}));
  logs();
  EXPECT_EQ(table().profileFree(profile), 12000u);
  EXPECT_EQ(logs(), std::vector<std::string>{"No profile associated with the provided handle."});
}

TEST_F(ProfileEntries, SetConfigAndGetEventsRecordUnderTheProfilesName) {
  openOutput();
  const Vyl_ProfileHandle_t profile = newProfile();
  const std::string created = blocks();
  ProfileConfigs configs;
  configs.maxEvents(8);
  const VylProfile_EventId_t* ids = nullptr;
  // The 9 is a marker. profileGetEvents answers 4950 and leaves both out-pointers' targets alone,
  // so the caller must not take them for results.
  std::uint32_t count = 9;
  EXPECT_EQ(table().profileSetConfig(profile, configs.get()), 0u);
  EXPECT_EQ(table().profileGetEvents(profile, &ids, &count), 4950u);
  EXPECT_EQ(ids, nullptr);
  EXPECT_EQ(count, 9u);
  // Configuration variables carry the profile's name as a prefix, while the event variables have
  // plain names with their own numbers.
  EXPECT_EQ(blocks(),
            created +
                blockOf({"VylProfile_Config_t profile_0_maxEvents_0 = "
                         "{VYL_PROFILE_CONFIG_OPTION_MAX_EVENTS, .numMaxEvents=8ULL};",
                         "",
                         "const VylProfile_Config_t* profile_0_config_0[] = "
                         "{&profile_0_maxEvents_0, NULL};",
                         "VALIDATE(error, interface.profileSetConfig(profile_0, "
                         "profile_0_config_0));"}) +
                blockOf({"const VylProfile_EventId_t* profileEventIds_0;", "uint32_t numEvents_0;",
                         "VALIDATE(error, interface.profileGetEvents(profile_0, "
                         "&profileEventIds_0, &numEvents_0));"}));
}

// The event queries name no profile: any event id is recorded and answered with 4950, NULL
// out-pointers included.
TEST_F(ProfileEntries, EventQueriesResolveNoHandle) {
  openOutput();
  EXPECT_EQ(table().profileGetSubEvents(12345, nullptr, nullptr), 4950u);
  EXPECT_EQ(table().profileGetEventData(0, nullptr), 4950u);
  // The largest unsigned 64-bit id has to be written in full; a signed conversion would turn it
  // into -1.
  EXPECT_EQ(table().profileGetExtendedEventData(18446744073709551615ull, nullptr), 4950u);
  EXPECT_EQ(blocks(),
            blockOf({"VALIDATE(error, interface.profileGetSubEvents((VylProfile_EventId_t)12345, "
                     "NULL, NULL));"}) +
                blockOf({"VALIDATE(error, interface.profileGetEventData((VylProfile_EventId_t)0, "
                         "NULL));"}) +
                blockOf({"VALIDATE(error, interface.profileGetExtendedEventData("
                         "(VylProfile_EventId_t)18446744073709551615, NULL));"}));
  // Here 4950 is the expected answer and not a refusal, so nothing is logged.
  EXPECT_EQ(logs(), std::vector<std::string>{});
}

}  // namespace
