// Descriptor and time wrappers.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <ctime>
#include <string>

#include "log/descriptor_utils.h"
#include "log/time_utils.h"
#include "tests/support/test_support.h"

namespace {

// Tests the thin wrappers around POSIX descriptors and the C time functions. The descriptor tests
// work on real files and a pipe, with scratch_ held by the fixture for the length of each test,
// while the time tests need no fixture. Results are compared with the system's own calls, such as
// lseek, getpid and localtime_r, or with values worked out by hand.
class DescriptorTest : public ::testing::Test {
 protected:
  dolvan_test::ScratchDir scratch_;
};

TEST_F(DescriptorTest, WriteReadAndClose) {
  const std::int32_t fd = vyl::log::openDescriptor("data.bin", O_RDWR | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(vyl::log::writeToDescriptor(fd, "payload", 7), 7);
  // The write left the position at 7, the end of the file, so without going back the read would
  // find nothing.
  ASSERT_EQ(lseek(fd, 0, SEEK_SET), 0);
  // One byte more than the payload, all zero, so the 7 bytes read end in a terminator for the
  // string comparison.
  char back[8] = {};
  EXPECT_EQ(vyl::log::readFromDescriptor(fd, back, 7), 7);
  EXPECT_STREQ(back, "payload");
  EXPECT_EQ(vyl::log::closeDescriptor(fd), 0);
  EXPECT_EQ(vyl::log::closeDescriptor(fd), -1);
  EXPECT_EQ(vyl::log::openDescriptor("missing/data.bin", O_RDONLY, 0), -1);
}

TEST_F(DescriptorTest, SizeKeepsThePosition) {
  const std::int32_t fd = vyl::log::openDescriptor("sized.bin", O_RDWR | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(fd, 0);
  const std::string content(100, 'd');
  ASSERT_EQ(write(fd, content.data(), content.size()), 100);
  // Covers the start, the middle, the end and a position past the end. At 150 the size must still
  // be 100, so it cannot be taken from the current position.
  for (off_t position : {off_t{0}, off_t{37}, off_t{100}, off_t{150}}) {
    ASSERT_EQ(lseek(fd, position, SEEK_SET), position);
    EXPECT_EQ(vyl::log::descriptorSize(fd), 100) << position;
    EXPECT_EQ(lseek(fd, 0, SEEK_CUR), position) << "position not restored";
  }
  close(fd);
}

TEST_F(DescriptorTest, SizeOfUnseekableOrClosedDescriptorIsMinusOne) {
  int pipeEnds[2];
  ASSERT_EQ(pipe(pipeEnds), 0);
  // A pipe cannot seek, so a size found by seeking has to be reported as a failure.
  EXPECT_EQ(vyl::log::descriptorSize(pipeEnds[0]), -1);
  close(pipeEnds[0]);
  close(pipeEnds[1]);
  EXPECT_EQ(vyl::log::descriptorSize(pipeEnds[0]), -1);
  EXPECT_EQ(vyl::log::currentProcessId(), getpid());
}

TEST(TimeTest, TimeOfDayFollowsTheWallClock) {
  vyl::log::TimeOfDay now{0, 0};
  ASSERT_EQ(vyl::log::timeOfDay(now), 0);
  const std::time_t reference = std::time(nullptr);
  // time() reads the kernel's coarse clock, which may still show the second before the one
  // gettimeofday just read: a second either way.
  EXPECT_LE(static_cast<std::time_t>(now.seconds), reference + 1);
  // The slack allows for the coarse clock and for a second boundary passing between the two
  // readings.
  EXPECT_GE(static_cast<std::time_t>(now.seconds) + 2, reference);
  EXPECT_LT(now.microseconds, 1000000u);
}

TEST(TimeTest, CalendarConversions) {
  const std::time_t epochPlusDay = 86400 + 3661;  // 1970-01-02 01:01:01 UTC
  std::tm utc{};
  ASSERT_EQ(vyl::log::utcTime(epochPlusDay, utc), &utc);
  // tm_year counts from 1900, so 1970 is 70.
  EXPECT_EQ(utc.tm_year, 70);
  EXPECT_EQ(utc.tm_mday, 2);
  EXPECT_EQ(utc.tm_hour, 1);
  std::tm local{};
  ASSERT_EQ(vyl::log::localTime(epochPlusDay, local), &local);
  // The local result depends on the time zone of the machine, so it is compared with localtime_r
  // and not with fixed numbers.
  std::tm reference{};
  localtime_r(&epochPlusDay, &reference);
  EXPECT_EQ(local.tm_hour, reference.tm_hour);
  EXPECT_EQ(local.tm_mday, reference.tm_mday);

  char text[26];
  std::memset(text, '#', sizeof text);
  // The text takes 24 characters, a newline and a terminator, 26 bytes in all, so a size of 25 is
  // one too few and must be refused before anything is written.
  EXPECT_EQ(vyl::log::formatCalendarTime(utc, text, 25), nullptr);
  EXPECT_EQ(text[0], '#');  // nothing written
  ASSERT_EQ(vyl::log::formatCalendarTime(utc, text, 26), text);
  EXPECT_STREQ(text, "Fri Jan  2 01:01:01 1970\n");
}

TEST(TimeTest, SleepMilliseconds) {
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(vyl::log::sleepMilliseconds(1030), 0);  // whole seconds and the rest
  const auto slept = std::chrono::steady_clock::now() - start;
  // Only a lower bound is checked, since a loaded system may wake the process later than asked.
  EXPECT_GE(slept, std::chrono::milliseconds(1030));
  EXPECT_EQ(vyl::log::sleepMilliseconds(0), 0);
}

}  // namespace
