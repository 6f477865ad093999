// The environment-driven logger variant: the two variables, the log file and its sink. Each case
// sets the variables it needs and clears them again (and each runs in its own process under ctest).
#include "log/env_logging.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "tests/log/log_test_fixture.h"
#include "tests/support/test_support.h"

namespace {

using dolvan_test::readFile;
using dolvan_test::recordingCallback;
using dolvan_test::takeReceived;

// Drives the logger variant that takes its level and its log file from two environment variables.
// Tests set the variables, create a logger through createEnvLogger with the environment switch on,
// and then look at the logger's callback and level, at what the recording callback received, or at
// the bytes in the log file. The variables and the log file descriptor are shared by the whole
// process, so SetUp and TearDown clear the variables around each test. Names passed to the lookup
// functions come in two parts, which are joined by an underscore to give the full names below.
constexpr const char* kLevelVariable = "ORLENZ_PAVRA_LOG_log_level";
constexpr const char* kOutputVariable = "ORLENZ_PAVRA_LOG_output_location";

// fileLogSink takes a va_list, so this variadic wrapper lets a test call the sink directly with a
// level and a timestamp of its choice, without a logger or its level filter.
void sinkToFile(std::int32_t level, std::uint64_t timestamp, const char* format, ...) {
  va_list args;
  va_start(args, format);
  vyl::log::fileLogSink(format, static_cast<VylLog_Level_t>(level), timestamp, args);
  va_end(args);
}

class EnvLoggingTest : public dolvan_test::LoggingTest {
 protected:
  void SetUp() override {
    // The base fixture is set up first and torn down last, so the variables are cleared while its
    // state is in place.
    LoggingTest::SetUp();
    unsetenv(kLevelVariable);
    unsetenv(kOutputVariable);
  }
  void TearDown() override {
    unsetenv(kLevelVariable);
    unsetenv(kOutputVariable);
    LoggingTest::TearDown();
  }
  // A logger created with the switch on, as the environment steps see it.
  std::shared_ptr<vyl::log::Logger> createEnvLogger(std::int32_t level, std::int32_t ceiling) {
    // Starts as a failure value, so the check for 0 also proves that createLogger wrote the
    // status.
    std::uint64_t status = 1;
    const dolvan::Handle handle =
        vyl::log::createLogger(recordingCallback, level, &status, true, ceiling);
    EXPECT_EQ(status, 0u);
    // Remembered so that the registry entry can be removed at the end of the test, since the
    // handle itself is not returned to the caller.
    handles_.push_back(handle);
    return vyl::log::getLogger(handle);
  }
  // Clearing the list after the removals makes a second call do nothing.
  void dropEnvLoggers() {
    for (dolvan::Handle handle : handles_) vyl::log::loggerRegistry().remove(handle);
    handles_.clear();
  }
  // A destructor body runs before the members are destroyed, so the loggers leave the registry
  // while scratch_ and handles_ still exist.
  ~EnvLoggingTest() override { dropEnvLoggers(); }

  dolvan_test::ScratchDir scratch_;
  std::vector<dolvan::Handle> handles_;
};

// An unset variable and one set to the empty string give the same code 2. A value with a blank in
// it comes back whole, as this function does not interpret it.
TEST_F(EnvLoggingTest, EnvValueNeedsANonEmptyVariable) {
  vyl::log::EnvValue value = vyl::log::getEnvValue("ORLENZ_PAVRA_LOG", "log_level");
  EXPECT_EQ(value.code, 2);
  EXPECT_EQ(value.text, "Environment variable does not contain a value");
  setenv(kLevelVariable, "", 1);
  EXPECT_EQ(vyl::log::getEnvValue("ORLENZ_PAVRA_LOG", "log_level").code, 2);
  setenv(kLevelVariable, "4 verbose", 1);
  value = vyl::log::getEnvValue("ORLENZ_PAVRA_LOG", "log_level");
  EXPECT_EQ(value.code, 0);
  EXPECT_EQ(value.text, "4 verbose");
}

TEST_F(EnvLoggingTest, EnvValueNameIsCutTo511Characters) {
  const std::string prefix(505, 'P');
  // 505 characters, the underscore and 5 more make 511. The full name would have 514, so the last
  // three letters, fgh, are lost and the lookup finds the shortened variable.
  const std::string cutName = prefix + "_" + "abcde";  // 511 characters of prefix_abcdefgh
  ASSERT_EQ(cutName.size(), 511u);
  setenv(cutName.c_str(), "found", 1);
  const vyl::log::EnvValue value = vyl::log::getEnvValue(prefix.c_str(), "abcdefgh");
  EXPECT_EQ(value.code, 0);
  EXPECT_EQ(value.text, "found");
  unsetenv(cutName.c_str());
}

// Only a first character from 1 to 5 counts, so "3abc" gives 3, while " 3" fails because leading
// blanks are not skipped. 0x7FFFFFFF is the answer for no usable level, whether the variable is
// out of range, empty or unset.
TEST_F(EnvLoggingTest, EnvLogLevelReadsTheFirstCharacter) {
  const struct {
    const char* value;
    std::int32_t level;
  } cases[] = {{"1", 1},          {"5", 5},           {"3abc", 3},       {"0", 0x7FFFFFFF},
               {"6", 0x7FFFFFFF}, {" 3", 0x7FFFFFFF}, {"x", 0x7FFFFFFF}, {"", 0x7FFFFFFF}};
  for (const auto& c : cases) {
    setenv(kLevelVariable, c.value, 1);
    EXPECT_EQ(vyl::log::getEnvLogLevel("ORLENZ_PAVRA_LOG", "log_level"), c.level) << c.value;
  }
  unsetenv(kLevelVariable);
  EXPECT_EQ(vyl::log::getEnvLogLevel("ORLENZ_PAVRA_LOG", "log_level"), 0x7FFFFFFF);
}

TEST_F(EnvLoggingTest, OutputLocationIsProbedByCreatingTheFile) {
  EXPECT_EQ(vyl::log::getEnvOutputLocation("ORLENZ_PAVRA_LOG", "output_location"), "");

  dolvan_test::writeFile("existing.log", "kept");
  setenv(kOutputVariable, "existing.log", 1);
  EXPECT_EQ(vyl::log::getEnvOutputLocation("ORLENZ_PAVRA_LOG", "output_location"), "existing.log");
  // The probe must not truncate a file that is already there.
  EXPECT_EQ(readFile("existing.log"), "kept");

  setenv(kOutputVariable, "new.log", 1);
  EXPECT_EQ(vyl::log::getEnvOutputLocation("ORLENZ_PAVRA_LOG", "output_location"), "new.log");
  struct stat status;
  ASSERT_EQ(stat("new.log", &status), 0);
  EXPECT_EQ(status.st_mode & 0077, 0u);  // the probe is created for its owner only
  EXPECT_EQ(status.st_size, 0);

  // The file cannot be created in a directory that does not exist, so the location is dropped and
  // the result is the same as for an unset variable.
  setenv(kOutputVariable, "missing-directory/x.log", 1);
  EXPECT_EQ(vyl::log::getEnvOutputLocation("ORLENZ_PAVRA_LOG", "output_location"), "");
}

TEST_F(EnvLoggingTest, EnvironmentChoosesLogFileAndLevel) {
  setenv(kLevelVariable, "2", 1);
  setenv(kOutputVariable, "env.log", 1);
  const auto logger = createEnvLogger(5, 5);
  ASSERT_NE(logger, nullptr);
  EXPECT_EQ(logger->callback, &vyl::log::fileLogSink);  // even over the host's callback
  // The level 2 from the environment replaces the 5 passed in, as it lies within the ceiling of 5.
  EXPECT_EQ(logger->maxLevel, 2);
  vyl::log::logMessage(logger.get(), 1, "", 0, "first %d", 1);
  vyl::log::logMessage(logger.get(), 3, "", 0, "filtered");
  vyl::log::logMessage(logger.get(), 2, "", 0, "second");
  // All messages go to the file sink, so the recording callback must have seen none of them.
  EXPECT_TRUE(takeReceived().empty());
  const std::string written = readFile("env.log");
  EXPECT_NE(written.find("ms [ ERROR ] first 1"), std::string::npos) << written;
  EXPECT_NE(written.find("ms [WARNING] second"), std::string::npos) << written;
  EXPECT_EQ(written.find("filtered"), std::string::npos) << written;
  EXPECT_EQ(written.find('\n'), std::string::npos);  // the file sink adds no newline
}

TEST_F(EnvLoggingTest, EnvironmentLevelAboveTheCeilingIsIgnored) {
  setenv(kLevelVariable, "4", 1);
  // The variable asks for 4. A ceiling of 3 rejects it and the logger keeps its own level 2; a
  // ceiling of 4 on the next line still admits it.
  EXPECT_EQ(createEnvLogger(2, 3)->maxLevel, 2);
  EXPECT_EQ(createEnvLogger(2, 4)->maxLevel, 4);
  EXPECT_EQ(createEnvLogger(2, 4)->callback, &recordingCallback);  // no output location
}

TEST_F(EnvLoggingTest, SetMaxLevelPrefersTheEnvironmentLevel) {
  setenv(kLevelVariable, "2", 1);
  const auto logger = createEnvLogger(1, 5);
  EXPECT_TRUE(logger->setMaxLevel(5));
  EXPECT_EQ(logger->maxLevel, 2);
  // The requested 9 is out of range, but the call succeeds because the usable 2 in the environment
  // is taken first. Once the variable is cleared, the same 9 is refused.
  EXPECT_TRUE(logger->setMaxLevel(9));  // the environment's level is set instead
  EXPECT_EQ(logger->maxLevel, 2);
  unsetenv(kLevelVariable);
  EXPECT_FALSE(logger->setMaxLevel(9));
  EXPECT_TRUE(logger->setMaxLevel(4));
  EXPECT_EQ(logger->maxLevel, 4);
}

TEST_F(EnvLoggingTest, UnopenableLogFileKeepsTheHostCallback) {
  mkdir("a-directory", 0755);  // exists, so it is not probed, and cannot be opened for writing
  setenv(kOutputVariable, "a-directory", 1);
  const auto logger = createEnvLogger(3, 5);
  EXPECT_EQ(logger->callback, &recordingCallback);
  vyl::log::logMessage(logger.get(), 1, "", 0, "not lost");
  const auto received = takeReceived();
  // The message arrives through the callback, so a file that cannot be opened costs no output.
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0].text, "not lost");
}

TEST_F(EnvLoggingTest, PublicLoggerIgnoresTheEnvironment) {
  setenv(kLevelVariable, "5", 1);
  setenv(kOutputVariable, "ignored.log", 1);
  Vyl_LogHandle_t handle = nullptr;
  ASSERT_EQ(dolvan::logCreate(recordingCallback, VYL_LOG_LEVEL_ERROR, &handle), 0u);
  EXPECT_EQ(vyl::log::getLogCallback(), &recordingCallback);
  EXPECT_EQ(vyl::log::getLogLevel(), 1);
  // The variable still says 5 here, and the level must follow the argument, WARN, which is 2.
  EXPECT_EQ(dolvan::logChangeLevel(handle, VYL_LOG_LEVEL_WARN), 0u);
  EXPECT_EQ(vyl::log::getLogLevel(), 2);
  DOLVAN_LOG_ERROR("to the host");
  EXPECT_EQ(takeReceived().size(), 1u);
  EXPECT_FALSE(dolvan_test::fileExists("ignored.log"));
  EXPECT_FALSE(vyl::log::envOverrideRef());
  EXPECT_EQ(vyl::log::maxEnvLevelRef(), 5);
}

TEST_F(EnvLoggingTest, FileSinkWritesAtMost511BytesWithTheTimestampUnchanged) {
  ASSERT_GE(vyl::log::openLogFile("sink.log"), 0);
  const std::string message(1000, 'x');
  sinkToFile(1, 0, "%s", message.c_str());
  sinkToFile(0x7FFFFFFF, 2500000, "|tail");
  vyl::log::closeLogFile();
  // The prefix takes 21 characters: 8 for the time, 2 for the unit, a blank, 9 for the tag and a
  // blank. That leaves 490 of the 1000 for the message. The second timestamp, 2500000, prints as
  // 2.5ms, so timestamps are in nanoseconds.
  const std::string expectedFirst = "     0.0ms [ ERROR ] " + std::string(511 - 21, 'x');
  EXPECT_EQ(readFile("sink.log"), expectedFirst + "     2.5ms [UNKNOWN] |tail");
}

TEST_F(EnvLoggingTest, FileSinkWritesNothingWithoutALogFile) {
  EXPECT_EQ(vyl::log::logFileDescriptorRef(), -1);
  sinkToFile(1, 1000, "nowhere");  // must not write to descriptor -1 or any other
  ASSERT_GE(vyl::log::openLogFile("late.log"), 0);
  sinkToFile(1, 1000000, "here");
  // Only the second message is in the file: the one sent before the file was opened is dropped,
  // not kept for later.
  EXPECT_EQ(readFile("late.log"), "     1.0ms [ ERROR ] here");
}

TEST_F(EnvLoggingTest, ClosedLogFileReceivesNothingAndItsDescriptorIsNotReused) {
  const std::int32_t logFile = vyl::log::openLogFile("closed.log");
  ASSERT_GE(logFile, 0);
  vyl::log::closeLogFile();
  EXPECT_EQ(vyl::log::logFileDescriptorRef(), -1);
  // The process reuses the number for a file of its own; the sink must leave that file alone.
  const int other = open("other.bin", O_WRONLY | O_CREAT | O_TRUNC, 0600);
  // open returns the lowest free number, so the file gets the one just released. Without this
  // match the test would not show that the sink forgot the old number.
  ASSERT_EQ(other, logFile);
  sinkToFile(1, 1000, "stray");
  close(other);
  EXPECT_EQ(readFile("other.bin"), "");
  vyl::log::closeLogFile();  // closing twice is harmless
}

TEST_F(EnvLoggingTest, ReopeningTheLogFileClosesThePreviousDescriptor) {
  const std::int32_t first = vyl::log::openLogFile("first.log");
  const std::int32_t second = vyl::log::openLogFile("second.log");
  ASSERT_GE(first, 0);
  ASSERT_GE(second, 0);
  // As open takes the lowest free number, different numbers show that the second file is opened
  // before the first is closed.
  EXPECT_NE(first, second);
  EXPECT_EQ(fcntl(first, F_GETFD), -1);  // closed, not leaked
  sinkToFile(2, 1000000, "to the second");
  EXPECT_EQ(readFile("first.log"), "");
  EXPECT_EQ(readFile("second.log"), "     1.0ms [WARNING] to the second");
  // A failed open leaves no log file at all.
  EXPECT_EQ(vyl::log::openLogFile("missing-directory/x.log"), -1);
  // The earlier descriptor is closed even though the new open failed, so later messages do not end
  // up in the old file.
  EXPECT_EQ(fcntl(second, F_GETFD), -1);
  struct stat status;
  ASSERT_EQ(stat("second.log", &status), 0);
  EXPECT_EQ(status.st_mode & 0177, 0u);  // owner read-write only
}

}  // namespace
