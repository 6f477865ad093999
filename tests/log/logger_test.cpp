// The logger core: the line the default sink prints, the level filter and the message idiom.
#include "log/logger.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdlib>
#include <string>

#include "tests/log/fd_capture.h"
#include "tests/log/log_test_fixture.h"

namespace {

using dolvan_test::FdCapture;
using dolvan_test::recordingCallback;
using dolvan_test::takeReceived;
using vyl::log::Logger;

// Checks how a log line is built, which messages pass the level filter and how long a logger
// lives. The formatting cases call formatLogLine through a helper that watches for writes past the
// given size, and the sink cases capture stdout to see the finished line. The core cases run on a
// fixture that resets the shared registry and current handle, then send messages through a logger
// and read them back from the recording callback. The last case needs a child process, because it
// looks at a message logged during exit.
std::string formatLine(std::uint32_t size, std::int32_t level, std::uint64_t timestamp,
                       const char* format, ...) {
  std::string buffer(size + 8, '#');  // guard bytes after the buffer
  va_list args;
  va_start(args, format);
  vyl::log::formatLogLine(&buffer[0], size, format, level, timestamp, args);
  va_end(args);
  for (std::size_t i = size; i < buffer.size(); ++i) {
    EXPECT_EQ(buffer[i], '#') << "written past the buffer at " << i;
  }
  // With size 0 not even a terminator is written, so the buffer still holds only guard bytes and
  // can't be read as a result.
  return size == 0 ? std::string() : std::string(buffer.c_str());
}

void sinkToStdout(std::int32_t level, std::uint64_t timestamp, const char* format, ...) {
  va_list args;
  va_start(args, format);
  vyl::log::stdoutLogSink(format, static_cast<VylLog_Level_t>(level), timestamp, args);
  va_end(args);
}

// The milliseconds field of a line such as "  2500.3ms [ ERROR ] text".
double millisecondsOf(const std::string& line) {
  // strtod skips the leading spaces and stops at the "m" of "ms", so "  2500.3ms [ ERROR ] text"
  // gives 2500.3.
  return std::strtod(line.c_str(), nullptr);
}

struct LineCase {
  std::int32_t level;
  std::uint64_t timestamp;
  const char* expected;
};

TEST(FormatLogLineTest, PrefixHoldsMillisecondsAndTag) {
  // Timestamps are nanoseconds, shown as milliseconds with one rounded decimal in 8 columns:
  // 999000 is 0.999 ms and prints as 1.0, while 1000 is 0.001 ms and prints as 0.0. Levels 1 to 5
  // and 0x7FFFFFFF have a tag; the other values tried get seven blanks, so the message starts at
  // the same column.
  const LineCase cases[] = {
      {1, 123400000, "   123.4ms [ ERROR ] m 7"},
      {2, 123400000, "   123.4ms [WARNING] m 7"},
      {3, 1000, "     0.0ms [  INFO ] m 7"},
      {4, 999000, "     1.0ms [VERBOSE] m 7"},
      {5, 98765432000, " 98765.4ms [ DEBUG ] m 7"},
      {0x7FFFFFFF, 1000000, "     1.0ms [UNKNOWN] m 7"},
      {0, 1000000, "     1.0ms [       ] m 7"},
      {6, 1000000, "     1.0ms [       ] m 7"},
      {-1, 1000000, "     1.0ms [       ] m 7"},
      {0x7FFFFFFE, 1000000, "     1.0ms [       ] m 7"},
      // Wider than 8 columns: the field grows, nothing is cut.
      {1, 123456789012000000, "123456789012.0ms [ ERROR ] m 7"},
  };
  for (const LineCase& c : cases) {
    EXPECT_EQ(formatLine(1024, c.level, c.timestamp, "m %d", 7), c.expected) << c.level;
  }
}

TEST(FormatLogLineTest, SmallBuffersAreCutAndTerminated) {
  // The prefix is 21 characters.
  EXPECT_EQ(formatLine(0, 1, 1000000, "message"), "");
  EXPECT_EQ(formatLine(1, 1, 1000000, "message"), "");
  // The size includes the terminator: 10 leaves 9 characters, 22 just holds the 21-character
  // prefix, and 25 leaves room for three characters of the message.
  EXPECT_EQ(formatLine(10, 1, 1000000, "message"), "     1.0m");
  EXPECT_EQ(formatLine(22, 1, 1000000, "message"), "     1.0ms [ ERROR ] ");
  EXPECT_EQ(formatLine(25, 1, 1000000, "message"), "     1.0ms [ ERROR ] mes");
}

TEST(FormatLogLineTest, TimestampZeroMeasuresFromTheDefaultStartTime) {
  // Moving the start 2.5 s into the past gives the line a known lower bound without sleeping. The
  // upper bound allows 100 ms for the test itself to run.
  vyl::log::setDefaultStartTime(vyl::log::nowNs() - 2500000000ull);
  const std::string line = formatLine(1024, 1, 0, "late");
  EXPECT_GE(millisecondsOf(line), 2500.0) << line;
  EXPECT_LT(millisecondsOf(line), 2600.0) << line;
  EXPECT_NE(line.find("ms [ ERROR ] late"), std::string::npos) << line;
}

TEST(StdoutLogSinkTest, PrintsOneLineWithNewline) {
  FdCapture out(1);
  sinkToStdout(2, 123400000, "value %s=%d", "x", 42);
  EXPECT_EQ(out.finish(), "   123.4ms [WARNING] value x=42\n");
}

TEST(StdoutLogSinkTest, LongLineIsCutTo1023Characters) {
  // Prefix and message come to 2000 characters. The cut at 1023 leaves 1002 of the message, and
  // the newline added afterwards makes 1024 bytes.
  const std::string message(2000 - 21, 'z');
  FdCapture out(1);
  sinkToStdout(1, 1000000, "%s", message.c_str());
  const std::string printed = out.finish();
  ASSERT_EQ(printed.size(), 1024u);
  EXPECT_EQ(printed, "     1.0ms [ ERROR ] " + message.substr(0, 1023 - 21) + "\n");
}

TEST(StdoutLogSinkTest, TimestampZeroPrintsTimeSinceDefaultStart) {
  vyl::log::setDefaultStartTime(vyl::log::nowNs() - 7000000000ull);
  FdCapture out(1);
  sinkToStdout(3, 0, "zero");
  const std::string printed = out.finish();
  EXPECT_GE(millisecondsOf(printed), 7000.0) << printed;
  EXPECT_LT(millisecondsOf(printed), 7100.0) << printed;
}

TEST(ClockTest, ReadingsAreWholeMicroseconds) {
  const std::uint64_t start = vyl::log::nowNs();
  // The clock counts in nanoseconds but moves in steps of 1000. The difference of two such
  // readings is a multiple of 1000 too.
  EXPECT_EQ(start % 1000, 0u);
  EXPECT_EQ(vyl::log::elapsedNs(start) % 1000, 0u);
  EXPECT_LT(vyl::log::elapsedNs(start), 10000000000ull);
  // Unsigned arithmetic: a start in the future wraps instead of failing.
  EXPECT_GT(vyl::log::elapsedNs(start + 1000000000000ull), 1ull << 63);
}

class LoggerCoreTest : public dolvan_test::LoggingTest {};

TEST_F(LoggerCoreTest, WithoutLogCreateNothingIsWritten) {
  FdCapture out(1);
  DOLVAN_LOG_ERROR("error %d", 1);
  DOLVAN_LOG_WARN("warning %d", 2);
  EXPECT_EQ(out.finish(), "");
  EXPECT_FALSE(vyl::log::isLoggingInitialized());
  // Handle 0 stands for no logger and resolves to null.
  EXPECT_EQ(vyl::log::getLogger(0), nullptr);
}

TEST_F(LoggerCoreTest, ConstructorReportsTheLevelAndSettlesTheCallback) {
  const std::uint64_t before = vyl::log::defaultStartTime();
  std::uint64_t status = 77;
  Logger withCallback(recordingCallback, 6, &status);
  // Level 6 is reported through the status, yet the constructor still finishes and keeps the
  // value. Rejecting such a logger is left to the caller, as createLogger does when it has a
  // status to look at.
  EXPECT_EQ(status, 11003u);
  EXPECT_EQ(withCallback.maxLevel, 6);  // stored unchecked
  EXPECT_EQ(withCallback.callback, &recordingCallback);
  // A logger with its own callback leaves the default start time alone. One that falls back to the
  // stdout sink sets it to its own start, the moment from which that sink counts when it gets
  // timestamp 0.
  EXPECT_EQ(vyl::log::defaultStartTime(), before);

  Logger withoutCallback(nullptr, 5, &status);
  EXPECT_EQ(status, 0u);
  EXPECT_EQ(withoutCallback.callback, &vyl::log::stdoutLogSink);
  EXPECT_EQ(vyl::log::defaultStartTime(), withoutCallback.startTime);

  Logger noStatus(nullptr, 0, nullptr);  // a NULL status is allowed
  EXPECT_EQ(noStatus.maxLevel, 0);
}

TEST_F(LoggerCoreTest, CreateLoggerRegistersOnlyAValidLogger) {
  const std::size_t registered = vyl::log::loggerRegistry().size();
  std::uint64_t status = 0;
  // A rejected level gives handle 0 and leaves the registry at its former size.
  EXPECT_EQ(vyl::log::createLogger(recordingCallback, 0, &status, false, 5), 0u);
  EXPECT_EQ(status, 11003u);
  EXPECT_EQ(vyl::log::loggerRegistry().size(), registered);

  status = 0;
  const dolvan::Handle handle = vyl::log::createLogger(recordingCallback, 3, &status, false, 5);
  EXPECT_EQ(status, 0u);
  ASSERT_NE(handle, 0u);
  const auto logger = vyl::log::getLogger(handle);
  ASSERT_NE(logger, nullptr);
  EXPECT_EQ(logger->maxLevel, 3);
  EXPECT_EQ(vyl::log::loggerRegistry().remove(handle), 1u);
  // Without a status, an invalid level is not noticed and the logger is registered.
  const dolvan::Handle unchecked = vyl::log::createLogger(recordingCallback, 9, nullptr, false, 5);
  EXPECT_NE(vyl::log::getLogger(unchecked), nullptr);
  vyl::log::loggerRegistry().remove(unchecked);
}

TEST_F(LoggerCoreTest, LogMessageFiltersByLevelAndMeasuresTime) {
  Logger logger(recordingCallback, 4, nullptr);
  // The callback receives the time since startTime, so moving it back by 5000000 ns guarantees a
  // timestamp of at least 5 ms. The shift is a whole number of microseconds, which keeps the %
  // 1000 check below valid.
  logger.startTime -= 5000000;  // created 5 ms ago
  // With a maximum of 4, level 5 is dropped and 4 passes. The filter has no lower bound, so -3
  // passes as well, and a null logger drops the message.
  vyl::log::logMessage(&logger, 5, "", 0, "debug %d", 5);
  vyl::log::logMessage(&logger, 4, "", 0, "verbose %d", 4);
  vyl::log::logMessage(&logger, -3, "", 0, "negative %s", "passes");
  vyl::log::logMessage(nullptr, 1, "", 0, "no logger");
  const auto received = takeReceived();
  ASSERT_EQ(received.size(), 2u);
  EXPECT_EQ(received[0].text, "verbose 4");
  EXPECT_EQ(received[0].level, 4);
  EXPECT_GE(received[0].timestamp, 5000000u);
  EXPECT_LT(received[0].timestamp, 5000000000u);
  EXPECT_EQ(received[0].timestamp % 1000, 0u);
  EXPECT_EQ(received[1].text, "negative passes");
  EXPECT_EQ(received[1].level, -3);
}

TEST_F(LoggerCoreTest, SetMaxLevelAcceptsOneToFive) {
  Logger logger(recordingCallback, 3, nullptr);
  const struct {
    std::int32_t level;
    bool accepted;
    std::int32_t after;
  } cases[] = {{1, true, 1},   {5, true, 5},           {0, false, 5}, {6, false, 5},
               {-1, false, 5}, {0x7FFFFFFF, false, 5}, {2, true, 2}};
  // The cases share one logger and depend on their order: a refused level must leave the last
  // accepted one in place, which is why 5 stays through four refusals until 2 is accepted.
  for (const auto& c : cases) {
    EXPECT_EQ(logger.setMaxLevel(c.level), c.accepted) << c.level;
    EXPECT_EQ(logger.maxLevel, c.after) << c.level;
  }
}

TEST_F(LoggerCoreTest, MessageIdiomUsesTheCurrentLoggerAndItsFilter) {
  ASSERT_TRUE(vyl::log::initLogging(recordingCallback, 1));
  DOLVAN_LOG_ERROR("error %s", "one");
  DOLVAN_LOG_WARN("warning %s", "dropped");
  // Raising the level on the installed logger takes effect for the next message; the warning
  // dropped before isn't delivered later.
  ASSERT_TRUE(vyl::log::setLogLevel(2));
  DOLVAN_LOG_WARN("warning %s", "two");
  const auto received = takeReceived();
  ASSERT_EQ(received.size(), 2u);
  EXPECT_EQ(received[0].text, "error one");
  EXPECT_EQ(received[0].level, 1);
  EXPECT_EQ(received[1].text, "warning two");
  EXPECT_EQ(received[1].level, 2);
}

TEST_F(LoggerCoreTest, RemovedLoggerKeepsItsHandleAndDropsMessages) {
  ASSERT_TRUE(vyl::log::initLogging(recordingCallback, 5));
  const dolvan::Handle handle = vyl::log::loggerHandle;
  vyl::log::shutdownLogging();
  // Shutting down empties the registry entry but doesn't clear the handle, so a nonzero handle is
  // no proof of a live logger; it has to be looked up.
  EXPECT_EQ(vyl::log::loggerHandle, handle);
  EXPECT_FALSE(vyl::log::isLoggingInitialized());
  EXPECT_FALSE(vyl::log::setLogLevel(3));
  DOLVAN_LOG_ERROR("dropped");
  EXPECT_TRUE(takeReceived().empty());
}

TEST_F(LoggerCoreTest, ReplacingTheLoggerRemovesThePreviousOne) {
  ASSERT_TRUE(vyl::log::initLogging(recordingCallback, 5));
  // A weak_ptr observes the logger without owning it. A shared_ptr held here would keep the logger
  // alive and expired() could not become true.
  const std::weak_ptr<Logger> first = vyl::log::getLogger(vyl::log::loggerHandle);
  ASSERT_TRUE(vyl::log::initLogging(dolvan_test::secondRecordingCallback, 5));
  EXPECT_TRUE(first.expired());
  EXPECT_EQ(vyl::log::loggerRegistry().size(), 1u);
  // A level outside 1..5 creates nothing and leaves no logger installed.
  EXPECT_FALSE(vyl::log::initLogging(recordingCallback, 6));
  // Unlike shutdownLogging, a failed initLogging resets the handle to 0, and the logger installed
  // before it is gone too.
  EXPECT_EQ(vyl::log::loggerHandle, 0u);
  EXPECT_EQ(vyl::log::loggerRegistry().size(), 0u);
}

// A message written while the process exits, by a static made on first use after the library was
// loaded (as the recorder state is, possibly before any logCreate), still reaches the logger: the
// registry is built at load and so outlives such statics.
struct LogsWhenDestroyed {
  ~LogsWhenDestroyed() { DOLVAN_LOG_ERROR("closing at exit %d", 99); }
};

// EXPECT_EXIT matches its pattern against the child's stderr, so the message has to be written
// there. A list kept in memory would end with the child process.
void stderrCallback(const char* format, VylLog_Level_t, std::uint64_t, va_list args) {
  std::vfprintf(stderr, format, args);
  std::fputc('\n', stderr);
}

TEST(LoggerLifetimeTest, RegistryOutlivesStaticsMadeAfterLoad) {
  // std::exit destroys statics in reverse order of construction. A registry first built inside
  // logCreate would be newer than recorderLike and be destroyed before it, and the message from
  // the destructor would have no logger to go to.
  EXPECT_EXIT(
      {
        static LogsWhenDestroyed recorderLike;  // made before the first logCreate
        (void)recorderLike;
        Vyl_LogHandle_t handle = nullptr;
        if (dolvan::logCreate(stderrCallback, VYL_LOG_LEVEL_ERROR, &handle) != 0) std::abort();
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "closing at exit 99");
}

}  // namespace
