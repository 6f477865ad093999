// The log members of the interface table: results, counting, replacing and the default sink.
#include "log/log_api.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tests/log/fd_capture.h"
#include "tests/log/log_test_fixture.h"

namespace {

using dolvan::logChangeLevel;
using dolvan::logCreate;
using dolvan::logFree;
using dolvan_test::FdCapture;
using dolvan_test::recordingCallback;
using dolvan_test::secondRecordingCallback;
using dolvan_test::takeReceived;

// Exercises logCreate, logChangeLevel and logFree as a host calls them, together with the logging
// macros that feed the installed logger. Tests usually create a logger, send messages, and read
// them back from the recording callbacks or from captured standard output. The members share one
// installed logger and one count of creates: a later create replaces the logger, and only the free
// that brings the count to zero removes it. The results expected are 0 for success, 11002 when
// there is no logger and 11003 for an invalid argument.
Vyl_LogHandle_t handleValue(std::uintptr_t value) {
  return reinterpret_cast<Vyl_LogHandle_t>(value);
}

// Level values that are no VylLog_Level_t enumerator are passed as a C host passes them.
VylLog_Level_t level(std::int32_t value) {
  return static_cast<VylLog_Level_t>(value);
}

class LogApiTest : public dolvan_test::LoggingTest {};

TEST_F(LogApiTest, DefaultSinkPrintsTimeTagAndMessage) {
  Vyl_LogHandle_t handle = nullptr;
  ASSERT_EQ(logCreate(nullptr, VYL_LOG_LEVEL_WARN, &handle), 0u);
  EXPECT_EQ(handle, handleValue(1));
  // As if the logger had been created 123.35 ms ago.
  vyl::log::getLogger(vyl::log::loggerHandle)->startTime -= 123350000;
  FdCapture out(1);
  DOLVAN_LOG_ERROR("opening %s failed", "params.bin");
  DOLVAN_LOG_WARN("dropping %d", 3);
  DOLVAN_LOG(3, "info is filtered");
  // finish() puts standard output back before the checks, so the test framework's own messages are
  // not captured with the log lines.
  const std::string printed = out.finish();
  // Two lines: the time right-aligned in 8 columns, the tag, the message.
  const std::size_t newline = printed.find('\n');
  ASSERT_NE(newline, std::string::npos) << printed;
  const std::string first = printed.substr(0, newline + 1);
  const std::string second = printed.substr(newline + 1);
  // The 21 characters before the message are the 8 columns of time, "ms", a blank, the 9
  // characters of the tag and a blank.
  ASSERT_EQ(first.size(), 21 + std::strlen("opening params.bin failed\n")) << printed;
  EXPECT_EQ(first.substr(8), "ms [ ERROR ] opening params.bin failed\n");
  // In a field of 8 columns a point at index 6 leaves exactly one decimal.
  EXPECT_EQ(first[6], '.');
  // 123.35 ms plus the little time since creation rounds to at least 123.4 with one decimal. The
  // upper limit is loose to allow for a slow machine.
  EXPECT_GE(std::atof(first.c_str()), 123.4) << first;
  EXPECT_LT(std::atof(first.c_str()), 1000.0) << first;
  EXPECT_EQ(second.substr(8), "ms [WARNING] dropping 3\n") << printed;
  EXPECT_EQ(second[6], '.');
  EXPECT_EQ(printed.find("ms ["), 8u);  // the time is right-aligned in 8 columns
}

TEST_F(LogApiTest, LevelFilterDropsMoreDetailedMessages) {
  Vyl_LogHandle_t handle = nullptr;
  ASSERT_EQ(logCreate(recordingCallback, VYL_LOG_LEVEL_VERBOSE, &handle), 0u);
  DOLVAN_LOG(5, "debug");
  DOLVAN_LOG(4, "verbose");
  DOLVAN_LOG_ERROR("error");
  const auto received = takeReceived();
  // A higher number means more detail: 5 is above the limit of 4 and is dropped, while a message
  // exactly at the limit passes.
  ASSERT_EQ(received.size(), 2u);
  EXPECT_EQ(received[0].text, "verbose");
  EXPECT_EQ(received[1].text, "error");
}

TEST_F(LogApiTest, CreateWithInvalidLevelChangesNothing) {
  Vyl_LogHandle_t handle = nullptr;
  ASSERT_EQ(logCreate(recordingCallback, VYL_LOG_LEVEL_INFO, &handle), 0u);
  const dolvan::Handle installed = vyl::log::loggerHandle;
  for (std::int32_t bad : {0, 6, -1, 0x7FFFFFFF}) {
    // 77 is a marker: finding it unchanged shows that the rejected call did not write to the out
    // parameter.
    Vyl_LogHandle_t other = handleValue(77);
    EXPECT_EQ(logCreate(secondRecordingCallback, level(bad), &other), 11003u) << bad;
    EXPECT_EQ(other, handleValue(77));
  }
  EXPECT_EQ(vyl::log::loggerHandle, installed);
  EXPECT_EQ(vyl::log::getLogCallback(), &recordingCallback);
  EXPECT_EQ(vyl::log::getLogLevel(), 3);
  // The count is still 1: one logFree removes the logger.
  EXPECT_EQ(logFree(handle), 0u);
  EXPECT_FALSE(vyl::log::isLoggingInitialized());
}

TEST_F(LogApiTest, CreateWithNullOutPointerChangesNothing) {
  EXPECT_EQ(logCreate(recordingCallback, VYL_LOG_LEVEL_ERROR, nullptr), 11003u);
  EXPECT_FALSE(vyl::log::isLoggingInitialized());
  EXPECT_EQ(logFree(nullptr), 11002u);  // nothing was counted

  Vyl_LogHandle_t handle = nullptr;
  ASSERT_EQ(logCreate(recordingCallback, VYL_LOG_LEVEL_INFO, &handle), 0u);
  EXPECT_EQ(logCreate(secondRecordingCallback, VYL_LOG_LEVEL_DEBUG, nullptr), 11003u);
  EXPECT_EQ(vyl::log::getLogCallback(), &recordingCallback);
  EXPECT_EQ(vyl::log::getLogLevel(), 3);
  EXPECT_EQ(logFree(handle), 0u);
  // The second free finds nothing to release, which proves that the create rejected for its null
  // pointer was not counted.
  EXPECT_EQ(logFree(handle), 11002u);
}

TEST_F(LogApiTest, TwoCreatesNeedTwoFrees) {
  Vyl_LogHandle_t first = nullptr;
  Vyl_LogHandle_t second = nullptr;
  ASSERT_EQ(logCreate(recordingCallback, VYL_LOG_LEVEL_ERROR, &first), 0u);
  ASSERT_EQ(logCreate(secondRecordingCallback, VYL_LOG_LEVEL_WARN, &second), 0u);
  EXPECT_EQ(first, handleValue(1));
  // Both creates give the handle value 1, so a host cannot tell the two loggers apart by their
  // handles.
  EXPECT_EQ(second, handleValue(1));

  // This lowers the count from 2 to 1. It does not bring back the first logger, even though its
  // handle is the one passed.
  EXPECT_EQ(logFree(first), 0u);
  DOLVAN_LOG_WARN("still here");
  auto received = takeReceived();
  ASSERT_EQ(received.size(), 1u);
  // The prefix is added by the second callback, so the text shows which of the two received the
  // message.
  EXPECT_EQ(received[0].text, "second:still here");  // the second logger stays installed

  EXPECT_EQ(logFree(second), 0u);
  EXPECT_FALSE(vyl::log::isLoggingInitialized());
  DOLVAN_LOG_ERROR("dropped");
  EXPECT_TRUE(takeReceived().empty());
  EXPECT_EQ(logFree(second), 11002u);
}

TEST_F(LogApiTest, MembersWithoutALoggerAnswer11002) {
  EXPECT_EQ(logFree(nullptr), 11002u);
  EXPECT_EQ(logChangeLevel(nullptr, VYL_LOG_LEVEL_WARN), 11002u);
  // The missing logger is reported before the invalid level.
  EXPECT_EQ(logChangeLevel(nullptr, level(0)), 11002u);
  EXPECT_EQ(logChangeLevel(nullptr, level(6)), 11002u);
}

TEST_F(LogApiTest, ChangeLevelAcceptsOneToFiveAndAnyHandle) {
  Vyl_LogHandle_t handle = nullptr;
  ASSERT_EQ(logCreate(recordingCallback, VYL_LOG_LEVEL_ERROR, &handle), 0u);
  // The rows run in order on one logger, so each expected level builds on the row before: after 4
  // is set, the four rejected values leave it at 4 until the last row sets 1. The handle column
  // holds 0 and 0xDEADBEEF to show that the handle has no influence on the result.
  const struct {
    std::int32_t level;
    std::uintptr_t handle;
    Vyl_ErrorHandle_t result;
    std::int32_t after;
  } cases[] = {{5, 1, 0, 5},     {2, 0, 0, 2},      {4, 0xDEADBEEF, 0, 4},     {0, 1, 11003, 4},
               {6, 1, 11003, 4}, {-5, 1, 11003, 4}, {0x7FFFFFFF, 1, 11003, 4}, {1, 1, 0, 1}};
  for (const auto& c : cases) {
    EXPECT_EQ(logChangeLevel(handleValue(c.handle), level(c.level)), c.result) << c.level;
    EXPECT_EQ(vyl::log::getLogLevel(), c.after) << c.level;
  }
  DOLVAN_LOG_WARN("filtered at level 1");
  EXPECT_TRUE(takeReceived().empty());
}

TEST_F(LogApiTest, FreeAcceptsAnyHandle) {
  Vyl_LogHandle_t handle = nullptr;
  ASSERT_EQ(logCreate(recordingCallback, VYL_LOG_LEVEL_ERROR, &handle), 0u);
  ASSERT_EQ(logCreate(recordingCallback, VYL_LOG_LEVEL_ERROR, &handle), 0u);
  EXPECT_EQ(logFree(nullptr), 0u);
  EXPECT_EQ(logFree(handleValue(0x1234)), 0u);
  // The two creates were used up by the null and the made-up handle, so the real one now finds no
  // logger.
  EXPECT_EQ(logFree(handle), 11002u);
}

TEST_F(LogApiTest, RemovedLoggerKeepsItsHandleAndANewCreateInstallsAFreshOne) {
  Vyl_LogHandle_t handle = nullptr;
  ASSERT_EQ(logCreate(recordingCallback, VYL_LOG_LEVEL_ERROR, &handle), 0u);
  const dolvan::Handle old = vyl::log::loggerHandle;
  ASSERT_EQ(logFree(handle), 0u);
  // Removal empties the registry entry but leaves the stored handle as it was. Whether a logger
  // exists must therefore be decided by looking the handle up, not by comparing it with 0.
  EXPECT_EQ(vyl::log::loggerHandle, old);
  EXPECT_EQ(vyl::log::getLogger(old), nullptr);
  EXPECT_EQ(vyl::log::getLogCallback(), nullptr);
  // Without a logger the level reads as 0x7FFFFFFF, which lies outside the valid range of 1 to 5.
  EXPECT_EQ(vyl::log::getLogLevel(), 0x7FFFFFFF);

  ASSERT_EQ(logCreate(secondRecordingCallback, VYL_LOG_LEVEL_WARN, &handle), 0u);
  DOLVAN_LOG_WARN("fresh");
  const auto received = takeReceived();
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0].text, "second:fresh");
  EXPECT_EQ(logFree(handle), 0u);
}

TEST_F(LogApiTest, HostCallbackGetsFormatLevelAndArguments) {
  Vyl_LogHandle_t handle = nullptr;
  ASSERT_EQ(logCreate(recordingCallback, VYL_LOG_LEVEL_DEBUG, &handle), 0u);
  FdCapture out(1);
  DOLVAN_LOG_WARN("%s has %u entries (%.2f)", "graph_0", 3u, 0.5);
  EXPECT_EQ(out.finish(), "");  // a host callback replaces the standard output sink
  const auto received = takeReceived();
  ASSERT_EQ(received.size(), 1u);
  // The callback receives the format and its arguments separately, so correct text here shows that
  // a string, an unsigned number and a double all arrive intact.
  EXPECT_EQ(received[0].text, "graph_0 has 3 entries (0.50)");
  EXPECT_EQ(received[0].level, 2);
}

}  // namespace
