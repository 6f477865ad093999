// Thin wrappers over the platform's time calls. (The configured file names call localtime_r
// directly; nothing in the library calls these.)
#pragma once

#include <cstdint>
#include <ctime>

namespace vyl {
namespace log {

struct TimeOfDay {
  std::uint32_t seconds;
  std::uint32_t microseconds;
};

// gettimeofday: 0 and `out` filled, or -1 with `out` untouched.
std::int32_t timeOfDay(TimeOfDay& out);
// localtime_r / gmtime_r: `result`, or NULL when the time cannot be converted.
std::tm* localTime(const std::time_t& time, std::tm& result);
std::tm* utcTime(const std::time_t& time, std::tm& result);
// Sleeps ms milliseconds (nanosleep); returns 0.
std::int32_t sleepMilliseconds(std::uint32_t ms);
// asctime_r into `buffer` ("Thu Jan  1 00:00:00 1970\n"): buffer, or NULL without writing when
// size is below 26 (or the year does not fit the form).
char* formatCalendarTime(const std::tm& time, char* buffer, std::uint32_t size);

}  // namespace log
}  // namespace vyl
