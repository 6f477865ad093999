// logCreate when the logger cannot be allocated. This executable replaces the non-throwing
// operator new so that one allocation can be made to fail.
#include <gtest/gtest.h>

#include <atomic>
#include <new>

#include "tests/log/log_test_fixture.h"

namespace {
std::atomic<bool> failNextNothrowNew{false};
}  // namespace

void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  if (failNextNothrowNew.exchange(false)) return nullptr;
  try {
    return ::operator new(size);
  } catch (...) {
    return nullptr;
  }
}

namespace {

class LogAllocationTest : public dolvan_test::LoggingTest {};

TEST_F(LogAllocationTest, UnallocatedLoggerIsReportedAndNothingIsInstalled) {
  Vyl_LogHandle_t handle = nullptr;
  ASSERT_EQ(dolvan::logCreate(dolvan_test::recordingCallback, VYL_LOG_LEVEL_WARN, &handle), 0u);
  ASSERT_EQ(dolvan::logFree(handle), 0u);

  handle = nullptr;
  failNextNothrowNew = true;
  EXPECT_EQ(dolvan::logCreate(dolvan_test::recordingCallback, VYL_LOG_LEVEL_WARN, &handle), 11002u);
  EXPECT_FALSE(failNextNothrowNew);  // the logger's allocation was the one that failed
  EXPECT_EQ(handle, nullptr);
  EXPECT_EQ(vyl::log::loggerHandle, 0u);
  EXPECT_EQ(vyl::log::loggerRegistry().size(), 0u);
  EXPECT_FALSE(vyl::log::isLoggingInitialized());
  EXPECT_EQ(dolvan::logFree(nullptr), 11002u);  // not counted

  ASSERT_EQ(dolvan::logCreate(dolvan_test::recordingCallback, VYL_LOG_LEVEL_WARN, &handle), 0u);
  DOLVAN_LOG_WARN("after the failure");
  EXPECT_EQ(dolvan_test::takeReceived().size(), 1u);
}

}  // namespace
