// Accessors of the logging state.
#include "log/log_state.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <string>

#include "tests/log/fd_capture.h"
#include "tests/log/log_test_fixture.h"

namespace {

using dolvan_test::FdCapture;
using dolvan_test::recordingCallback;

// Reads the logging state back through its accessors, first with no logger installed and then with
// one. The fixture resets that process-wide state before and after each case, so the first
// expectations can count on an absent logger and a closed log file. Cases then install a logger,
// set the environment switch or build a Logger on the stack, and compare what the accessors,
// stderr or the recording callback return.
class LogStateTest : public dolvan_test::LoggingTest {};

TEST_F(LogStateTest, CallbackAndLevelOfTheCurrentLogger) {
  EXPECT_EQ(vyl::log::getLogCallback(), nullptr);
  EXPECT_EQ(vyl::log::getLogLevel(), 0x7FFFFFFF);
  Vyl_LogHandle_t handle = nullptr;
  ASSERT_EQ(dolvan::logCreate(nullptr, VYL_LOG_LEVEL_INFO, &handle), 0u);
  // The null callback given to logCreate is settled as the stdout sink.
  EXPECT_EQ(vyl::log::getLogCallback(), &vyl::log::stdoutLogSink);
  EXPECT_EQ(vyl::log::getLogLevel(), 3);
}

TEST_F(LogStateTest, PrintToStderrCutsAt1023Characters) {
  const std::string longText(1500, 'e');
  FdCapture err(2);
  vyl::log::printToStderr("code %d", 4000);
  vyl::log::printToStderr("%s", longText.c_str());
  // Of the 1500 characters 1023 remain, and the newline comes after the cut.
  EXPECT_EQ(err.finish(), "code 4000\n" + longText.substr(0, 1023) + "\n");
}

TEST_F(LogStateTest, EnvironmentSwitchAccessors) {
  vyl::log::setEnvOverride(true, 3);
  EXPECT_TRUE(vyl::log::envOverrideRef());
  EXPECT_EQ(vyl::log::maxEnvLevelRef(), 3);
  // The accessor hands out a reference, so this assignment changes maxEnvLevel itself.
  vyl::log::maxEnvLevelRef() = 4;
  EXPECT_EQ(vyl::log::maxEnvLevel, 4);
  // createLogger stores the switch of its own arguments.
  vyl::log::loggerRegistry().remove(
      vyl::log::createLogger(recordingCallback, 2, nullptr, false, 5));
  EXPECT_FALSE(vyl::log::envOverrideRef());
  EXPECT_EQ(vyl::log::maxEnvLevelRef(), 5);
  EXPECT_EQ(vyl::log::logFileDescriptorRef(), -1);
  EXPECT_EQ(vyl::log::passThrough(1, std::string("second")), "second");
}

// logNoSource takes a va_list, which needs a variadic caller to build it.
void logWithoutSource(vyl::log::Logger& logger, std::int32_t level, const char* format, ...) {
  va_list args;
  va_start(args, format);
  logger.logNoSource(level, format, args);
  va_end(args);
}

TEST_F(LogStateTest, LogNoSourceIsLogWithoutFileAndLine) {
  vyl::log::Logger logger(recordingCallback, 1, nullptr);
  logWithoutSource(logger, 3, "no source %d", 3);  // like log: no level test here
  const auto received = dolvan_test::takeReceived();
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0].text, "no source 3");
  EXPECT_EQ(received[0].level, 3);
}

}  // namespace
