// The logger under concurrent use: messages while the logger is replaced, freed and re-levelled,
// and the file sink's writers.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/log/log_test_fixture.h"
#include "tests/support/test_support.h"

namespace {

std::atomic<std::uint64_t> firstCount{0};
std::atomic<std::uint64_t> secondCount{0};

void countFirst(const char* format, VylLog_Level_t, std::uint64_t, va_list args) {
  char text[128];
  std::vsnprintf(text, sizeof text, format, args);
  firstCount.fetch_add(1);
}

void countSecond(const char* format, VylLog_Level_t, std::uint64_t, va_list args) {
  char text[128];
  std::vsnprintf(text, sizeof text, format, args);
  secondCount.fetch_add(1);
}

class LogThreadsTest : public dolvan_test::LoggingTest {};

TEST_F(LogThreadsTest, MessagesWhileTheLoggerIsReplacedAndFreed) {
  Vyl_LogHandle_t handle = nullptr;
  ASSERT_EQ(dolvan::logCreate(countFirst, VYL_LOG_LEVEL_WARN, &handle), 0u);
  std::atomic<bool> stop{false};
  std::vector<std::thread> writers;
  for (int t = 0; t < 4; ++t) {
    writers.emplace_back([&stop, t] {
      for (int i = 0; !stop.load(); ++i) {
        DOLVAN_LOG_ERROR("writer %d message %d", t, i);
        DOLVAN_LOG_WARN("writer %d warning %s", t, "text");
      }
    });
  }
  std::thread leveller([&stop] {
    while (!stop.load()) {
      const Vyl_ErrorHandle_t result = dolvan::logChangeLevel(nullptr, VYL_LOG_LEVEL_ERROR);
      // Between a free and the next create there may be no logger.
      EXPECT_TRUE(result == 0 || result == 11002 || result == 11999) << result;
      dolvan::logChangeLevel(nullptr, VYL_LOG_LEVEL_WARN);
    }
  });
  // Replace the logger only once the writers are under way.
  while (firstCount.load() == 0) std::this_thread::yield();
  for (int round = 0; round < 300; ++round) {
    Vyl_LogHandle_t replaced = nullptr;
    EXPECT_EQ(
        dolvan::logCreate(round % 2 ? countFirst : countSecond, VYL_LOG_LEVEL_WARN, &replaced), 0u);
    EXPECT_EQ(dolvan::logFree(replaced), 0u);  // the count stays 1: the logger stays installed
    if (round % 50 == 0) {
      EXPECT_EQ(dolvan::logFree(replaced), 0u);  // now it goes
      EXPECT_EQ(dolvan::logCreate(countFirst, VYL_LOG_LEVEL_WARN, &replaced), 0u);
    }
  }
  stop = true;
  for (auto& writer : writers) writer.join();
  leveller.join();
  // The installed logger survived it all and still takes messages.
  const std::uint64_t before = firstCount.load();
  DOLVAN_LOG_ERROR("after the writers");
  EXPECT_EQ(firstCount.load(), before + 1);
  EXPECT_EQ(dolvan::logFree(handle), 0u);
  EXPECT_EQ(dolvan::logFree(handle), 11002u);
}

TEST_F(LogThreadsTest, ConcurrentCreatesAndFreesKeepTheCount) {
  constexpr int kThreads = 4;
  constexpr int kCreates = 200;
  std::vector<std::thread> hosts;
  for (int t = 0; t < kThreads; ++t) {
    hosts.emplace_back([] {
      for (int i = 0; i < kCreates; ++i) {
        Vyl_LogHandle_t handle = nullptr;
        EXPECT_EQ(dolvan::logCreate(countFirst, VYL_LOG_LEVEL_ERROR, &handle), 0u);
        DOLVAN_LOG_ERROR("created %d", i);
      }
    });
  }
  for (auto& host : hosts) host.join();
  // Every create was counted once and no replaced logger was left behind in the registry.
  EXPECT_EQ(vyl::log::loggerRegistry().size(), 1u);
  for (int i = 0; i < kThreads * kCreates; ++i) ASSERT_EQ(dolvan::logFree(nullptr), 0u) << i;
  EXPECT_EQ(dolvan::logFree(nullptr), 11002u);
  EXPECT_EQ(vyl::log::loggerRegistry().size(), 0u);
}

void sinkToFile(const char* format, ...) {
  va_list args;
  va_start(args, format);
  vyl::log::fileLogSink(format, VYL_LOG_LEVEL_ERROR, 1000000, args);
  va_end(args);
}

TEST_F(LogThreadsTest, FileSinkWritersNeverInterleave) {
  dolvan_test::ScratchDir scratch;
  ASSERT_GE(vyl::log::openLogFile("threads.log"), 0);
  constexpr int kWriters = 8;
  constexpr int kMessages = 300;
  std::atomic<bool> stop{false};
  // Reopening the same file while the writers run: no message may go to a closed descriptor.
  std::thread reopener([&stop] {
    while (!stop.load()) ASSERT_GE(vyl::log::openLogFile("threads.log"), 0);
  });
  std::vector<std::thread> writers;
  for (int t = 0; t < kWriters; ++t) {
    writers.emplace_back([t] {
      for (int i = 0; i < kMessages; ++i) sinkToFile("T%02d-%04d|", t, i);
    });
  }
  for (auto& writer : writers) writer.join();
  stop = true;
  reopener.join();
  vyl::log::closeLogFile();

  const std::string prefix = "     1.0ms [ ERROR ] ";
  const std::size_t recordLength = prefix.size() + 9;
  const std::string written = dolvan_test::readFile("threads.log");
  ASSERT_EQ(written.size(), recordLength * kWriters * kMessages);
  std::set<std::string> seen;
  for (std::size_t at = 0; at < written.size(); at += recordLength) {
    const std::string record = written.substr(at, recordLength);
    ASSERT_EQ(record.compare(0, prefix.size(), prefix), 0) << record;
    ASSERT_EQ(record.back(), '|') << record;
    seen.insert(record.substr(prefix.size()));
  }
  EXPECT_EQ(seen.size(), static_cast<std::size_t>(kWriters * kMessages));
}

}  // namespace
