// Accessors of the logging state (log/logger.h, log/env_logging.h). Nothing in the library calls
// them; they are for hosts of the logger that need to look at or steer its state directly.
#pragma once

#include <atomic>
#include <cstdint>

#include "log/logger.h"

namespace vyl {
namespace log {

// The callback of the logger registered under loggerHandle, or NULL when there is none.
LogCallback getLogCallback();
// That logger's maxLevel, or kUnknownLogLevel when there is none.
std::int32_t getLogLevel();
// Formats the message into a 1024-byte buffer (cut to 1023 characters) and prints it to standard
// error followed by a newline.
void printToStderr(const char* format, ...) __attribute__((format(printf, 1, 2)));

std::atomic<bool>& envOverrideRef();
std::atomic<std::int32_t>& maxEnvLevelRef();
// The environment log file's descriptor (-1: none). A plain reference: openLogFile, closeLogFile
// and fileLogSink guard it with the log-file mutex, users of this reference do not.
std::int32_t& logFileDescriptorRef();
// Stores the environment switch and ceiling that the next logger's steps consult.
void setEnvOverride(bool flag, std::int32_t level);

// Returns its second argument unchanged.
template <typename First, typename Second>
Second passThrough(const First& /*first*/, Second second) {
  return second;
}

}  // namespace log
}  // namespace vyl
