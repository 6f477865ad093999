/*
 * Wraps the platform's clock, calendar and sleep calls; the conversions use the _r forms, which
 * write into the caller's storage instead of a shared static buffer.
 */
#include "log/time_utils.h"

#include <sys/time.h>

namespace vyl {
namespace log {

std::int32_t timeOfDay(TimeOfDay& out) {
  struct timeval now;
  if (::gettimeofday(&now, nullptr) != 0) return -1;
  out.seconds = static_cast<std::uint32_t>(now.tv_sec);
  out.microseconds = static_cast<std::uint32_t>(now.tv_usec);
  return 0;
}

std::tm* localTime(const std::time_t& time, std::tm& result) {
  return ::localtime_r(&time, &result);
}

std::tm* utcTime(const std::time_t& time, std::tm& result) {
  return ::gmtime_r(&time, &result);
}

std::int32_t sleepMilliseconds(std::uint32_t ms) {
  struct timespec duration;
  duration.tv_sec = static_cast<time_t>(ms / 1000);
  // nanosleep requires tv_nsec below 1000000000, hence the split: 1500 ms becomes 1 s and
  // 500000000 ns.
  duration.tv_nsec = static_cast<long>(ms % 1000) * 1000000L;
  ::nanosleep(&duration, nullptr);
  return 0;
}

char* formatCalendarTime(const std::tm& time, char* buffer, std::uint32_t size) {
  // 26 bytes hold the 24 characters of the date, the newline and the terminator.
  if (buffer == nullptr || size < 26) return nullptr;
  return ::asctime_r(&time, buffer);
}

}  // namespace log
}  // namespace vyl
